// What a screen reader finds in the accessibility tree: the edit box labelled
// by "Name", plain names for the grid, its scroll bar and the toolbar, what
// each toolbar button does and its key, the row marks as text, and focus
// never resting on anything hidden.
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QToolBar>

#include "support/MainWindowFixture.h"

// Examines the main window as a screen reader would, through Qt's accessibility interfaces instead
// of the widgets' own properties. Each test calls Start with its records, and those about the
// grid, the scroll bar or the focus then press view keys, since what is shown depends on them. Of
// turns a widget into its interface, from which names, roles, relations and actions are read. Qt's
// cache owns these interfaces, so nothing here deletes them.
class AccessibilityTest : public TMainWindowTest {
 protected:
  // The check is EXPECT because gtest's ASSERT works only in functions returning void. A null is
  // therefore reported and still returned, which is why Name and IndicatorTexts test for it.
  static QAccessibleInterface* Of(QObject* Object) {
    QAccessibleInterface* Interface = QAccessible::queryAccessibleInterface(Object);
    EXPECT_NE(Interface, nullptr);
    return Interface;
  }
  static QString Name(QObject* Object) {
    QAccessibleInterface* Interface = Of(Object);
    return Interface ? Interface->text(QAccessible::Name) : QString();
  }
  QTableView* GridView() const { return Form->Grid()->findChild<QTableView*>(); }
  QScrollBar* GridBar() const {
    // Only direct children count: the table view inside the grid is a scroll area with scroll bars
    // of its own, which a recursive search could return instead.
    return Form->Grid()->findChild<QScrollBar*>(QString(), Qt::FindDirectChildrenOnly);
  }
  // The texts of the row headers, the indicator column, from the top.
  QStringList IndicatorTexts() const {
    QStringList Texts;
    QAccessibleInterface* Table = Of(GridView());
    // An accessible table lists headers and cells together, row after row, so keeping only the row
    // headers gives one text per row in the order shown.
    for (int i = 0; Table && i < Table->childCount(); ++i)
      if (QAccessibleInterface* Cell = Table->child(i);
          Cell && Cell->role() == QAccessible::RowHeader)
        Texts << Cell->text(QAccessible::Name);
    return Texts;
  }
  static std::vector<TNameRecord> People(int Count) {
    std::vector<TNameRecord> Records;
    // IDs run from 0 and match the position, so People(2) is {0, "L0", "F"} and {1, "L1", "F"}.
    for (int i = 0; i < Count; ++i) Records.push_back({i, "L" + std::to_string(i), "F"});
    return Records;
  }
};

TEST_F(AccessibilityTest, TheEditBoxIsLabelledByName) {
  Start(Three());
  EXPECT_EQ(Form->Label1->buddy(), Form->Edit1);
  EXPECT_EQ(Name(Form->Edit1), "Name");
  bool LabelledByLabel1 = false;
  // The relation is a set of flags, hence the bit test, and the result is gathered over the whole
  // list so that a further label would not undo a match.
  for (const auto& [Other, Relation] : Of(Form->Edit1)->relations(QAccessible::Label))
    LabelledByLabel1 =
        LabelledByLabel1 || (Other->object() == Form->Label1 && Relation & QAccessible::Label);
  EXPECT_TRUE(LabelledByLabel1);
  EXPECT_EQ(Form->Label1->text(), "Name") << "the caption stays as it is";
}

TEST_F(AccessibilityTest, GridScrollBarAndToolbarHavePlainNames) {
  Start(People(30));
  Press(kSheetviewKey);
  // An ASSERT, so that the names and roles below are compared only with the bar really showing.
  ASSERT_TRUE(GridBar()->isVisible());
  struct TCase {
    const char* What;
    QObject* Object;
    QString Name;
    QAccessible::Role Role;
  };
  const std::vector<TCase> Cases = {
      {"grid", GridView(), "Records", QAccessible::Table},
      {"scroll bar", GridBar(), "Record position", QAccessible::ScrollBar},
      {"toolbar", Form2->ToolBar1, "Record commands", QAccessible::ToolBar},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    EXPECT_EQ(Name(Case.Object), Case.Name);
    EXPECT_EQ(Of(Case.Object)->role(), Case.Role);
  }
  EXPECT_EQ(Form2->ToolBar1->objectName(), "ToolBar1") << "the component keeps its name";
}

TEST_F(AccessibilityTest, EachToolbarButtonSaysWhatItDoesAndItsKey) {
  Start(Three());
  struct TCase {
    QPushButton* Button;
    QString Name;
    QString Description;
  };
  const std::vector<TCase> Cases = {
      {Form2->bInsert, "bInsert", "Start a new, empty record at the end"},
      {Form2->Sheetview, "Sheetview", "Show the records as a list"},
      {Form2->bNext, "Next", "Go to the next record"},
      {Form2->bPrev, "Prev", "Go to the previous record"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name.toStdString());
    QAccessibleInterface* Button = Of(Case.Button);
    EXPECT_EQ(Button->text(QAccessible::Name), Case.Name);
    EXPECT_EQ(Button->text(QAccessible::Description), Case.Description);
    QAccessibleActionInterface* Actions = Button->actionInterface();
    ASSERT_NE(Actions, nullptr);
    // The expected key comes from the button's own shortcut in the platform's spelling, so the
    // test survives a changed key but fails if the binding is missing or a second one appears.
    EXPECT_EQ(Actions->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
              QStringList{Case.Button->shortcut().toString(QKeySequence::NativeText)});
  }
}

TEST_F(AccessibilityTest, TheIndicatorColumnSaysCurrentRecordAndNewRecordWhereTheMarksAre) {
  Start(Three());
  Press(kSheetviewKey);
  Press(kNextKey);
  // One step from the first of three records puts the mark on the second row.
  EXPECT_EQ(IndicatorTexts(), (QStringList{"", "current record", ""}));
  Press(kNewRecordKey);
  // The new record adds a fourth row, and the current mark must be gone from the second.
  EXPECT_EQ(IndicatorTexts(), (QStringList{"", "", "", "new record"}));
}

TEST_F(AccessibilityTest, FocusNeverRestsOnAHiddenWidget) {
  Start(Three());
  for (const QKeySequence& View : {kSheetviewKey, kViewAsFormKey, kViewAsListKey}) {
    SCOPED_TRACE(View.toString().toStdString());
    Press(View);
    // The focus is checked before each key, so step 0 tests where the change of view left it. Even
    // steps then press Tab and odd ones F6, four of each per view.
    for (int Step = 0; Step < 8; ++Step) {
      ASSERT_NE(Focus(), nullptr);
      EXPECT_TRUE(Focus()->isVisible()) << Focus()->metaObject()->className();
      Press(Step % 2 ? Qt::Key_F6 : Qt::Key_Tab);
    }
    Press(Qt::Key_Escape);
  }
}
