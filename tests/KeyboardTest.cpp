// The program with the keyboard alone: Tab, Shift+Tab and F6 reach every
// toolbar button and come back to the form, the toolbar's and the view
// commands' shortcuts, Alt+Hyphen for the window menu, the list view's sort
// keys, and a new record typed and saved without the mouse.
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QToolBar>

#include "support/MainWindowFixture.h"

class KeyboardTest : public TMainWindowTest {
 protected:
  QWidget* GridView() const { return Form->Grid()->findChild<QTableView*>(); }
  // The grid's cell editor counts as the grid.
  bool FocusInGrid() const { return Focus() && Form->Grid()->isAncestorOf(Focus()); }
  void Type(const QString& Text) {
    for (QChar Ch : Text) {
      QTest::keyClick(Focus(), Ch.toLatin1());
      ProcessEvents();
    }
  }
};

TEST_F(KeyboardTest, TabAndShiftTabWalkFromTheEditBoxThroughEveryToolbarButton) {
  Start(Three());
  ASSERT_EQ(Focus(), Form->Edit1) << "the program starts in the edit box";
  const std::vector<QWidget*> Forward = {Form2->bInsert, Form2->Sheetview, Form2->bNext,
                                         Form2->bPrev, Form->Edit1};
  for (QWidget* Expected : Forward) {
    Press(Qt::Key_Tab);
    EXPECT_EQ(Focus(), Expected) << Expected->objectName().toStdString();
  }
  for (auto Expected = Forward.rbegin() + 1; Expected != Forward.rend(); ++Expected) {
    Press(Qt::SHIFT | Qt::Key_Backtab);
    EXPECT_EQ(Focus(), *Expected);
  }
  Press(Qt::SHIFT | Qt::Key_Backtab);
  EXPECT_EQ(Focus(), Form->Edit1);
  EXPECT_EQ(Form->Current(), 0) << "walking the focus runs no command";
}

// In the grid Tab moves between cells, so the toolbar is reached with F6; from
// the toolbar's last button Tab goes on into the grid.
TEST_F(KeyboardTest, TabFromTheToolbarEntersTheListViewsGrid) {
  Start(Three());
  Press(kSheetviewKey);
  Press(Qt::Key_F6);
  ASSERT_EQ(Focus(), Form2->bInsert);
  for (int Step = 0; Step < 4; ++Step) Press(Qt::Key_Tab);
  EXPECT_TRUE(FocusInGrid()) << (Focus() ? Focus()->metaObject()->className() : "nothing");
  Press(Qt::Key_Tab);
  EXPECT_EQ(Form->Grid()->Col(), 2) << "Tab in the grid still moves between cells";
}

TEST_F(KeyboardTest, F6SwitchesBetweenTheToolbarAndTheShownView) {
  Start(Three());
  Press(Qt::Key_F6);
  EXPECT_EQ(Focus(), Form2->bInsert);
  Press(Qt::Key_F6);
  EXPECT_EQ(Focus(), Form->Edit1);
  Press(Qt::SHIFT | Qt::Key_F6);
  EXPECT_EQ(Focus(), Form2->bInsert);
  Press(Qt::Key_Space);  // the focused button works as clicked
  Press(Qt::Key_F6);
  EXPECT_TRUE(Form->Inserting());
  EXPECT_EQ(Focus(), Form->Edit1);

  Press(kSheetviewKey);
  ASSERT_TRUE(ListView());
  Press(Qt::Key_F6);
  EXPECT_EQ(Focus(), Form2->bInsert);
  Press(Qt::Key_F6);
  EXPECT_TRUE(FocusInGrid());
}

