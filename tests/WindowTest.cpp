// The program's windows: the name form inside the main window, its window
// menu, the deferred view commands, the switch between the views and the
// toolbar.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>

#include "support/MainWindowFixture.h"

class WindowTest : public TMainWindowTest {
 protected:
  QStringList MenuTexts() const {
    QStringList Texts;
    for (QAction* Item : Form->SystemMenu()->actions())
      Texts << (Item->isSeparator() ? QStringLiteral("-") : Item->text());
    return Texts;
  }
};

TEST_F(WindowTest, StartsWithTheToolbarAndTheNameFormInside) {
  Start(Three());
  EXPECT_EQ(Form2->windowTitle(), "Form2");
  EXPECT_EQ(Form->Caption(), "Form1");
  EXPECT_EQ(Form->SubWindow()->mdiArea(), Form2->MdiArea);
  EXPECT_TRUE(Form->SubWindow()->isVisible());
  QStringList Captions;
  for (QPushButton* Button : {Form2->bInsert, Form2->Sheetview, Form2->bNext, Form2->bPrev})
    Captions << Button->text();
  EXPECT_EQ(Captions, (QStringList{"bInsert", "Sheetview", "Next", "Prev"}));
  EXPECT_TRUE(Form2->ToolButton1->isSeparator());
  EXPECT_EQ(Form->Label1->text(), "Name");
  EXPECT_EQ(Form->Edit1->geometry(), QRect(40, 32, 121, 21));
  EXPECT_EQ(Form->Edit1->text(), "Ann");
  EXPECT_EQ(Form->Grid()->DefaultRowHeight(), 16);
}

TEST_F(WindowTest, WindowMenuHasNoCloseAndEndsWithTheViewCommands) {
  Start(Three());
  const QStringList Texts = MenuTexts();
  ASSERT_GE(Texts.size(), 3);
  EXPECT_EQ(Texts.mid(Texts.size() - 3), (QStringList{"-", "View As List", "View As Form"}));
  for (QAction* Item : Form->SystemMenu()->actions()) {
    EXPECT_NE(Item->text(), "&Close");
    EXPECT_NE(Item->shortcut(), QKeySequence(QKeySequence::Close)) << Item->text().toStdString();
  }
  EXPECT_EQ(Form->MenuCommand(cmViewAsList)->shortcut(), kViewAsListKey);
  EXPECT_EQ(Form->MenuCommand(cmViewAsForm)->shortcut(), kViewAsFormKey);
  // Neither the sub-window's own close request nor its shortcut closes it.
  Form->SubWindow()->close();
  QTest::keyClick(Form->Edit1, Qt::Key_F4, Qt::ControlModifier);
  QTest::keyClick(Form->Edit1, Qt::Key_W, Qt::ControlModifier);
  Form2->MdiArea->closeAllSubWindows();
  ProcessEvents();
  EXPECT_TRUE(Form->SubWindow()->isVisible());
  EXPECT_EQ(Form2->MdiArea->subWindowList().size(), 1);
}

TEST_F(WindowTest, ViewCommandsArriveLaterAndSwitchTheViews) {
  Start(Three());
  const struct {
    TViewMode Mode;
    bool List;
  } Steps[] = {{vmList, true}, {vmList, true}, {vmForm, false}, {vmForm, false}, {vmList, true}};
  for (const auto& Step : Steps) {
    const bool Before = ListView();
    Form->SetView(Step.Mode);
    EXPECT_EQ(ListView(), Before) << "switched before the event loop ran";
    ProcessEvents();
    EXPECT_EQ(ListView(), Step.List);
    EXPECT_EQ(Form->MenuCommand(cmViewAsList)->isEnabled(), !Step.List);
    EXPECT_EQ(Form->MenuCommand(cmViewAsForm)->isEnabled(), Step.List);
    EXPECT_EQ(Form->Edit1->isVisible(), !Step.List);
    EXPECT_EQ(Form->Label1->isVisible(), !Step.List);
  }
  Form->SetView(static_cast<TViewMode>(7));
  ProcessEvents();
  EXPECT_TRUE(ListView());
  // The menu items post the same commands.
  Form->MenuCommand(cmViewAsForm)->trigger();
  EXPECT_TRUE(ListView());
  ProcessEvents();
  EXPECT_FALSE(ListView());
}

