// The engine's own saves under power cuts: each save is recorded write by
// write, and after every write, truncate and flush each disk state a cut
// could leave is opened again by a fresh engine, which recovers it. Every
// record must then be as before its save or as the save left it, never a
// mix, and Counter never behind an ID.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/EngineFixture.h"
#include "support/TPowerCutFileSystem.h"

namespace {

const std::string kPath = "MyInfo.dat";

std::vector<std::string> WholeSlots(const std::string& File) {
  std::vector<std::string> Slots;
  for (size_t At = kNameHeaderSize; At + kNameRecordSize <= File.size(); At += kNameRecordSize)
    Slots.push_back(File.substr(At, kNameRecordSize));
  return Slots;
}

// Empty when File holds Before's records or After's, whole, and a Counter
// ahead of every ID the save wrote (a table may start with a Counter that
// lags its IDs).
std::string Fault(const std::string& File, const std::string& Before, const std::string& After) {
  if (File.size() < static_cast<size_t>(kNameHeaderSize)) return "header cut short";
  const std::vector<std::string> Seen = WholeSlots(File);
  if (Seen != WholeSlots(Before) && Seen != WholeSlots(After))
    return "records are neither as before nor as after the save";
  const int32_t Counter = LittleEndian32(reinterpret_cast<const uint8_t*>(File.data()));
  const std::vector<std::string> Old = WholeSlots(Before);
  for (const std::string& Slot : Seen)
    if (std::find(Old.begin(), Old.end(), Slot) == Old.end() &&
        LittleEndian32(reinterpret_cast<const uint8_t*>(Slot.data())) >= Counter)
      return "Counter " + std::to_string(Counter) + " behind an ID";
  return {};
}

// A fresh engine opens State, as a copy of the program does after the power
// comes back; the file it leaves.
std::string Reopened(const std::string& State) {
  TPowerCutFileSystem Disk;
  Disk.Place(kPath, State);
  TTableEngine Engine(Disk, std::chrono::milliseconds(0));
  EXPECT_EQ(Engine.Open(kPath, NameShape), TTableError::None);
  return Disk.Bytes(kPath);
}

class SavePowerCutTest : public TEngineTest {};

TEST_F(SavePowerCutTest, ACutAtAnyInstantOfASaveLeavesEachRecordAsBeforeOrAfterIt) {
  const std::vector<TNameRecord> Start = {
      {0, "Able", "Ann"}, {1, "Baker", "Bob"}, {2, "Cole", "Cid"}, {3, "Dunn", "Dee"}};
  const struct {
    const char* Name;
    int32_t Counter;
    bool New;
    int32_t Slot;                    // the record read and edited
    std::vector<TNameRecord> Moved;  // the table another program wrote before the save
  } Cases[] = {
      // Slot 1's LastName crosses a sector boundary: two sectors change.
      {"an edit across a sector boundary", 4, false, 1, {}},
      {"an edit within a sector", 4, false, 0, {}},
      {"a new record", 4, true, 0, {}},
      {"a new record behind a Counter that lags", 2, true, 0, {}},
      {"an edit of a record another program moved",
       4,
       false,
       2,
       {{0, "Able", "Ann"}, {2, "Cole", "Cid"}, {3, "Dunn", "Dee"}}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TPowerCutFileSystem Fs;
    Fs.Place(kPath, NameTableBytes(Start, Case.Counter));
    TTableEngine Engine(Fs, std::chrono::milliseconds(0));
    ASSERT_EQ(Engine.Open(kPath, NameShape), TTableError::None);
    std::vector<uint8_t> Record(kNameRecordSize, 0);
    if (!Case.New) Read(Engine, Case.Slot, Record);
    if (!Case.Moved.empty()) Fs.Place(kPath, NameTableBytes(Case.Moved, Case.Counter));
    SetLastName(Record, "Written in full across its field, all eighty of its characters");
    const std::string Before = Fs.Bytes(kPath);
    const size_t Start0 = Fs.OperationCount(kPath);
    int32_t Moved = -1;
    bool Switched = false;
    ASSERT_EQ(Engine.Save(Record.data(), Case.New, Case.Slot, Moved, Switched), TTableError::None);
    const std::string After = Fs.Bytes(kPath);
    ASSERT_NE(After, Before);
    std::set<std::string> Checked;
    for (size_t Cut = Start0; Cut <= Fs.OperationCount(kPath); ++Cut) {
      const bool Complete = Fs.ForEachCutState(kPath, Cut, [&](const std::string& State) {
        if (!Checked.insert(State).second) return true;
        EXPECT_EQ(Fault(Reopened(State), Before, After), "") << "cut after operation " << Cut;
        return !HasFailure();
      });
      ASSERT_TRUE(Complete || HasFailure()) << "too many states after operation " << Cut;
      if (HasFailure()) return;
    }
    // Once the save returned, it holds.
    EXPECT_EQ(WholeSlots(Reopened(After)), WholeSlots(After));
  }
}

}  // namespace
