// Failed reads and writes: a save that did not reach the disk keeps the edit
// pending and says so, a failed read leaves the cursor where it was, and the
// file keeps every record saved before, byte for byte.
#include <unistd.h>

#include <QLineEdit>
#include <algorithm>
#include <set>
#include <tuple>

#include "support/TableFixture.h"

namespace {

// The step a case fails: the move that saves an edit of record 1, the move
// that saves a record appended after record 1, or a move with nothing to save.
enum class TAction { EditExisting, AppendNew, Move };
// What the user sees after the fault: the save failed (the edit is pending),
// the save went through but the read of the target failed, or the whole step
// went through.
enum class TOutcome { SaveFails, SavedReadFails, ReadFails, Done };

struct TFaultCase {
  const char* Name;
  TAction Action;
  TFileCall Call;
  int Nth;  // counted from the start of the step
  TFault Fault;
  bool Sticky;         // a full disk: fails from then on until the fault clears
  bool ForeignAppend;  // another copy appends a record before the step
  TOutcome Outcome;
};

// Test output names a case rather than dumping its bytes.
void PrintTo(const TFaultCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

constexpr TFault E = TFault::Error;
constexpr TFault S = TFault::Short;
using C = TFileCall;
using A = TAction;
using O = TOutcome;

// The calls each step makes (see the trace test below), in the order the
// engine makes them today:
//   EditExisting: Size Lock Identity Read(journal entry) Read(record on the disk)
//                 Write Sync | Read(header) Size Read(header again) Read(target)
//   AppendNew:    Size Lock Identity Read(journal entry) Size Read(Counter)
//                 Read(the IDs, at the first new record) Size Write(entry) Sync
//                 Size(again, right before the write) Read(the record before)
//                 Write(Counter) Write(record) Sync Size Read(the record before,
//                 again) Write(entry cleared) | Read(header) Size Read(header
//                 again) Read(target)
// A failed Identity check (the path may name another file) opens the path
// again, here the same file, and the save goes through. A record whose slot
// cannot be read whole is looked for by its ID, found in its slot, and saved.
// A failed read of the record before a new one, or a failed clear of the
// entry after it, leaves the save done: the check is skipped, and an entry
// whose record is on the disk changes nothing when it is recovered.
//   Move:         Read(header) Size Read(header again) Read(target)
// The count before a read takes the header twice around the size, so that an
// import another copy has not finished stays out of it; a header that cannot
// be read leaves the count at the file's size.
const TFaultCase kCases[] = {
    {"ExistingSizeUnknown", A::EditExisting, C::Size, 1, E, false, false, O::SaveFails},
    {"ExistingLockRefused", A::EditExisting, C::Lock, 1, E, false, false, O::SaveFails},
    {"ExistingPathUnknown", A::EditExisting, C::Identity, 1, E, false, false, O::Done},
    {"ExistingJournalUnread", A::EditExisting, C::Read, 1, E, false, false, O::SaveFails},
    {"ExistingJournalShortRead", A::EditExisting, C::Read, 1, S, false, false, O::SaveFails},
    {"ExistingOldBytesUnread", A::EditExisting, C::Read, 2, E, false, false, O::SaveFails},
    {"ExistingOldBytesShortRead", A::EditExisting, C::Read, 2, S, false, false, O::Done},
    {"ExistingWriteError", A::EditExisting, C::Write, 1, E, false, false, O::SaveFails},
    {"ExistingWriteShort", A::EditExisting, C::Write, 1, S, false, false, O::SaveFails},
    {"ExistingDiskFull", A::EditExisting, C::Write, 1, E, true, false, O::SaveFails},
    {"ExistingDiskFullShort", A::EditExisting, C::Write, 1, S, true, false, O::SaveFails},
    {"ExistingSyncFails", A::EditExisting, C::Sync, 1, E, false, false, O::SaveFails},
    {"ExistingSyncKeepsFailing", A::EditExisting, C::Sync, 1, E, true, false, O::SaveFails},
    {"ExistingThenTargetSizeUnknown", A::EditExisting, C::Size, 2, E, false, false, O::Done},
    // The count after the save reads the header twice (an unfinished import of
    // another copy's stays out of it); a failed read counts the file's size.
    {"ExistingThenHeaderUnread", A::EditExisting, C::Read, 3, E, false, false, O::Done},
    {"ExistingThenHeaderShortRead", A::EditExisting, C::Read, 3, S, false, false, O::Done},
    {"ExistingThenHeaderUnreadAgain", A::EditExisting, C::Read, 4, E, false, false, O::Done},
    {"ExistingThenHeaderShortReadAgain", A::EditExisting, C::Read, 4, S, false, false, O::Done},
    {"ExistingThenTargetUnread", A::EditExisting, C::Read, 5, E, false, false, O::SavedReadFails},
    {"ExistingThenTargetShortRead", A::EditExisting, C::Read, 5, S, false, false,
     O::SavedReadFails},

    {"NewSizeUnknown", A::AppendNew, C::Size, 1, E, false, false, O::SaveFails},
    {"NewLockRefused", A::AppendNew, C::Lock, 1, E, false, false, O::SaveFails},
    {"NewPathUnknown", A::AppendNew, C::Identity, 1, E, false, false, O::Done},
    {"NewJournalUnread", A::AppendNew, C::Read, 1, E, false, false, O::SaveFails},
    {"NewJournalShortRead", A::AppendNew, C::Read, 1, S, false, false, O::SaveFails},
    {"NewSizeUnknownUnderLock", A::AppendNew, C::Size, 2, E, false, false, O::SaveFails},
    {"NewSizeUnknownAfterForeignAppend", A::AppendNew, C::Size, 2, E, false, true, O::SaveFails},
    {"NewCounterUnread", A::AppendNew, C::Read, 2, E, false, false, O::SaveFails},
    {"NewCounterShortRead", A::AppendNew, C::Read, 2, S, false, false, O::SaveFails},
    {"NewIdsUnread", A::AppendNew, C::Read, 3, E, false, false, O::SaveFails},
    {"NewIdsShortRead", A::AppendNew, C::Read, 3, S, false, false, O::SaveFails},
    {"NewEndUnknown", A::AppendNew, C::Size, 3, E, false, false, O::SaveFails},
    {"NewEntryWriteError", A::AppendNew, C::Write, 1, E, false, false, O::SaveFails},
    {"NewEntryWriteShort", A::AppendNew, C::Write, 1, S, false, false, O::SaveFails},
    {"NewEntryDiskFull", A::AppendNew, C::Write, 1, E, true, false, O::SaveFails},
    {"NewEntryDiskFullShort", A::AppendNew, C::Write, 1, S, true, false, O::SaveFails},
    {"NewEntrySyncFails", A::AppendNew, C::Sync, 1, E, false, false, O::SaveFails},
    {"NewSyncKeepsFailing", A::AppendNew, C::Sync, 1, E, true, false, O::SaveFails},
    {"NewEndUnknownAfterTheEntry", A::AppendNew, C::Size, 4, E, false, false, O::SaveFails},
    {"NewRecordBeforeUnread", A::AppendNew, C::Read, 4, E, false, false, O::Done},
    {"NewRecordBeforeShortRead", A::AppendNew, C::Read, 4, S, false, false, O::Done},
    {"NewCounterWriteError", A::AppendNew, C::Write, 2, E, false, false, O::SaveFails},
    {"NewCounterWriteShort", A::AppendNew, C::Write, 2, S, false, false, O::SaveFails},
    {"NewCounterDiskFull", A::AppendNew, C::Write, 2, E, true, false, O::SaveFails},
    {"NewCounterDiskFullShort", A::AppendNew, C::Write, 2, S, true, false, O::SaveFails},
    {"NewRecordWriteError", A::AppendNew, C::Write, 3, E, false, false, O::SaveFails},
    {"NewRecordWriteShort", A::AppendNew, C::Write, 3, S, false, false, O::SaveFails},
    {"NewRecordDiskFull", A::AppendNew, C::Write, 3, E, true, false, O::SaveFails},
    {"NewRecordDiskFullShort", A::AppendNew, C::Write, 3, S, true, false, O::SaveFails},
    {"NewRecordDiskFullAfterForeignAppend", A::AppendNew, C::Write, 3, S, true, true, O::SaveFails},
    {"NewRecordSyncFails", A::AppendNew, C::Sync, 2, E, false, false, O::SaveFails},
    {"NewRecordSyncKeepsFailing", A::AppendNew, C::Sync, 2, E, true, false, O::SaveFails},
    {"NewSizeUnknownAfterTheWrite", A::AppendNew, C::Size, 5, E, false, false, O::SaveFails},
    {"NewRecordBeforeUnreadAfterTheWrite", A::AppendNew, C::Read, 5, E, false, false, O::Done},
    {"NewRecordBeforeShortReadAfterTheWrite", A::AppendNew, C::Read, 5, S, false, false, O::Done},
    {"NewEntryNotCleared", A::AppendNew, C::Write, 4, E, false, false, O::Done},
    {"NewEntryHalfCleared", A::AppendNew, C::Write, 4, S, false, false, O::Done},
    {"NewEntryNotClearedOnAFullDisk", A::AppendNew, C::Write, 4, E, true, false, O::Done},
    {"NewEntryHalfClearedOnAFullDisk", A::AppendNew, C::Write, 4, S, true, false, O::Done},
    {"NewThenTargetSizeUnknown", A::AppendNew, C::Size, 6, E, false, false, O::Done},
    {"NewThenHeaderUnread", A::AppendNew, C::Read, 6, E, false, false, O::Done},
    {"NewThenHeaderShortRead", A::AppendNew, C::Read, 6, S, false, false, O::Done},
    {"NewThenHeaderUnreadAgain", A::AppendNew, C::Read, 7, E, false, false, O::Done},
    {"NewThenHeaderShortReadAgain", A::AppendNew, C::Read, 7, S, false, false, O::Done},
    {"NewThenTargetUnread", A::AppendNew, C::Read, 8, E, false, false, O::SavedReadFails},
    {"NewThenTargetShortRead", A::AppendNew, C::Read, 8, S, false, false, O::SavedReadFails},
    {"NewAfterForeignAppendThenTargetUnread", A::AppendNew, C::Read, 8, E, false, true,
     O::SavedReadFails},

    {"MoveHeaderUnread", A::Move, C::Read, 1, E, false, false, O::Done},
    {"MoveHeaderShortRead", A::Move, C::Read, 1, S, false, false, O::Done},
    {"MoveSizeUnknown", A::Move, C::Size, 1, E, false, false, O::Done},
    {"MoveHeaderUnreadAgain", A::Move, C::Read, 2, E, false, false, O::Done},
    {"MoveHeaderShortReadAgain", A::Move, C::Read, 2, S, false, false, O::Done},
    {"MoveReadError", A::Move, C::Read, 3, E, false, false, O::ReadFails},
    {"MoveReadShort", A::Move, C::Read, 3, S, false, false, O::ReadFails},
};

// The calls a step makes, as the table above lists them.
const std::vector<TFileCall> kSteps[] = {
    {C::Size, C::Lock, C::Identity, C::Read, C::Read, C::Write, C::Sync, C::Read, C::Size, C::Read,
     C::Read},
    {C::Size,  C::Lock,  C::Identity, C::Read, C::Size,  C::Read,  C::Read, C::Size,
     C::Write, C::Sync,  C::Size,     C::Read, C::Write, C::Write, C::Sync, C::Size,
     C::Read,  C::Write, C::Read,     C::Size, C::Read,  C::Read},
    {C::Read, C::Size, C::Read, C::Read},
};

const char* CallName(TFileCall Call) {
  static const char* const Names[] = {"Size", "Read", "Write", "Sync", "Lock", "Identity"};
  return Names[static_cast<int>(Call)];
}

class SaveFailureTest : public TTableTest,
                        public ::testing::WithParamInterface<std::tuple<TFaultCase, TViewMode>> {
 protected:
  // Opens the form on three records in the case's view and makes the case's
  // edit: record 1 changed, or a record appended after it.
  void Prepare(TAction Action, TViewMode View) {
    WriteTable({{0, "Ann", "A"}, {1, "Bob", "B"}, {2, "Cid", "C"}}, 3);
    OpenNameForm();
    if (View == vmList) {
      Form->show();  // the grid is visible only inside a shown form
      Form->SetView(vmList);
      ProcessEvents();
      ASSERT_TRUE(InListView());
    }
    Form->GoToRecord(1);
    if (Action == TAction::AppendNew) Form->Append();
    if (Action != TAction::Move) TypeLastNameInView("Typed");
  }
  // The step: a move to the next position (Next itself does nothing on a new
  // row, which the list view's Append leaves at the end).
  void Step() { Form->GoToRecord(Form->Current() + 1); }

  // What every fault must leave true of the file: whole slots, distinct IDs,
  // all below Counter, and every record saved before still there unchanged.
  void ExpectFileSound(const std::vector<TNameRecord>& Before, std::set<int32_t> Edited) {
    EXPECT_EQ((FileSize() - HeaderSize) % kNameRecordSize, 0) << "a partial slot";
    const std::vector<TNameRecord> Now = AllSlots();
    ASSERT_GE(Now.size(), Before.size());
    for (size_t i = 0; i < Before.size(); ++i)
      if (!Edited.count(static_cast<int32_t>(i))) {
        EXPECT_EQ(Now[i], Before[i]) << "slot " << i;
      }
    std::set<int32_t> Ids;
    for (const TNameRecord& Record : Now) {
      EXPECT_TRUE(Ids.insert(Record.Id).second) << "ID " << Record.Id << " twice";
      EXPECT_GT(HeaderCounter(), Record.Id);
    }
  }
};

}  // namespace

TEST_P(SaveFailureTest, KeepsTheEditAndEverySavedRecord) {
  const auto& [Case, View] = GetParam();
  Prepare(Case.Action, View);
  if (Case.ForeignAppend) ForeignAppend({0, "Foreign", "F"});
  const std::string Saved = FileBytes();
  const std::vector<TNameRecord> Before = AllSlots();
  const int32_t Position = Form->Current();
  const std::set<int32_t> EditedSlot = {Case.Action == TAction::EditExisting ? 1 : -1};
  const int32_t NewSlot = static_cast<int32_t>(Before.size());

  Faults.FailAt(Case.Call, Case.Nth, Case.Fault, Case.Sticky);
  Step();
  Faults.Clear();

  ExpectFileSound(Before, EditedSlot);
  switch (Case.Outcome) {
    case TOutcome::SaveFails:
      // Nothing changed but, at most, a number taken for a record that never
      // arrived; the edit is still there to be saved.
      EXPECT_EQ(Form->Caption(), "Save Error Form1");
      EXPECT_EQ(FileBytes().substr(HeaderSize), Saved.substr(HeaderSize));
      EXPECT_GE(HeaderCounter(), LittleEndian32(reinterpret_cast<const uint8_t*>(Saved.data())));
      EXPECT_EQ(Form->Current(), Position);
      EXPECT_TRUE(Form->Modified());
      EXPECT_EQ(Form->Inserting(), Case.Action == TAction::AppendNew);
      EXPECT_EQ(ShownLastName(), "Typed");
      break;
    case TOutcome::SavedReadFails:
    case TOutcome::ReadFails:
      EXPECT_EQ(Form->Caption(), "Read Error Form1");
      EXPECT_FALSE(Form->Modified());
      EXPECT_EQ(DecodeNameRecord(Form->Record()).LastName,
                Case.Action == TAction::Move ? "Bob" : "Typed");
      // The list view's page is filled again by the next move that reads;
      // until then a record saved past a foreign one shows a row too high.
      if (!(InListView() && Case.ForeignAppend)) {
        EXPECT_EQ(ShownLastName(), Case.Action == TAction::Move ? "Bob" : "Typed");
      }
      break;
    case TOutcome::Done:
      EXPECT_EQ(Form->Caption(), "Form1");
      EXPECT_FALSE(Form->Modified());
      break;
  }
  if (Case.Outcome == TOutcome::SavedReadFails || Case.Outcome == TOutcome::Done) {
    if (Case.Action == TAction::EditExisting) {
      EXPECT_EQ(Slot(1), (TNameRecord{1, "Typed", "B"}));
    }
    if (Case.Action == TAction::AppendNew) {
      EXPECT_EQ(Slot(NewSlot).LastName, "Typed");
      // The cursor stands on the record just saved, past the foreign one.
      EXPECT_EQ(Form->RecordSlot(Form->Current()), NewSlot);
    }
  }

  // Once the fault is gone the step goes through, and the next save too.
  Step();
  EXPECT_EQ(Form->Caption(), "Form1");
  EXPECT_FALSE(Form->Modified());
  ExpectFileSound(Before, EditedSlot);
  if (Case.Action == TAction::EditExisting) {
    EXPECT_EQ(Slot(1), (TNameRecord{1, "Typed", "B"}));
  }
  if (Case.Action == TAction::AppendNew) {
    ASSERT_EQ(SlotCount(), NewSlot + 1);
    EXPECT_EQ(Slot(NewSlot).LastName, "Typed");
    EXPECT_EQ(Form->RecordSlot(Form->Current()), NewSlot);
  }
  TypeLastNameInView("Later");
  EXPECT_TRUE(Form->Post());
  EXPECT_EQ(Form->Caption(), "Form1");
  EXPECT_EQ(Slot(Form->RecordSlot(Form->Current())).LastName, "Later");
  ExpectFileSound(Before, {1, Form->RecordSlot(Form->Current())});
}

INSTANTIATE_TEST_SUITE_P(EachFileCall, SaveFailureTest,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(vmForm, vmList)),
                         [](const auto& Info) {
                           return std::string(std::get<0>(Info.param).Name) +
                                  (std::get<1>(Info.param) == vmList ? "_List" : "_Form");
                         });

