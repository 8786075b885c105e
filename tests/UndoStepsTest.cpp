// Every saved change is a step of its own, as the user meets them: a new
// record and an import are taken back before anything older, a saved change
// ends what can be redone, Undo and Redo say what they would do and are
// greyed with nothing to do, and the status bar says what a step did.
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <fstream>

#include "app/uRecordStatus.h"
#include "commands/uCsvTransfer.h"
#include "form/uIndexWork.h"
#include "support/MainWindowFixture.h"

class UndoStepsTest : public TMainWindowTest {
 protected:
  std::vector<TNameRecord> Records() const {
    std::vector<TNameRecord> All;
    for (int32_t i = 0; i < SlotCount(); ++i) All.push_back(Slot(i));
    return All;
  }
  // Types Text over the current record's LastName in form view.
  void TypeLastName(const QString& Text) {
    Form->Edit1->setFocus();
    Form->Edit1->selectAll();
    QTest::keyClicks(Form->Edit1, Text);
    ProcessEvents();
  }
  // A new record with LastName Text, saved by the move that leaves it.
  void AddRecord(const QString& Text) {
    Press(kNewRecordKey);
    TypeLastName(Text);
    Press(kPrevKey);
  }
  QAction* EditItem(const char* Start) const {
    for (QAction* Item : Form2->EditMenu->actions())
      if (QString(Item->text()).remove('&').startsWith(QString::fromLatin1(Start))) return Item;
    return nullptr;
  }
  QString UndoText() const { return QString(EditItem("Undo")->text()).remove('&'); }
  QString RedoText() const { return QString(EditItem("Redo")->text()).remove('&'); }
  QString Message() const { return Form2->RecordStatus->currentMessage(); }
};

// The new record, then the import, is the newest step: Undo takes it back
// and leaves the older edit on the disk; Redo puts it back with its IDs.
TEST_F(UndoStepsTest, UndoTakesBackANewRecordOrAnImportBeforeAnOlderEdit) {
  const struct {
    const char* Name;
    bool Import;
  } Cases[] = {{"new record", false}, {"import", true}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    Start(Three());
    TypeLastName("Edited");
    Press(kNextKey);
    const std::vector<TNameRecord> Edited = Records();
    if (C.Import)
      Import({"Dent,Arthur", "Prefect,Ford"});
    else
      AddRecord("Dent");
    const std::vector<TNameRecord> Added = Records();
    ASSERT_EQ(Added.size(), C.Import ? 5u : 4u);
    Press(kUndoKey);
    EXPECT_EQ(Records(), Edited);
    Press(kRedoKey);
    EXPECT_EQ(Records(), Added) << "put back with the same IDs";
    Press(kUndoKey);
    Press(kUndoKey);
    EXPECT_EQ(Records(), Three()) << "then the edit";
    TearDown();
  }
}

// A delete undone, then any saved change: Redo has nothing left to do, and
// never deletes the record again.
TEST_F(UndoStepsTest, AnySavedChangeEndsWhatCanBeRedone) {
  enum class TChange { NewRecord, Edit, Import, Delete };
  const struct {
    const char* Name;
    TChange Change;
  } Cases[] = {{"new record", TChange::NewRecord},
               {"edit", TChange::Edit},
               {"import", TChange::Import},
               {"delete", TChange::Delete}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    Start(Three());
    Form->GoToRecord(1);
    Press(kDeleteRecordKey);
    Press(kUndoKey);
    EXPECT_TRUE(EditItem("Redo")->isEnabled());
    switch (C.Change) {
      case TChange::NewRecord:
        AddRecord("Dent");
        break;
      case TChange::Edit:
        TypeLastName("Edited");
        Press(kNextKey);
        break;
      case TChange::Import:
        Import({"Dent,Arthur"});
        break;
      case TChange::Delete:
        Form->GoToRecord(2);
        Press(kDeleteRecordKey);
        break;
    }
    const std::vector<TNameRecord> After = Records();
    EXPECT_FALSE(EditItem("Redo")->isEnabled());
    Press(kRedoKey);
    EXPECT_EQ(Records(), After);
    TearDown();
  }
}

