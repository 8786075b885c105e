// Failed reads and writes: a save that did not reach the disk keeps the edit
// pending and says so, a failed read leaves the cursor where it was, and the
// file keeps every record saved before, byte for byte.
#include <unistd.h>

#include <QLineEdit>

#include "support/TableFixture.h"

namespace {

enum class TAction { EditExisting, AppendNew, Move };

struct TFaultCase {
  const char* Name;
  TAction Action;
  TFileCall Call;
  int Nth;  // counted from the start of the action
  TFault Fault;
  const char* Caption;
};

const TFaultCase kCases[] = {
    {"ExistingWriteError", TAction::EditExisting, TFileCall::Write, 1, TFault::Error,
     "Save Error Form1"},
    {"ExistingWriteShort", TAction::EditExisting, TFileCall::Write, 1, TFault::Short,
     "Save Error Form1"},
    {"ExistingOldBytesUnread", TAction::EditExisting, TFileCall::Read, 1, TFault::Error,
     "Save Error Form1"},
    {"ExistingSyncFails", TAction::EditExisting, TFileCall::Sync, 1, TFault::Error,
     "Save Error Form1"},
    {"ExistingSizeUnknown", TAction::EditExisting, TFileCall::Size, 1, TFault::Error,
     "Save Error Form1"},
    {"NewLockRefused", TAction::AppendNew, TFileCall::Lock, 1, TFault::Error, "Save Error Form1"},
    {"NewHeaderUnread", TAction::AppendNew, TFileCall::Read, 1, TFault::Error, "Save Error Form1"},
    {"NewHeaderShortRead", TAction::AppendNew, TFileCall::Read, 1, TFault::Short,
     "Save Error Form1"},
    {"NewHeaderWriteError", TAction::AppendNew, TFileCall::Write, 1, TFault::Error,
     "Save Error Form1"},
    {"NewHeaderWriteShort", TAction::AppendNew, TFileCall::Write, 1, TFault::Short,
     "Save Error Form1"},
    {"NewHeaderSyncFails", TAction::AppendNew, TFileCall::Sync, 1, TFault::Error,
     "Save Error Form1"},
    {"NewRecordWriteError", TAction::AppendNew, TFileCall::Write, 2, TFault::Error,
     "Save Error Form1"},
    {"NewRecordWriteShort", TAction::AppendNew, TFileCall::Write, 2, TFault::Short,
     "Save Error Form1"},
    {"NewRecordSyncFails", TAction::AppendNew, TFileCall::Sync, 2, TFault::Error,
     "Save Error Form1"},
    {"NewSizeUnknown", TAction::AppendNew, TFileCall::Size, 1, TFault::Error, "Save Error Form1"},
    {"MoveReadError", TAction::Move, TFileCall::Read, 1, TFault::Error, "Read Error Form1"},
    {"MoveReadShort", TAction::Move, TFileCall::Read, 1, TFault::Short, "Read Error Form1"},
};

class SaveFailure : public TTableTest, public ::testing::WithParamInterface<TFaultCase> {};

}  // namespace

TEST_P(SaveFailure, KeepsTheEditAndEverySavedRecord) {
  const TFaultCase& Case = GetParam();
  WriteTable({{0, "Ann", "A"}, {1, "Bob", "B"}, {2, "Cid", "C"}}, 3);
  OpenNameForm();
  Form->GoToRecord(1);
  if (Case.Action == TAction::AppendNew) Form->Append();
  if (Case.Action != TAction::Move) TypeLastName("Typed");
  const std::string Saved = FileBytes();
  const int32_t Position = Form->Current();

  Faults.FailAt(Case.Call, Case.Nth, Case.Fault);
  Form->Next();
  Faults.Clear();

  // Nothing saved before is lost or changed, and no new number was taken
  // without a record... or if one was, Counter still lies above every ID.
  const std::string After = FileBytes();
  EXPECT_EQ(After.substr(1021, 3 * 467), Saved.substr(1021, 3 * 467));
  EXPECT_EQ(SlotCount(), 3);
  EXPECT_GE(HeaderCounter(), 3);
  EXPECT_EQ(Form->Caption().toStdString(), Case.Caption);
  EXPECT_EQ(Form->Current(), Position);
  if (Case.Action == TAction::Move) {
    EXPECT_EQ(Form->Edit1->text(), "Bob");
    EXPECT_FALSE(Form->Modified());
  } else {
    EXPECT_TRUE(Form->Modified());
    EXPECT_EQ(Form->Edit1->text(), "Typed");
    EXPECT_EQ(Form->Inserting(), Case.Action == TAction::AppendNew);
  }

  // Once the fault is gone the same move succeeds and the caption recovers.
  Form->Next();
  EXPECT_EQ(Form->Caption(), "Form1");
  EXPECT_FALSE(Form->Modified());
  if (Case.Action == TAction::EditExisting) {
    EXPECT_EQ(Slot(1), (TNameRecord{1, "Typed", "B"}));
  }
  if (Case.Action == TAction::AppendNew) {
    EXPECT_EQ(SlotCount(), 4);
    const TNameRecord New = Slot(3);
    EXPECT_EQ(New.LastName, "Typed");
    EXPECT_GE(New.Id, 3);
    EXPECT_EQ(HeaderCounter(), New.Id + 1);
  }
  if (Case.Action == TAction::Move) {
    EXPECT_EQ(Form->Edit1->text(), "Cid");
  }
}

INSTANTIATE_TEST_SUITE_P(EachFileCall, SaveFailure, ::testing::ValuesIn(kCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

using FileLimit = TTableTest;

// The format's offsets are signed 32-bit: the file never reaches 2 GiB. The
// table is a sparse file, so this costs no disk space.
TEST_F(FileLimit, SaveThatWouldReachTwoGigabytesIsRefused) {
  WriteTable({}, 0);
  const int64_t Full = 1021 + int64_t{4598463} * 467;  // the most whole records below 2 GiB
  ASSERT_EQ(truncate(TablePath().c_str(), Full), 0);
  OpenNameForm();
  EXPECT_EQ(Form->GetRecordCount(), 4598463);
  Form->Append();
  TypeLastName("One too many");
  Form->First();
  EXPECT_EQ(FileSize(), Full);
  EXPECT_TRUE(Form->Modified());
  EXPECT_EQ(Form->Caption(), "Save Error Form1");
  EXPECT_EQ(HeaderCounter(), 0);
}
