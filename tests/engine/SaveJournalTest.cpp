// The save journal under power cuts: every save is recorded write by write,
// and after each write, truncate and flush every disk state a cut could leave
// is recovered and checked. The table must then be whole as it was before the
// save or as the save left it, with Counter ahead of every ID and the header
// clean; a save reported done must survive, a save reported failed must be
// gone once it returned.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/TSaveJournal.h"
#include "os/LittleEndian.h"
#include "support/TPowerCutFileSystem.h"

namespace {

constexpr int32_t kHeader = TSaveJournal::kHeaderSize;
constexpr int32_t kRecord = 467;  // the name table's record
const std::string kPath = "MyInfo.dat";

// A record's bytes: its ID, then a fill that differs in every byte between
// the record as first saved (version 0) and as edited (version 1), so that a
// record torn between the two is never mistaken for either.
std::string Record(int32_t Id, int Version, int32_t Size = kRecord) {
  std::string Bytes(static_cast<size_t>(Size), static_cast<char>((Version ? 'A' : 'a') + Id % 26));
  StoreLittleInt32(reinterpret_cast<uint8_t*>(Bytes.data()), Id);
  return Bytes;
}

int32_t CounterOf(const std::string& File) {
  return LoadLittleInt32(reinterpret_cast<const uint8_t*>(File.data()));
}

struct TTable {
  int32_t Counter = 0;
  std::vector<std::string> Records;