TEST_F(WindowTest, ListViewWidensANarrowFormAndFormViewGivesTheWidthBack) {
  Start(Three());
  // Before any list view a request for form view keeps the width.
  const int Original = Form->Width();
  Form->SetView(vmForm);
  ProcessEvents();
  EXPECT_EQ(Form->Width(), Original);

  Form->SetWidth(150);
  ProcessEvents();
  const int Narrow = Form->Width();
  Form->SetView(vmList);
  ProcessEvents();
  EXPECT_EQ(Form->FormWidth(), Narrow);
  EXPECT_EQ(Form->ClientWidth(), 222);  // 10 + 3 x 64 = 202, plus 20

  // A second request in list view takes the list view's width as the one to
  // return to.
  const int ListWidth = Form->Width();
  Form->SetView(vmList);
  ProcessEvents();
  EXPECT_EQ(Form->FormWidth(), ListWidth);
  Form->SetView(vmForm);
  ProcessEvents();
  EXPECT_EQ(Form->Width(), ListWidth);

  // A form wide enough keeps its width, and it is still noted.
  Form->SetWidth(400);
  ProcessEvents();
  Form->SetView(vmList);
  ProcessEvents();
  EXPECT_EQ(Form->Width(), 400);
  EXPECT_EQ(Form->FormWidth(), 400);
}

TEST_F(WindowTest, ToolbarDrivesTheCursor) {
  Start(Three());
  Click(Form2->bNext);
  EXPECT_EQ(Form->Edit1->text(), "Bob");
  Click(Form2->bNext);
  Click(Form2->bNext);
  EXPECT_EQ(Form->Edit1->text(), "Cid");
  Click(Form2->bPrev);
  Click(Form2->bPrev);
  Click(Form2->bPrev);
  EXPECT_EQ(Form->Edit1->text(), "Ann");
  Click(Form2->bInsert);
  EXPECT_TRUE(Form->Inserting());
  EXPECT_EQ(Form->Edit1->text(), "");
  Click(Form2->Sheetview);
  EXPECT_TRUE(ListView());
}

TEST_F(WindowTest, TypingMarksTheRecordAndMovingSavesIt) {
  Start(Three());
  Form->Edit1->setFocus();
  Form->Edit1->selectAll();
  QTest::keyClicks(Form->Edit1, "Dora");
  EXPECT_TRUE(Form->Modified());
  Click(Form2->bNext);
  EXPECT_FALSE(Form->Modified());
  EXPECT_EQ(Slot(0), (TNameRecord{0, "Dora", "A"}));
  // Characters the table cannot store are refused, typed or pasted.
  Form->Edit1->selectAll();
  for (const QString& Typed :
       {QStringLiteral("B"), QString::fromUtf8("\xce\xa9"), QStringLiteral("o")})
    QTest::sendKeyEvent(QTest::Click, Form->Edit1, Qt::Key_unknown, Typed, Qt::NoModifier);
  Form->Edit1->insert(QString::fromUtf8("\xe2\x98\x83"));
  EXPECT_EQ(Form->Edit1->text(), "Bo");
  Form->Edit1->insert(QString::fromUtf8("\xc3\xa9\xe2\x82\xac"));  // both in the code page
  Click(Form2->bPrev);
  EXPECT_EQ(Slot(1).LastName, "Bo\xe9\x80");
}

