// The sort index, which turns cursor positions into record slots while the
// table is shown sorted on a field. Entry i stands for position i; its key is
// a short prefix of the sort field (SortKey.h), so records agreeing in it keep
// their former order.
//
// The index must stay cheap at every table size the format allows (about 4.6
// million records): it holds 12 bytes per record and nothing else for long,
// it is built in one sequential pass over the file, and it is sorted in place.
// While it is built, the keys take 8 bytes per record and the file is read
// into the room above them, so the build needs no buffer of its own; a large
// table is read by several threads, each into a part of that room of its own.
// A sort gives exactly the order of a stable sort of the keys; how that is
// reached depends on what the index's order is known to be:
//  - fresh from the file, the keys are packed with their slots into words
//    and sorted on several threads (SortPackedKeys); when the codes are too
//    wide for that, the sort from slot order below takes over;
//  - in slot order, a sort by (key, slot) is the stable order, and every
//    (key, slot) pair is distinct, so an in-place MSD radix sort over those
//    twelve bytes gives it without any buffer;
//  - in key order but for the few entries whose keys changed since the last
//    sort, those few are taken out, sorted and merged back in, ties going by
//    where the entries stood before;
//  - in no known order, the entries' positions stand in for their slots
//    during a radix sort (a side array of 4 bytes per record keeps the slots).
// Builds and whole sorts of a large index run on other threads while the
// caller's TWorkProgress shows that the work goes on (RunLongWork).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/IndexSort.h"
#include "engine/LongWork.h"
#include "engine/SortKey.h"
#include "os/TTableFile.h"

// From this many records on, building or wholly sorting the index shows that
// it is working: a moment's work with the file in memory, far more without.
constexpr int32_t kLongWorkRecords = 250000;
// A large index is built and sorted on several threads, each given at least
// this many records: fewer do not repay starting a thread, the less so on a
// busy machine.
constexpr int32_t kFewestRecordsPerThread = 262144;

// Where the index's keys come from: the file, the records it holds now (asked
// only when the index is built), their size, and the sort field's key.
struct TIndexSource {
  TTableFile* File = nullptr;
  std::function<int32_t()> RecordCount;
  int32_t RecordSize = 0;
  TKeySource Key;
};

class TSortIndex {
 public:
  // The slot shown at Position: the entry's, or Position itself outside the
  // index.
  int32_t RecordSlot(int32_t Position) const {
    if (Position < 0 || Position >= FSize) return Position;
    return FEntries[Position].RecNo;
  }
  const TIndexEntry* Entries() const { return FEntries.get(); }
  int32_t Size() const { return FSize; }
  // Whether the index holds one entry per slot of the file as last built.
  bool Valid() const { return FValid; }
  // The file changed in a way the index cannot follow: the next sort builds
  // it again from the file.
  void Invalidate() { FValid = false; }

  // Builds the index from the file in slot order, when it is not valid; then
  // sorts it by key when Sort is set. False when a read failed on the way (the
  // slots not read get zero keys).
  bool Build(const TIndexSource& Source, bool Sort);
  // Puts the index in key order: built from the file when it is not valid,
  // else sorted in place from the order it is known to be in.
  bool Sort(const TIndexSource& Source);
  // The key of the record at Position changed to Record's: the entry takes the
  // new key, and the next sort moves it.
  void RefreshKey(int32_t Position, const uint8_t* Record, const TKeySource& Key);

  // Following the table through a change of its slots without a sort: the
  // index holds one entry per slot of the table as it stood before (of
  // CountBefore records), else it is invalidated and the next sort builds it
  // anew. Each is one pass over the entries.
  // The records in Slots (ascending, distinct) left the table and every
  // later record moved down one slot per record removed before it: their
  // entries go, the others keep their order and follow their records.
  void RemoveSlots(const std::vector<int32_t>& Slots, int32_t CountBefore);
  // Record came into Slot, the records from there on moving one slot up: its
  // entry goes where its key belongs, among equal keys where its slot does,
  // so that a record taken out and put back returns to its place. In no
  // known order it goes to the end, for the next sort to place.
  void InsertSlot(int32_t Slot, const uint8_t* Record, int32_t CountBefore);
  // Records appended in the slots from CountBefore on, with these keys
  // (SortableKey's, in slot order): their entries go at the end, and the
  // next sort merges them in (a few) or sorts the whole index (many).
  void AppendSlots(const std::vector<uint64_t>& Keys, int32_t CountBefore);
  // The key of Record for the field the index was last built or sorted on;
  // for AppendSlots.
  uint64_t KeyOf(const uint8_t* Record) const { return SortableKey(Record, FKey); }

  // Building or wholly sorting an index of FromRecords entries or more shows
  // its progress through Progress (not owned; null shows nothing).
  void SetWorkProgress(TWorkProgress* Progress, int32_t FromRecords) {
    FProgress = Progress;
    FLongWorkRecords = FromRecords;
  }
  // Tests lower this to take the threaded paths with small tables.
  void SetFewestRecordsPerThread(int32_t Records) {
    FFewestPerThread = static_cast<size_t>(std::max(Records, 1));
  }

 private:
  struct TKeysRead;
  void Prepare(int32_t Count);
  void ReadKeys(TTableFile& File, const TKeySource& Source, int64_t FirstSlotOffset,
                size_t RecordSize, TKeysRead& Read, std::atomic<int64_t>& Done);
  bool BuildAndSort(const TIndexSource& Source, bool Sort);
  void RunWork(int64_t Steps, const std::function<void(std::atomic<int64_t>& Done)>& Work);
  bool Follows(int32_t CountBefore);
  void MakeRoom(int32_t Count);
  void NoteMoved(int32_t Position);

  std::unique_ptr<TIndexEntry[]> FEntries;
  int32_t FSize = 0;
  // Entries FEntries has room for: a record put back after a delete finds
  // the room its entry left.
  int32_t FCapacity = 0;
  // The sort field's key as of the last build or sort.
  TKeySource FKey;
  bool FValid = false;
  // What the index's order is known to be between sorts: slot order right
  // after a build; key order after a sort, but for the positions in FKeysMoved
  // whose keys RefreshKey changed since; or nothing, once too many changed to
  // list them.
  enum class TOrder : uint8_t { Slots, Keys, Unknown };
  TOrder FOrder = TOrder::Slots;
  std::vector<int32_t> FKeysMoved;

  TWorkProgress* FProgress = nullptr;
  int32_t FLongWorkRecords = kLongWorkRecords;
  size_t FFewestPerThread = kFewestRecordsPerThread;
};
