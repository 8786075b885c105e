// Delete Record, Undo, Redo and Esc as the user meets them, in both views:
// the cursor keeps its position after a delete, a new record is given up
// without a write, the text field's own undo comes before the program's,
// and a step another copy's change makes impossible is refused.
#include <QLineEdit>
#include <QMessageBox>

#include "commands/uEditHistory.h"
#include "commands/uFormCommands.h"
#include "support/MainWindowFixture.h"

class DeleteUndoTest : public TMainWindowTest {
 protected:
  static std::vector<TNameRecord> Five() {
    return {{0, "Ann", "A"}, {1, "Bob", "B"}, {2, "Cid", "C"}, {3, "Dee", "D"}, {4, "Eve", "E"}};
  }
  std::vector<TNameRecord> Records() const {
    std::vector<TNameRecord> All;
    for (int32_t i = 0; i < SlotCount(); ++i) All.push_back(Slot(i));
    return All;
  }
  // The LastName the shown view gives for the current record.
  QString Shown() const {
    if (!ListView()) return Form->Edit1->text();
    return Form->Grid()->Cell(2, Form->Grid()->Row());
  }
  void Type(const QString& Text) {
    for (QChar Ch : Text) {
      QTest::keyClick(Focus(), Ch.toLatin1());
      ProcessEvents();
    }
  }
  // Puts the focus where the view takes a LastName.
  void FocusLastName() {
    if (ListView()) Form->Grid()->SetCol(2);
    Form->FocusView();
    if (!ListView()) Form->Edit1->selectAll();  // typing replaces the name, as in a cell
    ProcessEvents();
  }
  QMessageBox* Refusal() const { return Form2->findChild<QMessageBox*>(QStringLiteral("Refused")); }
  struct TView {
    const char* Name;
    bool List;
  };
  static constexpr TView kViews[] = {{"FormView", false}, {"ListView", true}};
};

TEST_F(DeleteUndoTest, CtrlMinusDeletesTheCurrentRecordAndTheCursorShowsTheNextOrTheLast) {
  const struct {
    int32_t From;
    int32_t CurrentAfter;
    const char* ShownAfter;
  } Cases[] = {{0, 0, "Bob"}, {2, 2, "Dee"}, {4, 3, "Dee"}};
  for (const TView& View : kViews)
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(View.Name) + " from " + std::to_string(C.From));
      Start(Five());
      if (View.List) Press(kSheetviewKey);
      Form->GoToRecord(C.From);
      Press(kDeleteRecordKey);
      std::vector<TNameRecord> Expected = Five();
      Expected.erase(Expected.begin() + C.From);
      EXPECT_EQ(Records(), Expected);
      EXPECT_EQ(HeaderCounter(), 5) << "no number is handed out again";
      EXPECT_EQ(Form->Current(), C.CurrentAfter);
      EXPECT_EQ(Shown(), C.ShownAfter);
      TearDown();
    }
}

TEST_F(DeleteUndoTest, UndoPutsDeletedRecordsBackOneStepAtATimeAndRedoDeletesThemAgain) {
  for (const TView& View : kViews) {
    SCOPED_TRACE(View.Name);
    Start(Five());
    const std::string Before = FileBytes();
    if (View.List) Press(kSheetviewKey);
    Form->GoToRecord(1);
    Press(kDeleteRecordKey);
    Press(kDeleteRecordKey);  // Cid, which moved into Bob's place
    const std::string AfterBoth = FileBytes();
    Press(kUndoKey);
    EXPECT_EQ(Records(), (std::vector<TNameRecord>{Five()[0], Five()[2], Five()[3], Five()[4]}));
    EXPECT_EQ(Shown(), "Cid") << "the cursor shows the record put back";
    Press(kUndoKey);
    EXPECT_EQ(FileBytes(), Before);
    EXPECT_EQ(Shown(), "Bob");
    Press(kRedoKey);
    Press(kRedoKey);
    EXPECT_EQ(FileBytes(), AfterBoth);
    TearDown();
  }
}