// A record holding the largest ID, typed into its ID cell, uses up no number:
// the new record takes Counter, whether the IDs were read ahead of it or at
// its save.
TEST_F(WindowTest, NewRecordTakesCounterBesideARecordHoldingTheLargestId) {
  for (const int32_t AheadFrom : {0, 16384}) {
    SCOPED_TRACE(AheadFrom == 0 ? "read ahead" : "read at the save");
    EngineOptions.LearnIdsAheadFrom = AheadFrom;
    Start({{1, "Ann", "A"}, {INT32_MAX, "Bob", "B"}, {3, "Cid", "C"}}, 4);
    Click(Form2->bNext);
    Click(Form2->bInsert);
    Form->Edit1->setFocus();
    QTest::keyClicks(Form->Edit1, "Dent");
    Click(Form2->bPrev);
    EXPECT_EQ(Form->Caption(), "Form1");
    ASSERT_EQ(SlotCount(), 4);
    EXPECT_EQ(Slot(3), (TNameRecord{4, "Dent", ""}));
    EXPECT_EQ(HeaderCounter(), 5);
    TearDown();
  }
}

TEST_F(WindowTest, ClosingSavesAPendingEdit) {
  Start(Three());
  Form->Edit1->setText("Closing");
  EXPECT_TRUE(Form2->close());
  EXPECT_EQ(Slot(0).LastName, "Closing");
}

TEST_F(WindowTest, ClosingWithACellEditorOpenSavesWhatItShows) {
  Start(Three());
  Click(Form2->Sheetview);
  ASSERT_TRUE(ListView());
  QTableView* View = Form->Grid()->findChild<QTableView*>();
  View->setFocus();
  Form->Grid()->SetCol(3);
  for (char Ch : std::string("Zoe")) {
    QTest::keyClick(QApplication::focusWidget(), Ch);
    ProcessEvents();
  }
  ASSERT_TRUE(Form->Grid()->Editing());
  EXPECT_TRUE(Form2->close());
  EXPECT_EQ(Slot(0), (TNameRecord{0, "Ann", "Zoe"}));
}

// A close whose save fails asks, naming the record and the reason: Retry
// saves once it can (and asks again while it cannot), Discard the Change
// closes without the edit, Cancel keeps the program open with the edit.
TEST_F(WindowTest, CloseThatCannotSaveAsksRetryDiscardOrCancel) {
  struct TAnswer {
    QMessageBox::StandardButton Button;
    bool SaveWorksAgain;  // the fault is gone before this answer
  };
  struct TCase {
    const char* Name;
    std::vector<TAnswer> Answers;
    bool Closed;
    const char* Stored;  // LastName of record 0 on the disk at the end
  };
  const std::vector<TCase> Cases = {
      {"Cancel", {{QMessageBox::Cancel, false}}, false, "Ann"},
      {"RetryWhileFailingAsksAgain",
       {{QMessageBox::Retry, false}, {QMessageBox::Cancel, false}},
       false,
       "Ann"},
      {"RetryOnceTheSaveWorks", {{QMessageBox::Retry, true}}, true, "Pending"},
      {"Discard", {{QMessageBox::Discard, false}}, true, "Ann"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Start(Three());
    Form->Edit1->setText("Pending");
    Faults.FailAt(TFileCall::Write, 1, TFault::Error, /*Sticky=*/true);
    std::vector<QString> Asked;
    size_t Next = 0;
    std::function<void()> Answer = [&] {
      auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!Box) return QTimer::singleShot(10, Answer);
      Asked.push_back(Box->text() + "|" + Box->informativeText());
      const TAnswer& Given = Case.Answers[std::min(Next++, Case.Answers.size() - 1)];
      if (Given.SaveWorksAgain) Faults.Clear();
      Box->button(Given.Button)->click();
      if (Next < Case.Answers.size()) QTimer::singleShot(10, Answer);
    };
    QTimer::singleShot(10, Answer);
    EXPECT_EQ(Form2->close(), Case.Closed);
    ASSERT_EQ(Asked.size(), Case.Answers.size());
    // The record, by its number and what it holds, and the save's reason.
    for (const QString& Text : Asked) {
      EXPECT_TRUE(Text.startsWith("The change to record 0 (Pending, A) could not be saved.|"))
          << Text.toStdString();
      EXPECT_FALSE(Text.endsWith("|")) << "no reason given";
    }
    EXPECT_EQ(Form2->isVisible(), !Case.Closed);
    EXPECT_EQ(Form->Modified(), !Case.Closed);
    // What is left pending is the user's, and would be saved on the way out;
    // a discarded edit is not, even once saving works again.
    Faults.Clear();
    Form->Destroy(true);
    Form = nullptr;
    delete Form2;
    Form2 = nullptr;
    EXPECT_EQ(Slot(0).LastName, Case.Closed ? Case.Stored : "Pending");
  }
}