TEST_F(KeyboardTest, ShortcutsRunTheToolbarAndViewCommandsAndTheTooltipsShowThem) {
  Start(Three());
  struct TStep {
    const char* Name;
    QKeySequence Key;
    int32_t Current;
    bool List;
  };
  const std::vector<TStep> Steps = {
      {"Next", kNextKey, 1, false},
      {"Next again", kNextKey, 2, false},
      {"Prev", kPrevKey, 1, false},
      {"Sheetview", kSheetviewKey, 1, true},
      {"Next in list view", kNextKey, 2, true},
      {"View As Form", kViewAsFormKey, 2, false},
      {"View As List", kViewAsListKey, 2, true},
      {"Prev in list view", kPrevKey, 1, true},
  };
  for (const TStep& Step : Steps) {
    SCOPED_TRACE(Step.Name);
    Press(Step.Key);
    EXPECT_EQ(Form->Current(), Step.Current);
    EXPECT_EQ(ListView(), Step.List);
    // Each switch leaves the focus where the new view takes input.
    if (Step.List) {
      EXPECT_TRUE(FocusInGrid());
      EXPECT_EQ(Form->Grid()->Row(), Step.Current - Form->TopRec() + 1);
    } else {
      EXPECT_EQ(Focus(), Form->Edit1);
      EXPECT_FALSE(Form->Edit1->hasSelectedText()) << "a key typed now adds to the name";
    }
  }
  Press(kNewRecordKey);
  EXPECT_TRUE(Form->Inserting());

  const std::vector<std::pair<QPushButton*, QKeySequence>> Buttons = {
      {Form2->bInsert, kNewRecordKey},
      {Form2->Sheetview, kSheetviewKey},
      {Form2->bNext, kNextKey},
      {Form2->bPrev, kPrevKey}};
  for (const auto& [Button, Key] : Buttons) {
    EXPECT_EQ(Button->shortcut(), Key);
    EXPECT_TRUE(Button->toolTip().contains(Key.toString(QKeySequence::NativeText)))
        << Button->toolTip().toStdString();
  }
}

TEST_F(KeyboardTest, AltHyphenOpensTheWindowMenuWhoseCommandsWorkByKeys) {
  Start(Three());
  for (const char* Wanted : {"View As List", "View As Form"}) {
    SCOPED_TRACE(Wanted);
    Press(Qt::ALT | Qt::Key_Minus);
    auto* Menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_EQ(Menu, Form->SystemMenu());
    for (int Steps = 0;
         Steps < 12 && !(Menu->activeAction() && Menu->activeAction()->text() == Wanted); ++Steps)
      QTest::keyClick(Menu, Qt::Key_Up);
    ASSERT_NE(Menu->activeAction(), nullptr);
    ASSERT_EQ(Menu->activeAction()->text(), Wanted);
    QTest::keyClick(Menu, Qt::Key_Return);
    ProcessEvents();
    EXPECT_EQ(ListView(), std::string(Wanted) == "View As List");
  }
  EXPECT_EQ(Focus(), Form->Edit1);
}

TEST_F(KeyboardTest, ListViewKeysSortByTheCurrentColumnAndReturnToFileOrder) {
  Start({{0, "Cid", "A"}, {1, "Ann", "C"}, {2, "Bob", "B"}});
  Press(kSortByColumnKey);
  EXPECT_EQ(Form->SortField(), -1) << "no sort key in form view";
  Press(kSheetviewKey);
  Press(Qt::Key_Right);  // to LastName
  Press(kSortByColumnKey);
  EXPECT_EQ(Form->SortField(), 1);
  EXPECT_EQ(Form->Grid()->Cell(2, 1), "Ann");
  EXPECT_TRUE(FocusInGrid());
  Press(Qt::Key_Right);  // to FirstName
  Press(kSortByColumnKey);
  EXPECT_EQ(Form->SortField(), 2);
  EXPECT_EQ(Form->Grid()->Cell(3, 1), "A");
  Press(kFileOrderKey);
  EXPECT_EQ(Form->SortField(), -1);
  EXPECT_EQ(Form->Grid()->Cell(2, 1), "Cid");
  // From inside an open cell editor as well (the ID cell, where the return
  // to file order left the cell cursor, takes a number).
  Type("7");
  ASSERT_TRUE(Form->Grid()->Editing());
  Press(kSortByColumnKey);
  EXPECT_EQ(Form->SortField(), Form->Grid()->Col() - 1);
  EXPECT_TRUE(FocusInGrid());
}