TEST_F(DeleteUndoTest, DeleteOnANewRecordGivesItUpWithoutWritingOrTakingANumber) {
  for (const TView& View : kViews) {
    SCOPED_TRACE(View.Name);
    Start(Five());
    const std::string Before = FileBytes();
    if (View.List) Press(kSheetviewKey);
    Press(kNewRecordKey);
    FocusLastName();
    Type("Zed");
    Press(kDeleteRecordKey);
    EXPECT_FALSE(Form->Inserting());
    EXPECT_FALSE(Form->Modified());
    Press(kPrevKey);
    EXPECT_EQ(FileBytes(), Before);
    TearDown();
  }
}

// Esc gives up what was typed; the move that follows writes nothing.
TEST_F(DeleteUndoTest, EscGivesUpTheRecordsUnsavedChangesAndANewRecordTypedInto) {
  const struct {
    const char* Name;
    bool New;
  } Cases[] = {{"edit", false}, {"new record", true}};
  for (const TView& View : kViews)
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(View.Name) + ", " + C.Name);
      Start(Five());
      const std::string Before = FileBytes();
      if (View.List) Press(kSheetviewKey);
      Form->GoToRecord(2);
      if (C.New) Press(kNewRecordKey);
      FocusLastName();
      Type("Zed");
      if (View.List) Press(Qt::Key_Return);  // the cell editor closes, keeping the text
      Press(Qt::Key_Escape);
      EXPECT_FALSE(Form->Modified());
      EXPECT_FALSE(Form->Inserting());
      EXPECT_EQ(Shown(), "Cid") << "back on the record the user was on";
      Press(kPrevKey);
      EXPECT_EQ(FileBytes(), Before);
      TearDown();
    }
}

TEST_F(DeleteUndoTest, CtrlZUndoesTheTypingFirstAndThenTheLastDelete) {
  Start(Five());
  Form->GoToRecord(1);
  Press(kDeleteRecordKey);
  FocusLastName();
  ASSERT_EQ(Focus(), Form->Edit1);
  Type("X");
  ASSERT_EQ(Form->Edit1->text(), "X");
  Press(kUndoKey);
  EXPECT_EQ(Form->Edit1->text(), "Cid") << "the edit box's own undo";
  EXPECT_EQ(SlotCount(), 4);
  Press(kUndoKey);
  EXPECT_EQ(Records(), Five());
  EXPECT_EQ(Form->Edit1->text(), "Bob");
}

TEST_F(DeleteUndoTest, UndoTakesASavedEditBackAndRedoMakesItAgain) {
  for (const TView& View : kViews) {
    SCOPED_TRACE(View.Name);
    Start(Five());
    if (View.List) Press(kSheetviewKey);
    Form->GoToRecord(1);
    FocusLastName();
    Type("Bea");
    if (View.List) Press(Qt::Key_Return);
    Press(kNextKey);  // the move saves the edit
    ASSERT_EQ(Slot(1).LastName, "Bea");
    Press(kUndoKey);
    EXPECT_EQ(Slot(1), Five()[1]);
    EXPECT_EQ(Form->Current(), 1);
    EXPECT_EQ(Shown(), "Bob");
    Press(kRedoKey);
    EXPECT_EQ(Slot(1), (TNameRecord{1, "Bea", "B"}));
    TearDown();
  }
}