// A request to end from outside (a signal) while the question waits: the
// first one is refused as ever, the second ends the program with the edit
// lost (kept in a recovery file by start-up), and the question goes with it.
TEST_F(WindowTest, SecondEndRequestWhileTheCloseQuestionWaitsEndsWithTheEditLost) {
  Start(Three());
  Form->Edit1->setText("Pending");
  Faults.FailAt(TFileCall::Write, 1, TFault::Error, /*Sticky=*/true);
  bool Asked = false;
  std::function<void()> Signals = [&] {
    auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!Box) return QTimer::singleShot(10, Signals);
    Asked = true;
    Form2->EndRequested();
    EXPECT_TRUE(Box->isVisible()) << "the first request is refused";
    Form2->EndRequested();
  };
  QTimer::singleShot(10, Signals);
  EXPECT_TRUE(Form2->close());
  EXPECT_TRUE(Asked);
  EXPECT_FALSE(Form2->isVisible());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(Form2->EditLost());
  EXPECT_TRUE(Form->Modified()) << "the edit is still there to be kept";
}

// The question's reason is the one the failed save gave.
TEST_F(WindowTest, FailedSaveGivesItsReasonAndASuccessfulOneClearsIt) {
  Start(Three());
  EXPECT_TRUE(Form->SaveErrorReason().isEmpty());
  Form->Edit1->setText("Pending");
  Faults.FailAt(TFileCall::Write, 1, TFault::Error, /*Sticky=*/true);
  Click(Form2->bNext);
  EXPECT_EQ(Form->Caption(), "Save Error Form1");
  EXPECT_FALSE(Form->SaveErrorReason().isEmpty());
  Faults.Clear();
  Click(Form2->bNext);
  EXPECT_EQ(Form->Caption(), "Form1");
  EXPECT_TRUE(Form->SaveErrorReason().isEmpty());
}

TEST_F(WindowTest, FormWithoutItsTableIgnoresTheViewCommands) {
  Faults.RefuseOpen = true;
  Start(Three());
  EXPECT_EQ(Form->Caption(), "Load Error Form1");
  Click(Form2->Sheetview);
  Form->MenuCommand(cmViewAsList)->trigger();
  Form->SetView(vmForm);
  ProcessEvents();
  EXPECT_TRUE(Form->Edit1->isVisible());
  EXPECT_EQ(Form->Edit1->text(), "Edit1");
  Click(Form2->bInsert);
  Click(Form2->bNext);
  EXPECT_EQ(Form->Caption(), "Load Error Form1");
}

TEST_F(WindowTest, ACharacterTheTableCannotStoreIsRefusedWithASign) {
  Start(Three());
  Form->Edit1->setFocus();
  QToolTip::hideText();
  QKeyEvent Press(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("\u0141"));  // Ł
  QApplication::sendEvent(Form->Edit1, &Press);
  ProcessEvents();
  EXPECT_EQ(Form->Edit1->text(), "Ann");
  EXPECT_FALSE(Form->Modified());
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("\u201C\u0141\u201D (U+0141)")))
      << QToolTip::text().toStdString();
  QToolTip::hideText();
}

