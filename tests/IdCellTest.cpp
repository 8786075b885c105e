// The list view's ID cells, as the user meets them: a new record's row starts
// with the cell cursor on LastName and its ID cell takes no typing; an
// existing record's ID cell takes a whole number only, refused as it is
// typed; and a save that would give a record an ID another record holds is
// refused with a message naming that record, the typed value left to correct.
#include <QLineEdit>
#include <QMessageBox>
#include <QTableView>

#include "support/MainWindowFixture.h"

namespace {

class IdCellTest : public TMainWindowTest {
 protected:
  TDataGrid* Grid() const { return Form->Grid(); }
  QString Cell(int Col) const { return Grid()->Cell(Col, Grid()->Row()); }
  QMessageBox* Refusal() const { return Form2->findChild<QMessageBox*>(QStringLiteral("Refused")); }
  // Closes the refusal's box. A window manager gives the window its
  // activation back, and the grid its focus; the offscreen platform does not.
  void CloseRefusal() {
    Refusal()->close();
    ProcessEvents();
    QApplication::setActiveWindow(Form2);
    Form->FocusView();
    ProcessEvents();
  }
  static std::vector<TNameRecord> People() {
    return {{1, "Able", "Ann"}, {3, "Clark", "Cy"}, {5, "Dale", "Di"}};
  }
  // Records enough that the new record's row lands on a page of its own.
  static std::vector<TNameRecord> Many() {
    std::vector<TNameRecord> Records;
    for (int i = 0; i < 300; ++i) Records.push_back({i, "N" + std::to_string(i), ""});
    return Records;
  }
};

}  // namespace

// Typing after Ctrl+N lands in the new record's LastName, whichever column
// the cell cursor stood in and wherever the new row lands.
TEST_F(IdCellTest, CtrlNStartsTheNewRecordsRowOnLastName) {
  const struct {
    const char* Name;
    bool ManyRecords;
    int FromCol;
  } Cases[] = {{"from the ID column", false, 1},
               {"from the LastName column, the new row on a new page", true, 2},
               {"from the FirstName column", false, 3}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::vector<TNameRecord> Records = C.ManyRecords ? Many() : People();
    Start(Records, C.ManyRecords ? 300 : 6);
    Press(kSheetviewKey);
    ASSERT_TRUE(ListView());
    Grid()->SetCol(C.FromCol);
    Press(kNewRecordKey);
    ASSERT_TRUE(Form->Inserting());
    EXPECT_EQ(Grid()->Col(), 2);
    TypeAtFocus(QStringLiteral("Test"));
    Press(Qt::Key_Return);
    Press(Qt::Key_Up);
    const TNameRecord Saved = Slot(static_cast<int32_t>(Records.size()));
    EXPECT_EQ(Saved.LastName, "Test");
    EXPECT_EQ(Saved.Id, C.ManyRecords ? 300 : 6) << "the record takes Counter";
    TearDown();
  }
}

TEST_F(IdCellTest, ANewRecordsIdCellTakesNoTyping) {
  Start(People(), 6);
  Press(kSheetviewKey);
  Press(kNewRecordKey);
  Press(Qt::SHIFT | Qt::Key_Backtab);
  ASSERT_EQ(Grid()->Col(), 1);
  for (const QKeySequence& Key : {QKeySequence(Qt::Key_9), QKeySequence(Qt::Key_F2)}) {
    Press(Key);
    EXPECT_FALSE(Grid()->Editing());
    EXPECT_EQ(Cell(1), "");
    EXPECT_FALSE(Form->Modified());
  }
  Press(Qt::Key_Tab);
  TypeAtFocus(QStringLiteral("Neu"));
  Press(Qt::Key_Return);
  Press(Qt::Key_Up);
  EXPECT_EQ(Slot(3), (TNameRecord{6, "Neu", ""}));
}

// What is not a whole number never reaches an existing record's ID cell, and
// what is left there that is none (a lone minus sign) is refused at the save
// with a message, not dropped.
TEST_F(IdCellTest, AnExistingRecordsIdCellTakesAWholeNumberOnly) {
  Start(People(), 6);
  Press(kSheetviewKey);
  Grid()->SetCol(1);
  const struct {
    const char* Keys;
    const char* Shown;
  } Cases[] = {
      {"x", "1"}, {"7x", "7"}, {"-4-2", "-42"}, {"12 3", "123"}, {"99999999999", "999999999"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Keys);
    TypeAtFocus(QString::fromLatin1(C.Keys));
    EXPECT_EQ(Cell(1), QString::fromLatin1(C.Shown));
    Press(Qt::Key_Escape);  // the editor gives up its text
    Press(Qt::Key_Escape);  // and the record its change
    ASSERT_FALSE(Form->Modified());
  }
  const std::string Before = FileBytes();
  TypeAtFocus(QStringLiteral("-"));
  Press(Qt::Key_Return);
  Press(Qt::Key_Down);
  EXPECT_EQ(Form->Current(), 0) << "the move waits for a number";
  ASSERT_NE(Refusal(), nullptr);
  EXPECT_TRUE(Refusal()->text().startsWith("ID must be a whole number."))
      << Refusal()->text().toStdString();
  CloseRefusal();
  EXPECT_EQ(FileBytes(), Before);
  TypeAtFocus(QStringLiteral("-8"));
  Press(Qt::Key_Return);
  Press(Qt::Key_Down);
  EXPECT_EQ(Slot(0), (TNameRecord{-8, "Able", "Ann"}));
}

// The ID stays editable, but never one another record holds: the save says
// whose it is, the typed value stays to correct, and Esc gives it up.
TEST_F(IdCellTest, AnIdAnotherRecordHoldsIsRefusedNamingThatRecord) {
  Start(People(), 6);
  const std::string Before = FileBytes();
  Press(kSheetviewKey);
  Grid()->SetCol(1);
  TypeAtFocus(QStringLiteral("3"));
  Press(Qt::Key_Return);
  Press(Qt::Key_Down);
  EXPECT_EQ(FileBytes(), Before) << "nothing is written";
  EXPECT_EQ(Form->Current(), 0);
  EXPECT_EQ(Cell(1), "3") << "the typed value stays to correct";
  ASSERT_NE(Refusal(), nullptr);
  EXPECT_TRUE(Refusal()->text().startsWith("ID 3 belongs to Clark, Cy."))
      << Refusal()->text().toStdString();
  CloseRefusal();
  EXPECT_TRUE(Form->SaveFailed());

  Press(Qt::Key_Escape);
  EXPECT_FALSE(Form->Modified());
  EXPECT_FALSE(Form->SaveFailed());
  EXPECT_EQ(Cell(1), "1");
  Press(Qt::Key_Down);
  EXPECT_EQ(FileBytes(), Before);

  // Corrected, it is saved.
  Press(Qt::Key_Up);
  TypeAtFocus(QStringLiteral("4"));
  Press(Qt::Key_Return);
  Press(Qt::Key_Down);
  EXPECT_EQ(Slot(0), (TNameRecord{4, "Able", "Ann"}));
  EXPECT_EQ(Slot(1), (TNameRecord{3, "Clark", "Cy"}));
}