// The menu names the step it would take back or make again, counted in the
// right number, and is greyed with none; the status bar says what a step did.
TEST_F(UndoStepsTest, UndoAndRedoNameTheirStepAndTheStatusBarSaysWhatItDid) {
  Start(Three());
  EXPECT_FALSE(EditItem("Undo")->isEnabled());
  EXPECT_FALSE(EditItem("Redo")->isEnabled());
  EXPECT_EQ(UndoText(), "Undo");

  Form->GoToRecord(1);
  Press(kDeleteRecordKey);
  EXPECT_TRUE(EditItem("Undo")->isEnabled());
  EXPECT_EQ(UndoText(), "Undo Delete Record");
  Press(kUndoKey);
  EXPECT_EQ(Message(), "ID 1 put back");
  EXPECT_EQ(RedoText(), "Redo Delete Record");
  Press(kRedoKey);
  EXPECT_EQ(Message(), "ID 1 deleted again");

  Import({"Dent,Arthur"});
  EXPECT_EQ(UndoText(), "Undo Import of 1 Record");
  Press(kUndoKey);
  EXPECT_EQ(Message(), "Import of 1 record taken back");
  Press(kRedoKey);
  Import({"Prefect,Ford", "Beeblebrox,Zaphod"});
  EXPECT_EQ(UndoText(), "Undo Import of 2 Records");
  Press(kUndoKey);
  EXPECT_EQ(Message(), "Import of 2 records taken back");
  EXPECT_EQ(RedoText(), "Redo Import of 2 Records");

  AddRecord("Trillian");
  EXPECT_EQ(UndoText(), "Undo New Record");
  EXPECT_FALSE(EditItem("Redo")->isEnabled());
  Press(kUndoKey);
  EXPECT_EQ(Message(), "New record ID 6 taken back");

  Form->GoToRecord(0);
  TypeLastName("Edited");
  Press(kNextKey);
  EXPECT_EQ(UndoText(), "Undo Edit Record");
  Press(kUndoKey);
  EXPECT_EQ(Message(), "Edit of ID 0 taken back");
}

// A pending change would be saved before a redo, and that save ends what
// could be redone: Redo is greyed while a new record or an edit is pending,
// and its key does nothing then, in the table or to the pending record.
TEST_F(UndoStepsTest, RedoIsGreyedWhileAChangeIsPending) {
  const struct {
    const char* Name;
    bool NewRecord;
  } Cases[] = {{"new record", true}, {"edit", false}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    Start(Three());
    Form->GoToRecord(1);
    Press(kDeleteRecordKey);
    Press(kUndoKey);
    ASSERT_TRUE(EditItem("Redo")->isEnabled());
    if (C.NewRecord) Press(kNewRecordKey);
    TypeLastName("Pending");
    EXPECT_FALSE(EditItem("Redo")->isEnabled());
    const std::string Before = FileBytes();
    Press(kRedoKey);
    EXPECT_EQ(FileBytes(), Before);
    EXPECT_TRUE(Form->Modified());
    EXPECT_EQ(Form->Inserting(), C.NewRecord);
    Press(Qt::Key_Escape);  // the change given up, Redo is back
    EXPECT_TRUE(EditItem("Redo")->isEnabled());
    Press(kRedoKey);
    EXPECT_EQ(SlotCount(), 2) << "the delete made again";
    TearDown();
  }
}

// "File Order" in list view does nothing while the form is in file order,
// and is greyed then.
TEST_F(UndoStepsTest, FileOrderIsGreyedWhileTheFormIsInFileOrder) {
  Start(Three());
  Press(kSheetviewKey);
  QAction* FileOrder = Form->Grid()->FileOrderCommand();
  EXPECT_FALSE(FileOrder->isEnabled());
  Form->SetSortField(1);
  EXPECT_TRUE(FileOrder->isEnabled());
  Form->SetSortField(-1);
  EXPECT_FALSE(FileOrder->isEnabled());
}