// The table covers every call each step makes, in either view: a call added
// to a save shows up here as one without a case.
TEST_F(SaveFailureTest, TableCoversEveryCallOfEachStep) {
  for (const auto& [View, Action] : {std::pair{vmForm, TAction::EditExisting},
                                     {vmForm, TAction::AppendNew},
                                     {vmForm, TAction::Move},
                                     {vmList, TAction::EditExisting},
                                     {vmList, TAction::AppendNew},
                                     {vmList, TAction::Move}}) {
    SCOPED_TRACE(std::string(View == vmList ? "list view, " : "form view, ") +
                 std::to_string(static_cast<int>(Action)));
    Prepare(Action, View);
    Faults.Trace.clear();
    Faults.Tracing = true;
    Step();
    Faults.Tracing = false;
    const std::vector<TFileCall>& Expected = kSteps[static_cast<int>(Action)];
    ASSERT_GE(Faults.Trace.size(), Expected.size());
    // The list view reads the page after the move; those reads are the
    // grid's, not the step's. The order within the step is the engine's own
    // affair: what counts is that each of its calls has a case.
    EXPECT_TRUE(std::is_permutation(Expected.begin(), Expected.end(), Faults.Trace.begin()));
    int Seen[6] = {};
    for (const TFileCall Call : Expected) {
      const int Nth = ++Seen[static_cast<int>(Call)];
      const bool Writes = Call == TFileCall::Write;
      const bool Reads = Call == TFileCall::Read;
      for (const TFault Fault : {TFault::Error, TFault::Short})
        for (const bool Sticky : {false, true}) {
          if (Fault == TFault::Short && !Writes && !Reads) continue;
          if (Sticky && !Writes) continue;
          const bool Covered = std::any_of(std::begin(kCases), std::end(kCases), [&](auto& Case) {
            return Case.Action == Action && Case.Call == Call && Case.Nth == Nth &&
                   Case.Fault == Fault && Case.Sticky == Sticky && !Case.ForeignAppend;
          });
          // Reads and writes after the save belong to the move's target; the
          // save's own and the move's are in the table.
          EXPECT_TRUE(Covered) << CallName(Call) << " #" << Nth
                               << (Fault == TFault::Short ? " short" : "")
                               << (Sticky ? " sticky" : "") << " has no case";
        }
    }
    CloseForm();
  }
}

// The format's offsets are signed 32-bit: the file never reaches 2 GiB. The
// table is a sparse file, so this costs no disk space.
TEST_F(SaveFailureTest, SaveThatWouldReachTwoGigabytesIsRefused) {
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
  EXPECT_EQ(Form->LastSaveError(), TTableError::TableFull);
  EXPECT_EQ(HeaderCounter(), 0);
}