TEST_F(KeyboardTest, ANewRecordIsTypedAndSavedWithoutTheMouse) {
  struct TCase {
    const char* Name;
    bool List;
  };
  for (const TCase& Case : {TCase{"FormView", false}, TCase{"ListView", true}}) {
    SCOPED_TRACE(Case.Name);
    Start(Three());
    if (Case.List) Press(kSheetviewKey);
    Press(kNextKey);  // so that there is a record before to go back to
    Press(kNewRecordKey);
    if (Case.List) {
      ASSERT_TRUE(FocusInGrid());
      EXPECT_EQ(Form->Grid()->Col(), 2) << "the new row starts on LastName";
    }
    ASSERT_TRUE(Focus());
    Type("Dee");      // at once: not a key of it may reach the record left
    Press(kPrevKey);  // leaving the record saves it
    EXPECT_FALSE(Form->Modified());
    ASSERT_EQ(SlotCount(), 4);
    EXPECT_EQ(Slot(3), (TNameRecord{3, "Dee", ""}));
    EXPECT_EQ(Slot(1), Three()[1]);
    TearDown();
  }
}

// Ctrl+Home and Ctrl+End reach the ends of the whole table, not of the page;
// in the edit box they stay the text cursor's, and Alt+Home and Alt+End move
// the record instead.
TEST_F(KeyboardTest, CtrlHomeAndCtrlEndReachTheFirstAndLastRecordInBothViews) {
  struct TCase {
    const char* Name;
    bool List;
    bool Editor;  // a cell editor is open when the keys come
  };
  for (const TCase& Case : {TCase{"ListView", true, false}, TCase{"CellEditor", true, true},
                            TCase{"Toolbar", false, false}}) {
    SCOPED_TRACE(Case.Name);
    std::vector<TNameRecord> Records;
    for (int i = 0; i < 40; ++i) Records.push_back({i, "L" + std::to_string(i), "F"});
    Start(Records);
    if (Case.List) Press(kSheetviewKey);
    if (!Case.List) Press(Qt::Key_F6);  // the keys work from the toolbar too
    if (Case.Editor) {
      Press(Qt::Key_F2);
      ASSERT_TRUE(Form->Grid()->Editing());
    }
    Press(kLastKey);
    EXPECT_EQ(Form->Current(), 39);
    if (Case.List) {
      EXPECT_EQ(Form->Grid()->Cell(1, Form->Grid()->Row()), "39") << "the page shows it";
      EXPECT_TRUE(FocusInGrid());
    }
    Press(kFirstKey);
    EXPECT_EQ(Form->Current(), 0);
    if (Case.List) {
      EXPECT_EQ(Form->Grid()->Row(), 1);
    }
    TearDown();
  }
}

TEST_F(KeyboardTest, InTheEditBoxCtrlHomeMovesTheTextCursorAndAltHomeTheRecord) {
  std::vector<TNameRecord> Records;
  for (int i = 0; i < 5; ++i) Records.push_back({i, "Name" + std::to_string(i), "F"});
  Start(Records);
  Press(kNextKey);
  ASSERT_EQ(Focus(), Form->Edit1);
  Form->Edit1->setCursorPosition(2);
  Press(kLastKey);
  EXPECT_EQ(Form->Current(), 1) << "the key stays the edit box's";
  EXPECT_EQ(Form->Edit1->cursorPosition(), Form->Edit1->text().size());
  Press(kFirstKey);
  EXPECT_EQ(Form->Current(), 1);
  EXPECT_EQ(Form->Edit1->cursorPosition(), 0);
  Press(kLastAltKey);
  EXPECT_EQ(Form->Current(), 4);
  EXPECT_EQ(Form->Edit1->text(), "Name4");
  Press(kFirstAltKey);
  EXPECT_EQ(Form->Current(), 0);
}