// A new record typed in form view and then shown in the list view, by the
// button or by its key: the grid's current cell stands on that record's row,
// on the page, with the focus, so that the next keys edit that record.
TEST_F(WindowTest, ListViewFromInsertModePutsTheNewRecordsRowOnThePageWithTheFocus) {
  std::vector<TNameRecord> Sixteen;
  for (int32_t i = 0; i < 16; ++i) Sixteen.push_back({i, "Name" + std::to_string(i), "F"});
  for (const bool ByKey : {false, true}) {
    SCOPED_TRACE(ByKey ? "Ctrl+L" : "Sheetview");
    Start(Sixteen);
    Click(Form2->bInsert);
    QTest::keyClicks(Form->Edit1, "Vera");
    if (ByKey)
      Press(kSheetviewKey);
    else
      Click(Form2->Sheetview);
    ASSERT_TRUE(ListView());
    TDataGrid* Grid = Form->Grid();
    const int32_t Page = GridPageRows(Grid);
    EXPECT_LE(Form->TopRec(), Form->Current());
    EXPECT_LT(Form->Current(), Form->TopRec() + Page);
    EXPECT_EQ(Grid->Row(), Form->Current() - Form->TopRec() + 1);
    EXPECT_EQ(Grid->Cell(2, Grid->Row()), "Vera");
    EXPECT_TRUE(Grid->isAncestorOf(Focus()));
    // What is typed next goes into that record, and moving on saves it there.
    Grid->SetCol(3);
    for (const char Ch : std::string("Quinn")) {
      QTest::keyClick(Focus(), Ch);
      ProcessEvents();
    }
    QTest::keyClick(Focus(), Qt::Key_Up);
    ProcessEvents();
    EXPECT_EQ(Slot(16), (TNameRecord{16, "Vera", "Quinn"}));
    EXPECT_EQ(SlotCount(), 17);
    Form->Destroy(true);
    delete Form2;
    Form2 = nullptr;
    Form = nullptr;
  }
}

// A maximised form stays maximised through both switches, whichever view it
// was maximised in, and the width form view returns to after a restore is the
// one it had before.
// The list's page is filled again at every size the visible grid takes:
// maximised, restored, and resized by hand.
TEST_F(WindowTest, TheListsPageFillsTheGridThroughMaximiseRestoreAndEveryResize) {
  std::vector<TNameRecord> Records;
  for (int32_t i = 0; i < 120; ++i) Records.push_back({i, "N" + std::to_string(i), ""});
  Start(Records);
  Press(kViewAsListKey);
  ASSERT_TRUE(ListView());
  const auto ExpectPageFills = [&](const char* When) {
    const int32_t Rows = GridPageRows(Form->Grid());
    EXPECT_GT(Rows, 0) << When;
    EXPECT_EQ(Form->BottomRec() - Form->TopRec(), std::min(Rows, 120)) << When;
    EXPECT_EQ(Form->Grid()->Cell(2, 1), QStringLiteral("N%1").arg(Form->TopRec())) << When;
  };
  ExpectPageFills("at first");
  const int32_t Before = Form->BottomRec() - Form->TopRec();
  Form->SubWindow()->showMaximized();
  ProcessEvents();
  ExpectPageFills("maximised");
  EXPECT_GT(Form->BottomRec() - Form->TopRec(), Before);
  Form->SubWindow()->showNormal();
  ProcessEvents();
  ExpectPageFills("restored");
  for (const int Height : {200, 400, 300}) {
    Form->SubWindow()->resize(Form->SubWindow()->width(), Height);
    ProcessEvents();
    ExpectPageFills("resized");
  }
}

TEST_F(WindowTest, AMaximisedFormStaysMaximisedThroughTheViewSwitches) {
  for (const bool MaximisedInList : {false, true}) {
    SCOPED_TRACE(MaximisedInList ? "maximised in list view" : "maximised in form view");
    Start(Three());
    const int Restored = Form->Width();
    if (MaximisedInList) Press(kViewAsListKey);
    Form->SubWindow()->showMaximized();
    ProcessEvents();
    const int Full = Form->SubWindow()->width();
    ASSERT_GT(Full, Restored);
    for (const QKeySequence& Key : {kViewAsFormKey, kViewAsListKey, kViewAsFormKey}) {
      Press(Key);
      EXPECT_TRUE(Form->SubWindow()->isMaximized());
      EXPECT_EQ(Form->SubWindow()->width(), Full) << Key.toString().toStdString();
    }
    Form->SubWindow()->showNormal();
    ProcessEvents();
    Press(kViewAsListKey);
    Press(kViewAsFormKey);
    EXPECT_LT(Form->Width(), Full) << "no longer maximised, it is no wider than before";
    TearDown();
  }
}
