// Finding a record from the find bar: it opens without blocking the form,
// moves the cursor as the text is typed, goes on with Enter and F3 or back
// with their Shift keys, wraps once, says "Not found" to the eye and to a
// screen reader, saves a pending edit before it moves, and closes with Esc.
// A long search shows its progress and Esc stops it.
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QTimer>
#include <QToolButton>

#include "commands/uFindBar.h"
#include "commands/uFormCommands.h"
#include "support/MainWindowFixture.h"

namespace {

class FindTest : public TMainWindowTest {
 protected:
  TFindBar* Bar() const { return Form2->FindBar; }
  void TypeKeys(const QString& Text) { TypeKeysInto(Bar()->FindText, Text); }
  // Opens the bar as the user does and types Text into it, key by key.
  void TypeFind(const QString& Text) {
    Press(kFindKey);
    TypeKeys(Text);
  }
  QString Status() const { return Bar()->FindStatus->text(); }
  QString StatusToScreenReader() const {
    return QAccessible::queryAccessibleInterface(Bar()->FindText)->text(QAccessible::Description);
  }
  static std::vector<TNameRecord> People() { return SmithPeople(); }
};

TEST_F(FindTest, CtrlFOpensTheBarWithItsControlsNamedAndTheFormStillUsable) {
  Start(Three());
  EXPECT_FALSE(Bar()->isVisible());
  Press(kFindKey);
  EXPECT_TRUE(Bar()->isVisible());
  EXPECT_EQ(Focus(), Bar()->FindText);
  EXPECT_EQ(Bar()->FindText->accessibleName(), "Find");
  EXPECT_EQ(Bar()->bFindNext->accessibleName(), "Find next");
  EXPECT_EQ(Bar()->bFindPrevious->accessibleName(), "Find previous");
  EXPECT_EQ(Bar()->bClose->accessibleName(), "Close find bar");
  // Not modal: the form still takes keys and clicks.
  Form->Edit1->setFocus();
  Press(kNextKey);
  EXPECT_EQ(Form->Current(), 1);
  EXPECT_TRUE(Bar()->isVisible());
}

TEST_F(FindTest, TheEditMenuOffersFindFindNextAndFindPreviousWithTheirKeys) {
  Start(People());
  QMenu* Edit = Form2->EditMenu;
  const auto Item = [Edit](const QString& Text) -> QAction* {
    for (QAction* Item : Edit->actions())
      if (QString(Item->text()).remove('&') == Text) return Item;
    return nullptr;
  };
  struct TCase {
    const char* Text;
    QKeySequence Key;
    int32_t Current;
  };
  TypeFind("smith");
  for (const TCase& Case : std::vector<TCase>{{"Find…", kFindKey, 2},
                                              {"Find Next", kFindNextKey, 5},
                                              {"Find Previous", kFindPreviousKey, 2}}) {
    SCOPED_TRACE(Case.Text);
    QAction* Command = Item(QString::fromUtf8(Case.Text));
    ASSERT_NE(Command, nullptr);
    EXPECT_EQ(Command->shortcut(), Case.Key);
    Command->trigger();
    ProcessEvents();
    EXPECT_EQ(Form->Current(), Case.Current);
    EXPECT_TRUE(Bar()->isVisible());
  }
}

TEST_F(FindTest, FindsANameInAnyCaseOverTheCodePageOrAnIdInBothViews) {
  std::vector<TNameRecord> Records = People();
  Records[8].LastName = "\xC9lise";  // "Élise" in Windows-1252
  struct TCase {
    const char* Text;
    int32_t Found;
  };
  const std::vector<TCase> Cases = {{"smith", 2}, {"GOLD", 5},         {"thers", 7},
                                    {"109", 9},   {"\xc3\xa9lise", 8}, {"ann", 0}};
  for (const bool List : {false, true}) {
    for (const TCase& Case : Cases) {
      SCOPED_TRACE(std::string(Case.Text) + (List ? " in list view" : " in form view"));
      Start(Records);
      if (List) ShowList();
      TypeFind(QString::fromUtf8(Case.Text));
      EXPECT_EQ(Form->Current(), Case.Found);
      EXPECT_EQ(Status(), "");
      TearDown();
      SetUp();
    }
  }
}

TEST_F(FindTest, InListViewThePageShowsTheFoundRecordWithTheGridOnItsRow) {
  std::vector<TNameRecord> Records;
  for (int i = 0; i < 300; ++i) Records.push_back({i, "Lee" + std::to_string(i), "Ann"});
  Records[250].LastName = "Marquez";
  Start(Records);
  ShowList();
  TypeFind("marq");
  EXPECT_EQ(Form->Current(), 250);
  EXPECT_LE(Form->TopRec(), 250);
  EXPECT_GE(Form->BottomRec(), 250);
  EXPECT_EQ(Form->Grid()->Row(), 250 - Form->TopRec() + 1);
  Press(QKeySequence(Qt::Key_Escape));
  EXPECT_TRUE(Form->Grid()->hasFocus());
}

TEST_F(FindTest, APendingEditIsSavedBeforeTheSearchMovesInBothViews) {
  for (const bool List : {false, true}) {
    SCOPED_TRACE(List ? "list view" : "form view");
    Start(People());
    if (List) ShowList();
    TypeLastNameInView("Zed");
    TypeFind("smithers");
    EXPECT_EQ(Form->Current(), 7);
    EXPECT_EQ(Slot(0).LastName, "Zed");
    // And the search sees the saved edit.
    QTest::keyClick(Bar()->FindText, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(Bar()->FindText, "zed");
    ProcessEvents();
    EXPECT_EQ(Form->Current(), 0);
    TearDown();
    SetUp();
  }
}

TEST_F(FindTest, ASaveThatFailsStopsTheSearchAtTheEditedRecordWithTheReasonShown) {
  Start(People());
  TypeLastName("Zed");
  Faults.FailAt(TFileCall::Write, 1, TFault::Error, true);
  TypeFind("smith");
  EXPECT_EQ(Form->Current(), 0);
  EXPECT_TRUE(Form->Modified());
  EXPECT_TRUE(Form->SaveFailed());
  EXPECT_TRUE(Status().startsWith("Not saved")) << Status().toStdString();
  EXPECT_EQ(Slot(0).LastName, "Lee0");
}

TEST_F(FindTest, TypingMovesToTheNextMatchFromTheCurrentRecordAndStaysWhileItMatches) {
  Start(People());
  Form->GoToRecord(3);
  Press(kFindKey);
  struct TStep {
    char Key;
    int32_t Current;
  };
  // From record 3 on: "s" first matches Goldsmith (5); "smithe" only SMITHERS
  // (7); a longer text that still matches stays where it is.
  const std::vector<TStep> Steps = {{'s', 5}, {'m', 5}, {'i', 5}, {'t', 5},
                                    {'h', 5}, {'e', 7}, {'r', 7}};
  for (const TStep& Step : Steps) {
    SCOPED_TRACE(Step.Key);
    QTest::keyClick(Bar()->FindText, Step.Key);
    ProcessEvents();
    EXPECT_EQ(Form->Current(), Step.Current);
  }
}

TEST_F(FindTest, NextAndPreviousGoThroughTheMatchesAndWrapOnce) {
  Start(People());
  TypeFind("smith");
  ASSERT_EQ(Form->Current(), 2);
  struct TStep {
    const char* Key;
    int32_t Current;
    const char* Status;
  };
  const std::vector<TStep> Steps = {
      {"Return", 5, ""},
      {"F3", 7, ""},
      {"F3", 2, "Continued from the top"},
      {"Shift+F3", 7, "Continued from the bottom"},
      {"Shift+Return", 5, ""},
      {"Shift+F3", 2, ""},
  };
  for (const TStep& Step : Steps) {
    SCOPED_TRACE(Step.Key);
    Press(QKeySequence(QString::fromLatin1(Step.Key)));
    EXPECT_EQ(Form->Current(), Step.Current);
    EXPECT_EQ(Status(), Step.Status);
  }
  // From the form, with the bar closed, F3 goes on with the last text.
  Press(QKeySequence(Qt::Key_Escape));
  EXPECT_FALSE(Bar()->isVisible());
  Press(kFindNextKey);
  EXPECT_EQ(Form->Current(), 5);
  EXPECT_TRUE(Bar()->isVisible()) << "to show what came of it";
  EXPECT_EQ(Focus(), Form->Edit1);
}

TEST_F(FindTest, InASortedListTheMatchesComeInTheOrderShown) {
  // Sorted on LastName without regard to case, the matches stand "Lee5"
  // (Goldsmith), "Smith", "SMITHERS"; in file order 2, 5, 7.
  Start(People());
  ShowList();
  Form->SetSortField(1);
  ProcessEvents();
  ASSERT_EQ(Form->SortField(), 1);
  Form->GoToRecord(0);
  TypeFind("smith");
  const auto ShownSlot = [this] { return Form->RecordSlot(Form->Current()); };
  EXPECT_EQ(ShownSlot(), 5);
  Press(kFindNextKey);
  EXPECT_EQ(ShownSlot(), 2);
  Press(kFindNextKey);
  EXPECT_EQ(ShownSlot(), 7);
  Press(kFindNextKey);
  EXPECT_EQ(ShownSlot(), 5);
  EXPECT_EQ(Status(), "Continued from the top");
}

TEST_F(FindTest, TheOnlyMatchIsFoundAgainAfterAWholeTurn) {
  Start(People());
  TypeFind("goldsmith");
  ASSERT_EQ(Form->Current(), 5);
  Press(kFindNextKey);
  EXPECT_EQ(Form->Current(), 5);
  EXPECT_EQ(Status(), "Continued from the top");
}

TEST_F(FindTest, NotFoundShowsInTheBarAndReachesAScreenReaderAndTheCursorStays) {
  // "ǅ" and "€uro" in a text the code page cannot store: never "?"-matches.
  std::vector<TNameRecord> Records = People();
  Records[4].LastName = "?uro";
  for (const char* Text : {"zzz", "\xc7\x85",
                           "\xe2\x82\xac"
                           "uro?",
                           "\xe6\x97\xa5uro"}) {
    SCOPED_TRACE(Text);
    Start(Records);
    Form->GoToRecord(3);
    TypeFind(QString::fromUtf8(Text));
    EXPECT_EQ(Form->Current(), 3);
    EXPECT_EQ(Status(), "Not found");
    EXPECT_EQ(StatusToScreenReader(), "Not found");
    TearDown();
    SetUp();
  }
}

// Once the user moves on by other means, what the bar said of the record it
// found ("Continued from the top") no longer holds, and goes.
TEST_F(FindTest, TheWrapNoteGoesWhenTheUserMovesOnByOtherMeans) {
  Start(People());
  TypeFind("smith");
  for (int i = 0; i < 3; ++i) Press(kFindNextKey);
  ASSERT_EQ(Form->Current(), 2);
  ASSERT_EQ(Status(), "Continued from the top");
  Press(kNextKey);
  EXPECT_EQ(Form->Current(), 3);
  EXPECT_EQ(Status(), "");
  EXPECT_FALSE(StatusToScreenReader().contains("Continued"));
}

// "Not found" looks like an error, in the bar's words and in its field, as
// editors show it; a match takes both back.
TEST_F(FindTest, NotFoundShowsAsAnErrorUntilTheTextMatchesAgain) {
  Start(People());
  const QColor NormalText = Bar()->FindStatus->palette().color(QPalette::WindowText);
  const QColor NormalField = Bar()->FindText->palette().color(QPalette::Base);
  TypeFind("smithz");
  ASSERT_EQ(Status(), "Not found");
  EXPECT_EQ(Bar()->FindStatus->palette().color(QPalette::WindowText), kErrorText);
  EXPECT_EQ(Bar()->FindText->palette().color(QPalette::Base), kErrorField);
  QTest::keyClick(Bar()->FindText, Qt::Key_Backspace);
  ProcessEvents();
  ASSERT_EQ(Form->Current(), 2);
  EXPECT_EQ(Bar()->FindStatus->palette().color(QPalette::WindowText), NormalText);
  EXPECT_EQ(Bar()->FindText->palette().color(QPalette::Base), NormalField);
}

// The close button sits at the bar's end however wide the window is, and
// the text field's clear button has a name a screen reader can say.
TEST_F(FindTest, TheCloseButtonSitsAtTheBarsEndAndTheClearButtonHasAName) {
  Start(People());
  for (const int Width : {640, 1000}) {
    Form2->resize(Width, Form2->height());
    TypeFind("smith");
    ProcessEvents();
    const QRect Close = Bar()->bClose->geometry();
    EXPECT_LT(Bar()->contentsRect().right() - Close.right(), Close.width()) << Width;
  }
  const QList<QToolButton*> Clear = Bar()->FindText->findChildren<QToolButton*>();
  ASSERT_FALSE(Clear.isEmpty());
  for (const QToolButton* Button : Clear) EXPECT_FALSE(Button->accessibleName().isEmpty());
}

TEST_F(FindTest, AFoundRecordClearsTheNotFoundForTheScreenReaderToo) {
  Start(People());
  TypeFind("smithz");
  ASSERT_EQ(StatusToScreenReader(), "Not found");
  QTest::keyClick(Bar()->FindText, Qt::Key_Backspace);
  ProcessEvents();
  EXPECT_EQ(Form->Current(), 2);
  EXPECT_FALSE(StatusToScreenReader().contains("Not found"));
}

TEST_F(FindTest, EscClosesTheBarAndGivesTheFocusBackToTheViewInBothViews) {
  Start(People());
  TypeFind("smith");
  Press(QKeySequence(Qt::Key_Escape));
  EXPECT_FALSE(Bar()->isVisible());
  EXPECT_EQ(Focus(), Form->Edit1);
  EXPECT_EQ(Form->Current(), 2);

  ShowList();
  Press(kFindKey);
  Bar()->bFindNext->setFocus();
  Press(QKeySequence(Qt::Key_Escape));
  EXPECT_FALSE(Bar()->isVisible());
  EXPECT_TRUE(Form->Grid()->hasFocus());
}

TEST_F(FindTest, ALongSearchShowsItsProgressAndEscStopsItWhereItIs) {
  std::vector<TNameRecord> Records;
  for (int i = 0; i < 5000; ++i) Records.push_back({i, "Lee" + std::to_string(i), "Ann"});
  Start(Records);
  Form->GoToRecord(10);
  TFormCommands::Of(*Form).Finder().SetFindProgressAfter(0);
  bool Shown = false;
  Press(kFindKey);
  // Runs inside the search, from the progress's own event processing.
  QTimer::singleShot(0, Form, [&] {
    auto* Progress = Form2->findChild<QProgressDialog*>(QStringLiteral("FindProgress"));
    Shown = Progress && Progress->isVisible();
    if (Progress) QTest::keyClick(Progress, Qt::Key_Escape);
  });
  TypeKeys("q");
  EXPECT_TRUE(Shown);
  EXPECT_EQ(Form->Current(), 10);
  EXPECT_EQ(Status(), "Stopped");
  EXPECT_EQ(Form2->findChild<QProgressDialog*>(QStringLiteral("FindProgress")), nullptr);
  // Not stopped, the same search runs to its end.
  QTest::keyClick(Bar()->FindText, Qt::Key_Backspace);
  QTest::keyClicks(Bar()->FindText, "Lee4999");
  ProcessEvents();
  EXPECT_EQ(Form->Current(), 4999);
}

TEST_F(FindTest, KeysTypedDuringALongSearchAreKeptAndSearchedForAfterIt) {
  std::vector<TNameRecord> Records;
  for (int i = 0; i < 5000; ++i) Records.push_back({i, "Lee" + std::to_string(i), "Ann"});
  Records[4000].LastName = "Marquez";
  Start(Records);
  TFormCommands::Of(*Form).Finder().SetFindProgressAfter(0);
  Press(kFindKey);
  bool Held = false;
  QTimer::singleShot(0, Form, [&] {
    // Typed on while the progress shows; nothing reaches the form meanwhile.
    QTest::keyClicks(Bar()->FindText, "arq");
    Held = Bar()->FindText->text() == "m";
  });
  TypeKeys("m");
  // Each held key starts a search of its own once it arrives, whose progress
  // holds the keys after it again: a few rounds of events deliver them all.
  for (int Round = 0; Round < 10 && Bar()->FindText->text() != "marq"; ++Round) ProcessEvents();
  EXPECT_TRUE(Held);
  EXPECT_EQ(Bar()->FindText->text(), "marq");
  EXPECT_EQ(Form->Current(), 4000);
}

}  // namespace