// An open cell editor's text was never confirmed: a delete gives it up
// rather than fold it into the copy an undo brings back, and the focus goes
// to the grid's current cell.
TEST_F(UndoStepsTest, DeleteWithACellEditorOpenGivesItsTextUpAndFocusesTheGrid) {
  Start(Three());
  Press(kSheetviewKey);
  Form->GoToRecord(2);
  Form->Grid()->SetCol(2);
  Form->FocusView();
  Press(QKeySequence(Qt::Key_F2));
  QTest::keyClicks(Focus(), "foo");
  ProcessEvents();
  Press(kDeleteRecordKey);
  EXPECT_EQ(Records(), (std::vector<TNameRecord>{Three()[0], Three()[1]}));
  ASSERT_NE(Focus(), nullptr);
  EXPECT_TRUE(Focus() == Form->Grid() || Form->Grid()->isAncestorOf(Focus()))
      << Focus()->metaObject()->className();
  Press(kUndoKey);
  EXPECT_EQ(Records(), Three());
}

// A new record given up, by Esc or by a delete, goes back to the record the
// user was on, in either view.
TEST_F(UndoStepsTest, GivingUpANewRecordReturnsToTheRecordTheUserWasOn) {
  const struct {
    const char* Name;
    bool List;
    QKeySequence Key;
  } Cases[] = {{"Esc in form view", false, QKeySequence(Qt::Key_Escape)},
               {"delete in form view", false, kDeleteRecordKey},
               {"delete in list view", true, kDeleteRecordKey}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    Start(Three());
    if (C.List) Press(kSheetviewKey);
    Form->GoToRecord(1);
    Press(kNewRecordKey);
    Press(C.Key);
    EXPECT_FALSE(Form->Inserting());
    EXPECT_EQ(Form->Current(), 1);
    EXPECT_EQ(Records(), Three());
    TearDown();
  }
}

// Esc gave up the edit whose save failed: nothing is pending any more, so
// neither the caption nor the status bar goes on saying the save failed.
TEST_F(UndoStepsTest, EscClearsTheSaveErrorOfTheEditItGivesUp) {
  Start(Three());
  TypeLastName("Zed");
  Faults.FailAt(TFileCall::Write, 1, TFault::Error, /*Sticky=*/true);
  Press(kNextKey);
  ASSERT_EQ(Form->Caption(), "Save Error Form1");
  Form->Edit1->setFocus();
  Press(QKeySequence(Qt::Key_Escape));
  EXPECT_FALSE(Form->Modified());
  EXPECT_EQ(Form->Caption(), "Form1");
  EXPECT_EQ(Form2->RecordStatus->ReasonText(), "");
  EXPECT_EQ(Records(), Three());
}

// A delete and its undo in a sorted list follow the index entry by entry:
// the index is never read or sorted again, so no sign of long work shows,
// and the order stays the stable order of the keys.
TEST_F(UndoStepsTest, DeleteAndUndoInASortedListNeedNoNewSort) {
  struct TCountingProgress final : TWorkProgress {
    int* Begun;
    explicit TCountingProgress(int* B) : Begun(B) {}
    void Begin(int64_t) override { ++*Begun; }
    void Show(int64_t) override {}
    void End() override {}
  };
  Start({{0, "Eve", "E"}, {1, "Bob", "B"}, {2, "Dee", "D"}, {3, "Ann", "A"}, {4, "Cid", "C"}});
  Press(kSheetviewKey);
  int Begun = 0;
  Form->IndexWork().SetProgress(std::make_unique<TCountingProgress>(&Begun), 0);
  Form->SetSortField(1);
  ASSERT_EQ(Begun, 1) << "the first sort reads the table";
  Form->GoToRecord(2);  // Cid
  Press(kDeleteRecordKey);
  EXPECT_EQ(Form->Grid()->Cell(2, Form->Grid()->Row()), "Dee");
  Press(kUndoKey);
  EXPECT_EQ(Form->Grid()->Cell(2, Form->Grid()->Row()), "Cid");
  EXPECT_EQ(Form->Current(), 2);
  EXPECT_EQ(Begun, 1);
  std::vector<int32_t> Slots;
  for (int32_t Position = 0; Position < 5; ++Position) Slots.push_back(Form->RecordSlot(Position));
  EXPECT_EQ(Slots, (std::vector<int32_t>{3, 1, 4, 2, 0}));
}