// In sort order a step shows the record it touched at its place in the
// order, and the order is what sorting the table anew gives.
TEST_F(DeleteUndoTest, UndoAndRedoInSortOrderShowTheRecordAtItsPlace) {
  const auto Order = [this] {
    std::vector<int32_t> Slots;
    for (int32_t Position = 0; Position < SlotCount(); ++Position)
      Slots.push_back(Form->RecordSlot(Position));
    return Slots;
  };
  for (const TView& View : kViews) {
    SCOPED_TRACE(View.Name);
    Start(Five());
    Form->SetSortField(1);
    if (View.List) Press(kSheetviewKey);
    Form->GoToRecord(1);
    FocusLastName();
    Type("Zed");
    if (View.List) Press(Qt::Key_Return);
    Press(kNextKey);  // the move saves the edit
    ASSERT_EQ(Slot(1).LastName, "Zed");
    Press(kUndoKey);
    EXPECT_EQ(Order(), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(Form->Current(), 1);
    EXPECT_EQ(Shown(), "Bob");
    Press(kRedoKey);
    EXPECT_EQ(Order(), (std::vector<int32_t>{0, 2, 3, 4, 1}));
    EXPECT_EQ(Form->Current(), 4);
    EXPECT_EQ(Shown(), "Zed");
    Press(kUndoKey);
    Form->GoToRecord(2);
    Press(kDeleteRecordKey);
    Press(kUndoKey);
    EXPECT_EQ(Order(), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(Form->Current(), 2);
    EXPECT_EQ(Shown(), "Cid");
    TearDown();
  }
}

TEST_F(DeleteUndoTest, UndoThatWouldOverwriteAnotherCopysChangeIsRefusedWithAMessage) {
  Start(Five());
  Form->GoToRecord(1);
  FocusLastName();
  Type("Bea");
  Press(kNextKey);
  // Another copy of the program changes the record since.
  TTableEngine Other(EngineOptions);
  ASSERT_EQ(Other.Open(TablePath(), [] { return Form1->Engine().Codec(); }), TTableError::None);
  std::vector<uint8_t> Record(kNameRecordSize);
  ASSERT_EQ(Other.ReadSlot(1, Record.data()), kNameRecordSize);
  Other.RecordRead(Record.data(), kNameRecordSize);
  Form1->Engine().Codec().Set(1, Record.data(), "Theirs", 6);
  int32_t Moved = -1;
  bool Switched = false;
  ASSERT_EQ(Other.Save(Record.data(), false, 1, Moved, Switched), TTableError::None);

  Press(kUndoKey);
  EXPECT_EQ(Slot(1).LastName, "Theirs");
  ASSERT_NE(Refusal(), nullptr);
  EXPECT_TRUE(Refusal()->isVisible());
  EXPECT_TRUE(Refusal()->text().contains("another program changed"))
      << Refusal()->text().toStdString();
  EXPECT_FALSE(TFormCommands::Of(*Form).History().UndoStack()->canUndo())
      << "the refused step is dropped";
}

// A delete that fails says why in a box titled with the command's name, not
// the window's.
TEST_F(DeleteUndoTest, AFailedDeleteSaysWhyUnderTheCommandsName) {
  Start(Five());
  Form->GoToRecord(1);
  Faults.FailAt(TFileCall::Write, 1, TFault::Error, true);
  Press(kDeleteRecordKey);
  Faults.Clear();
  EXPECT_EQ(SlotCount(), 5);
  ASSERT_NE(Refusal(), nullptr);
  EXPECT_TRUE(Refusal()->text().contains("could not be deleted"))
      << Refusal()->text().toStdString();
  EXPECT_EQ(Refusal()->windowTitle(), "Delete Record");
  Refusal()->close();
  ProcessEvents();
}

// A step that fails for a cause of the moment (here a full disk) is not
// dropped: it says why and works when tried again.
TEST_F(DeleteUndoTest, UndoThatFailsOnAFullDiskSaysWhyAndWorksWhenTriedAgain) {
  Start(Five());
  Form->GoToRecord(1);
  Press(kDeleteRecordKey);
  Faults.FailAt(TFileCall::Write, 1, TFault::Error, true);
  Press(kUndoKey);
  Faults.Clear();
  EXPECT_EQ(SlotCount(), 4);
  ASSERT_NE(Refusal(), nullptr);
  EXPECT_TRUE(Refusal()->text().contains("could not be put back"))
      << Refusal()->text().toStdString();
  EXPECT_TRUE(Refusal()->windowTitle().startsWith("Undo")) << "titled with the command";
  EXPECT_TRUE(TFormCommands::Of(*Form).History().UndoStack()->canUndo());
  Refusal()->close();
  ProcessEvents();
  TFormCommands::Of(*Form).History().UndoStep();
  EXPECT_EQ(Records(), Five());
  EXPECT_FALSE(TFormCommands::Of(*Form).History().UndoStack()->canUndo());
}