  std::string Bytes(const std::string& Tail = {}) const {
    std::string File(kHeader, '\0');
    StoreLittleInt32(reinterpret_cast<uint8_t*>(File.data()), Counter);
    for (const std::string& R : Records) File += R;
    return File + Tail;
  }
};

// What a file says, for the checks and their messages.
struct TSeen {
  bool Header = false;  // whole, and Counter's sector as a new table has it
  int32_t Counter = 0;
  std::vector<std::string> Records;  // the whole slots; a partial one is not a record
};

TSeen Read(const std::string& File, int32_t RecordSize = kRecord) {
  TSeen Seen;
  if (File.size() < kHeader) return Seen;
  Seen.Header = std::all_of(File.begin() + 4, File.begin() + TSaveJournal::kEntryOffset,
                            [](char c) { return c == 0; });
  Seen.Counter = CounterOf(File);
  for (size_t At = kHeader; At + RecordSize <= File.size(); At += RecordSize)
    Seen.Records.push_back(File.substr(At, RecordSize));
  return Seen;
}

bool CounterAheadOfEveryId(const TSeen& Seen) {
  return std::all_of(Seen.Records.begin(), Seen.Records.end(), [&](const std::string& R) {
    return LoadLittleInt32(reinterpret_cast<const uint8_t*>(R.data())) < Seen.Counter;
  });
}

// Empty when the recovered file is the table before or after the save, whole.
std::string Fault(const std::string& File, const TTable& Before, const TTable& After) {
  const TSeen Seen = Read(File);
  if (!Seen.Header) return "header cut short, or Counter's sector changed beyond Counter";
  if (Seen.Records != Before.Records && Seen.Records != After.Records)
    return "records are neither as before nor as after the save (" +
           std::to_string(Seen.Records.size()) + " whole slots)";
  if (Seen.Counter != Before.Counter && Seen.Counter != After.Counter)
    return "Counter " + std::to_string(Seen.Counter) + " is neither before's nor after's";
  if (!CounterAheadOfEveryId(Seen)) return "Counter behind an ID";
  return {};
}

enum class TOp { kEdit, kAppend, kBulkAppend, kBulkAbort };

struct TCase {
  const char* Name;
  TOp Op;
  int Records;      // in the table before the save
  int Slot;         // the edited record
  int PartialTail;  // bytes of a partial slot at the end before the save
  int FailWrite;    // the Nth write of the save fails half way (0: none)
  int FailSync;     // the Nth flush of the save fails
  bool Succeeds;
  bool NameOnly = false;  // the edit changes bytes 4..85 only, not the whole record
};

// Writes and flushes of a save, in order. Edit: entry, record, clear.
// New record: entry, Counter, record, clear. Flushes: the entry's, then the
// record's.
const TCase kCases[] = {
    {"an edit", TOp::kEdit, 4, 2, 0, 0, 0, true},
    {"an edit of the first record, beside the entry's sector", TOp::kEdit, 3, 0, 0, 0, 0, true},
    {"an edit of a name that lies in one sector", TOp::kEdit, 3, 0, 0, 0, 0, true, true},
    {"an edit of a name that crosses a sector boundary", TOp::kEdit, 3, 1, 0, 0, 0, true, true},
    {"an edit of a name in one sector whose write fails", TOp::kEdit, 3, 0, 0, 1, 0, false, true},
    {"an edit whose journal entry cannot be written", TOp::kEdit, 3, 1, 0, 1, 0, false},
    {"an edit whose entry cannot be flushed", TOp::kEdit, 3, 1, 0, 0, 1, false},
    {"an edit whose record write fails half way", TOp::kEdit, 3, 1, 0, 2, 0, false},
    {"an edit whose record cannot be flushed", TOp::kEdit, 3, 2, 0, 0, 2, false},
    {"a new record", TOp::kAppend, 3, 0, 0, 0, 0, true},
    {"a new record in an empty table", TOp::kAppend, 0, 0, 0, 0, 0, true},
    {"a new record over a partial slot at the end", TOp::kAppend, 2, 0, 200, 0, 0, true},
    {"a new record whose entry cannot be flushed", TOp::kAppend, 2, 0, 0, 0, 1, false},
    {"a new record whose Counter write fails", TOp::kAppend, 2, 0, 0, 2, 0, false},
    {"a new record whose record write fails half way", TOp::kAppend, 2, 0, 0, 3, 0, false},
    {"a new record that cannot be flushed", TOp::kAppend, 2, 0, 0, 0, 2, false},
    {"a bulk append of three records", TOp::kBulkAppend, 2, 0, 0, 0, 0, true},
    {"a bulk append into an empty table", TOp::kBulkAppend, 0, 0, 0, 0, 0, true},
    {"a bulk append given up half way", TOp::kBulkAbort, 2, 0, 0, 0, 0, false},
};

constexpr int kBulkRecords = 3;

void PrintTo(const TCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

class SaveJournalTest : public ::testing::TestWithParam<TCase> {
 protected:
  // The table before and after the case's save.
  void Prepare() {
    const TCase& Case = GetParam();
    for (int32_t Id = 0; Id < Case.Records; ++Id) FBefore.Records.push_back(Record(Id, 0));
    FBefore.Counter = Case.Records;
    FAfter = FBefore;
    switch (Case.Op) {
      case TOp::kEdit: {
        std::string& Edited = FAfter.Records[static_cast<size_t>(Case.Slot)];
        if (Case.NameOnly) {
          Edited.replace(4, 82, 82, 'N');
        } else {
          Edited = Record(Case.Slot, 1);
        }
        break;
      }
      case TOp::kAppend:
        FAfter.Records.push_back(Record(FAfter.Counter++, 1));
        break;
      case TOp::kBulkAppend:
      case TOp::kBulkAbort:
        for (int i = 0; i < kBulkRecords; ++i)
          FAfter.Records.push_back(Record(FAfter.Counter++, 1));
        break;
    }
  }

  // Runs the case's save on Fs and gives what it reported.
  bool Save(TPowerCutFileSystem& Fs) {
    const TCase& Case = GetParam();
    auto File = Fs.OpenOrCreate(kPath);
    TSaveJournal Journal(*File, kRecord);
    EXPECT_EQ(Journal.Recover(), TSaveJournal::TRecovery::kNone);
    if (Case.FailWrite) Fs.FailWrite(kPath, Case.FailWrite);
    if (Case.FailSync) Fs.FailSync(kPath, Case.FailSync);
    auto Bytes = [](const std::string& S) { return reinterpret_cast<const uint8_t*>(S.data()); };
    switch (Case.Op) {
      case TOp::kEdit: {
        const auto Slot = static_cast<size_t>(Case.Slot);
        return Journal.WriteRecord(Case.Slot, Bytes(FBefore.Records[Slot]),
                                   Bytes(FAfter.Records[Slot]));
      }
      case TOp::kAppend: {
        int32_t Slot = -1;
        const bool Ok = Journal.AppendRecord(Bytes(FAfter.Records.back()), FBefore.Counter, Slot);
        if (Ok) {
          EXPECT_EQ(Slot, Case.Records);
        }
        return Ok;
      }
      case TOp::kBulkAppend:
      case TOp::kBulkAbort: {
        int64_t Start = 0;
        if (!Journal.BeginBulkAppend(FBefore.Counter, Start)) return false;
        const int Count = Case.Op == TOp::kBulkAbort ? kBulkRecords - 1 : kBulkRecords;
        for (int i = 0; i < Count; ++i) {
          const std::string& R = FAfter.Records[static_cast<size_t>(Case.Records + i)];
          EXPECT_TRUE(File->WriteAt(Start + int64_t{i} * kRecord, R.data(), kRecord));
        }
        if (Case.Op == TOp::kBulkAbort) {
          EXPECT_TRUE(Journal.AbortBulkAppend());
          return false;
        }
        uint8_t Counter[4];
        StoreLittleInt32(Counter, FAfter.Counter);
        return File->WriteAt(0, Counter, 4) && File->Sync() && Journal.FinishBulkAppend();
      }
    }
    return false;
  }

  TTable FBefore, FAfter;
};

// Recovers State as a copy of the program would on opening it, and gives the
// file it leaves; Fs keeps what recovery wrote, for a cut during recovery.
std::string Recover(TPowerCutFileSystem& Fs, const std::string& State,
                    TSaveJournal::TRecovery* Result = nullptr) {
  Fs.Place(kPath, State);
  auto File = Fs.OpenOrCreate(kPath);
  // The records keep their ID in their first 4 bytes, which recovery checks
  // an entry against as the engine's does.
  const auto Done = TSaveJournal(*File, kRecord, TSaveJournal::kPartialSlotSettle, 0).Recover();
  EXPECT_NE(Done, TSaveJournal::TRecovery::kFailed);
  if (Result) *Result = Done;
  return Fs.Bytes(kPath);
}

TEST_P(SaveJournalTest, APowerCutAtAnyInstantLeavesTheTableAsBeforeOrAfterTheSave) {
  Prepare();
  const TCase& Case = GetParam();
  TPowerCutFileSystem Fs;
  Fs.Place(kPath, FBefore.Bytes(std::string(static_cast<size_t>(Case.PartialTail), 'x')));
  EXPECT_EQ(Save(Fs), Case.Succeeds);
  const TTable& Reported = Case.Succeeds ? FAfter : FBefore;
  EXPECT_EQ(Read(Fs.Bytes(kPath)).Records, Reported.Records) << "without a cut";

  const size_t Operations = Fs.OperationCount(kPath);
  std::set<std::string> Checked;  // many cuts leave the same state
  for (size_t Cut = 0; Cut <= Operations; ++Cut) {
    const bool Complete = Fs.ForEachCutState(kPath, Cut, [&](const std::string& State) {
      if (!Checked.insert(State).second && Cut < Operations) return true;
      TPowerCutFileSystem Disk;
      TSaveJournal::TRecovery Done{};
      const std::string Recovered = Recover(Disk, State, &Done);
      const std::string Why = Fault(Recovered, FBefore, FAfter);
      EXPECT_EQ(Why, "") << "cut after operation " << Cut;
      // Once the save returned, what it reported holds.
      if (Cut == Operations) {
        EXPECT_EQ(Read(Recovered).Records, Reported.Records);
      }
      // A second cut, during recovery, is recovered from as well.
      const size_t Steps = Disk.OperationCount(kPath);
      for (size_t Again = 0; Again < Steps; ++Again) {
        Disk.ForEachCutState(kPath, Again, [&](const std::string& Second) {
          TPowerCutFileSystem Third;
          EXPECT_EQ(Fault(Recover(Third, Second), FBefore, FAfter), "")
              << "cut after operation " << Cut << ", then after recovery step " << Again;
          return !HasFailure();
        });
      }
      return !HasFailure();
    });
    ASSERT_TRUE(Complete || HasFailure()) << "too many states after operation " << Cut;
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(EverySave, SaveJournalTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TCase>& Info) {
                           std::string Name;
                           for (const char* c = Info.param.Name; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) Name += *c;
                           return Name;
                         });

// The bytes of a table of Count records, version 0, Counter = Count.
TTable TableOf(int Count) {
  TTable Table;
  for (int32_t Id = 0; Id < Count; ++Id) Table.Records.push_back(Record(Id, 0));
  Table.Counter = Count;
  return Table;
}

const uint8_t* BytesOf(const std::string& S) {
  return reinterpret_cast<const uint8_t*>(S.data());
}

// The table as a save left it in the page cache, with the entry it wrote
// before its record still in place: what a cut between the entry's flush and
// the record's leaves, or what a clear that never reached the disk leaves.
std::string WithPendingEntry(const std::string& Table, const auto& Save) {
  TPowerCutFileSystem Fs;
  Fs.Place(kPath, Table);
  auto File = Fs.OpenOrCreate(kPath);
  TSaveJournal Journal(*File, kRecord);
  Save(Journal);
  // The first flush put the entry on the disk and nothing else.
  std::string Disk;
  Fs.ForEachCutState(kPath, 2, [&](const std::string& State) {
    Disk = State;
    return false;
  });
  return Disk;
}

// Reserved bytes that no save of this program wrote, or that describe a
// record of another size, are never taken for a pending save: the table is
// left byte for byte as it is.
TEST_F(SaveJournalTest, RecoveryLeavesReservedBytesThatHoldNoEntryOfItsOwnAlone) {
  const std::string Table = TableOf(3).Bytes();
  const std::string Entry = WithPendingEntry(Table, [](TSaveJournal& J) {
                              J.WriteRecord(1, BytesOf(Record(1, 0)), BytesOf(Record(1, 1)));
                            }).substr(TSaveJournal::kEntryOffset, TSaveJournal::kEntrySize);
  auto With = [&](std::string Reserved) {
    std::string File = Table;
    File.replace(TSaveJournal::kEntryOffset, Reserved.size(), Reserved);
    return File;
  };
  std::string BadChecksum = Entry;
  BadChecksum[100] ^= 1;
  const struct {
    const char* Name;
    std::string File;
    int32_t RecordSize;
  } Cases[] = {
      {"zeros, as in a new table", Table, kRecord},
      {"another tool's bytes", With(std::string(TSaveJournal::kEntrySize, '\x5a')), kRecord},
      {"an entry whose bytes do not match its checksum", With(BadChecksum), kRecord},
      {"an entry for records of another size", With(Entry), kRecord + 1},
      {"a file shorter than a header", Table.substr(0, 700), kRecord},
  };
  for (const auto& Case : Cases) {
    TPowerCutFileSystem Fs;
    Fs.Place(kPath, Case.File);
    auto File = Fs.OpenOrCreate(kPath);
    const bool Cut = Case.File.size() < static_cast<size_t>(TSaveJournal::kHeaderSize);
    EXPECT_EQ(TSaveJournal(*File, Case.RecordSize).Recover(),
              Cut ? TSaveJournal::TRecovery::kCutShort : TSaveJournal::TRecovery::kNone)
        << Case.Name;
    EXPECT_EQ(Fs.OperationCount(kPath), 0u) << Case.Name;
  }
}

// Another program may cut the table between a save and the cut power: a
// record whose slot is gone is not put back, as that would leave a gap or
// write over whatever now follows, and the entry is cleared.
TEST_F(SaveJournalTest, RecoveryDropsAnEntryWhoseSlotAnotherProgramCutAway) {
  const TTable Before = TableOf(3);
  const struct {
    const char* Name;
    int Kept;  // whole records left by the other program
    std::function<void(TSaveJournal&)> Save;
  } Cases[] = {
      {"an edit of the last record", 2,
       [](TSaveJournal& J) { J.WriteRecord(2, BytesOf(Record(2, 0)), BytesOf(Record(2, 1))); }},
      {"a new record after the third", 2,
       [](TSaveJournal& J) {
         int32_t Slot;
         J.AppendRecord(BytesOf(Record(3, 1)), 3, Slot);
       }},
  };
  for (const auto& Case : Cases) {
    std::string Cut = WithPendingEntry(Before.Bytes(), Case.Save);
    Cut.resize(kHeader + static_cast<size_t>(Case.Kept) * kRecord);
    TPowerCutFileSystem Fs;
    const std::string Recovered = Recover(Fs, Cut);
    EXPECT_EQ(Read(Recovered).Records,
              std::vector<std::string>(Before.Records.begin(), Before.Records.begin() + Case.Kept))
        << Case.Name;
    EXPECT_EQ(Recovered.substr(TSaveJournal::kEntryOffset, TSaveJournal::kEntrySize),
              std::string(TSaveJournal::kEntrySize, '\0'))
        << Case.Name;
  }
}

// A finished save whose cleared entry never reached the disk: recovery finds
// the record already there and changes no byte of the table but the entry.
TEST_F(SaveJournalTest, RecoveryOfAStaleEntryWhoseRecordIsOnTheDiskChangesNothing) {
  TTable After = TableOf(3);
  After.Records[1] = Record(1, 1);
  std::string Stale = WithPendingEntry(TableOf(3).Bytes(), [](TSaveJournal& J) {
    J.WriteRecord(1, BytesOf(Record(1, 0)), BytesOf(Record(1, 1)));
  });
  Stale.replace(kHeader + kRecord, kRecord, Record(1, 1));
  TPowerCutFileSystem Fs;
  EXPECT_EQ(Recover(Fs, Stale), After.Bytes());
}

// Two copies save one after the other, each with its own journal: a cut
// anywhere leaves the table as it was, after the first save, or after both.
// The first save's entry, cleared without a flush, never comes back to undo
// or redo over the second.
TEST_F(SaveJournalTest, ALaterSaveNeverBringsAnEarlierSavesEntryBack) {
  const TTable Start = TableOf(3);
  TTable First = Start, Both = Start;
  First.Records[1] = Both.Records[1] = Record(1, 1);
  Both.Records[1][10] = '!';  // the second copy edits the same record again
  Both.Records.push_back(Record(3, 1));
  Both.Counter = 4;
  TTable SecondEditOnly = First;
  SecondEditOnly.Records[1] = Both.Records[1];

  TPowerCutFileSystem Fs;
  Fs.Place(kPath, Start.Bytes());
  {
    auto File = Fs.OpenOrCreate(kPath);
    TSaveJournal A(*File, kRecord);
    ASSERT_TRUE(A.WriteRecord(1, BytesOf(Start.Records[1]), BytesOf(First.Records[1])));
  }
  {
    auto File = Fs.OpenOrCreate(kPath);
    TSaveJournal B(*File, kRecord);
    ASSERT_EQ(B.Recover(), TSaveJournal::TRecovery::kNone);
    ASSERT_TRUE(B.WriteRecord(1, BytesOf(First.Records[1]), BytesOf(Both.Records[1])));
    ASSERT_EQ(B.Recover(), TSaveJournal::TRecovery::kNone);
    int32_t Slot = -1;
    ASSERT_TRUE(B.AppendRecord(BytesOf(Both.Records[3]), 3, Slot));
  }
  const std::vector<const TTable*> Allowed{&Start, &First, &SecondEditOnly, &Both};
  const size_t Operations = Fs.OperationCount(kPath);
  for (size_t Cut = 0; Cut <= Operations; ++Cut) {
    ASSERT_TRUE(Fs.ForEachCutState(kPath, Cut, [&](const std::string& State) {
      TPowerCutFileSystem Disk;
      const TSeen Seen = Read(Recover(Disk, State));
      const bool Known = std::any_of(Allowed.begin(), Allowed.end(), [&](const TTable* T) {
        return Seen.Records == T->Records && Seen.Counter >= T->Counter;
      });
      EXPECT_TRUE(Known) << "cut after operation " << Cut;
      if (Cut == Operations) {
        EXPECT_EQ(Seen.Records, Both.Records);
      }
      return Known;
    }));
  }
}

// The next number must exist: at the largest ID the format holds, a new
// record is refused and the table is left as it is, instead of wrapping to a
// negative number.
TEST_F(SaveJournalTest, ANewRecordIsRefusedWhenTheNumbersAreUsedUp) {
  TTable Table = TableOf(1);
  Table.Counter = INT32_MAX;
  TPowerCutFileSystem Fs;
  Fs.Place(kPath, Table.Bytes());
  auto File = Fs.OpenOrCreate(kPath);
  int32_t Slot = -1;
  EXPECT_FALSE(
      TSaveJournal(*File, kRecord).AppendRecord(BytesOf(Record(INT32_MAX, 1)), INT32_MAX, Slot));
  EXPECT_EQ(Fs.Bytes(kPath), Table.Bytes());
}

// Another program cutting the table to CutTo once, at a chosen moment of a
// save: the first flush, or the first write of a record's bytes.
class TCutOnce final : public TTableFile {
 public:
  enum TMoment { kFirstFlush, kRecordWrite };
  TCutOnce(TTableFile& File, TMoment At, int64_t CutTo) : FFile(File), FAt(At), FCutTo(CutTo) {}
  int64_t Size() override { return FFile.Size(); }
  int32_t ReadAt(int64_t Offset, void* Buffer, int32_t Count) override {
    return FFile.ReadAt(Offset, Buffer, Count);
  }
  bool WriteAt(int64_t Offset, const void* Buffer, int32_t Count) override {
    if (FAt == kRecordWrite && Offset >= kHeader) CutNow();
    return FFile.WriteAt(Offset, Buffer, Count);
  }
  bool Truncate(int64_t Size) override { return FFile.Truncate(Size); }
  bool Sync() override {
    if (FAt == kFirstFlush) CutNow();
    return FFile.Sync();
  }
  bool Lock() override { return true; }
  void Unlock() override {}

 private:
  void CutNow() {
    if (FCutTo >= 0) FFile.Truncate(std::exchange(FCutTo, -1));
  }
  TTableFile& FFile;
  TMoment FAt;
  int64_t FCutTo;
};

// Another program cuts the table while the entry is being flushed (a
// millisecond, or seconds on a slow disk): the record goes to the end the
// file has when it is written, never past a gap of zeroed records.
TEST_F(SaveJournalTest, ANewRecordFollowsTheEndAnotherProgramCutDuringTheFlush) {
  const TTable Before = TableOf(5);
  TPowerCutFileSystem Fs;
  Fs.Place(kPath, Before.Bytes());
  auto Real = Fs.OpenOrCreate(kPath);
  TCutOnce File(*Real, TCutOnce::kFirstFlush, kHeader + 2 * kRecord);
  int32_t Slot = -1;
  ASSERT_TRUE(TSaveJournal(File, kRecord).AppendRecord(BytesOf(Record(5, 1)), 5, Slot));
  EXPECT_EQ(Slot, 2);
  EXPECT_EQ(Read(Fs.Bytes(kPath)).Records,
            (std::vector<std::string>{Record(0, 0), Record(1, 0), Record(5, 1)}));
}

// Another program cuts the table in the moment between the last measure of
// its end and the record's write: the record first lands past a gap of
// zeros, is found there, and goes to the end the file now has, the zeros
// gone with it. A cut into the middle of a record keeps that record whole.
TEST_F(SaveJournalTest, ANewRecordWrittenRightAfterAnotherProgramCutTheFileLeavesNoGap) {
  const struct {
    const char* Name;
    int64_t CutTo;
    std::vector<std::string> Expected;
  } Cases[] = {
      {"cut to two records", kHeader + 2 * kRecord, {Record(0, 0), Record(1, 0), Record(5, 1)}},
      {"cut to no record", kHeader, {Record(5, 1)}},
      {"cut into the third record",
       kHeader + 2 * kRecord + 100,
       {Record(0, 0), Record(1, 0), Record(2, 0).substr(0, 100) + std::string(kRecord - 100, '\0'),
        Record(5, 1)}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TPowerCutFileSystem Fs;
    Fs.Place(kPath, TableOf(5).Bytes());
    auto Real = Fs.OpenOrCreate(kPath);
    TCutOnce File(*Real, TCutOnce::kRecordWrite, Case.CutTo);
    int32_t Slot = -1;
    ASSERT_TRUE(TSaveJournal(File, kRecord).AppendRecord(BytesOf(Record(5, 1)), 5, Slot));
    EXPECT_EQ(Slot, static_cast<int32_t>(Case.Expected.size()) - 1);
    EXPECT_EQ(Fs.Bytes(kPath).size(), kHeader + Case.Expected.size() * kRecord);
    EXPECT_EQ(Read(Fs.Bytes(kPath)).Records, Case.Expected);
    EXPECT_EQ(CounterOf(Fs.Bytes(kPath)), 6);
  }
}

// A record too large for the entry is saved without one, Counter first: a
// cut can tear it, but Counter is never behind the ID it carries.
TEST_F(SaveJournalTest, ARecordTooLargeForTheEntryStillNeverPutsCounterBehindItsId) {
  constexpr int32_t kLarge = TSaveJournal::kMaxProtectedRecord + 1;
  std::string Table(kHeader, '\0');
  StoreLittleInt32(reinterpret_cast<uint8_t*>(Table.data()), 2);
  Table += Record(0, 0, kLarge) + Record(1, 0, kLarge);
  TPowerCutFileSystem Fs;
  Fs.Place(kPath, Table);
  auto File = Fs.OpenOrCreate(kPath);
  int32_t Slot = -1;
  ASSERT_TRUE(TSaveJournal(*File, kLarge).AppendRecord(BytesOf(Record(2, 1, kLarge)), 2, Slot));
  for (size_t Cut = 0; Cut <= Fs.OperationCount(kPath); ++Cut) {
    ASSERT_TRUE(Fs.ForEachCutState(kPath, Cut, [&](const std::string& State) {
      const TSeen Seen = Read(State, kLarge);
      EXPECT_TRUE(Seen.Records.size() < 3 || LoadLittleInt32(BytesOf(Seen.Records[2])) == 0 ||
                  Seen.Counter == 3)
          << "cut after operation " << Cut;
      return !HasFailure();
    }));
  }
}

}  // namespace
