// The engine's reads by ID: the next ID a new record takes, and the slot
// that holds a given record wherever another program moved it. Both read
// many records at a time; on a large table the IDs are read ahead, on a
// thread of their own from the open on, so that no new record waits for it.
#include <algorithm>
#include <chrono>
#include <climits>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "engine/SlotScan.h"
#include "engine/TableEngine.h"
#include "os/LittleEndian.h"

TTableError TTableEngine::ForEachSlot(int32_t From, int32_t To,
                                      const std::function<bool(int32_t, const uint8_t*)>& Visit) {
  switch (ForEachSlotOf(*FFile, RecordSize(), From, To, Visit)) {
    case TSlotScan::kReadFailed:
      return CauseOf(*FFile, false);
    case TSlotScan::kCutShort:
      // The slots were measured under the lock: a read that stops short of
      // them met a program that cuts the file without it.
      return TTableError::WrittenUnlocked;
    default:
      return TTableError::None;
  }
}

// A new record takes Counter, or, where a record already holds that number
// (the ID cells are editable, and another tool or an older backup may have
// left Counter behind), the first number above it that no record holds. On a
// table whose IDs all lie below Counter that is Counter itself; no ID is ever
// handed out twice, and a single high ID does not use up the numbers after
// Counter. A negative Counter counts as 0. IDs end below the largest 32-bit
// number, as Counter must still hold the next one.
// The IDs are learned once (ahead, on a large table) and then only the slots
// appended since are read; a file now shorter than what was learned, or a
// Counter below what was learned for, is learned again.
TTableError TTableEngine::NextIds(int32_t Counter, int32_t SlotsNow, int32_t Count,
                                  int32_t& FirstId) {
  const int32_t Run = std::max(Count, 1);
  const int32_t IdAt = FCodec.IdOffset();
  if (IdAt < 0) {
    if (Counter >= INT32_MAX) return TTableError::IdsUsedUp;
    if (int64_t{Counter} + Count > INT32_MAX) return TTableError::TableFull;
    FirstId = Counter;
    return TTableError::None;
  }
  const int32_t From = std::max(Counter, 0);
  // A read ahead still running here began on a file this save switched
  // away from: it is stopped, and the IDs are read now.
  if (FLearning.joinable()) StopLearningIds();
  if (!FIds.Known || From < FIds.Floor || SlotsNow < FIds.KnownTo) {
    ForgetIds();
    FIds.Known = true;
    FIds.Floor = From;
  }
  if (FIds.KnownTo < SlotsNow) {
    std::vector<int32_t> Found;
    if (const TTableError Error = CollectIds(FIds.KnownTo, SlotsNow, FIds.Floor, Found, nullptr);
        Error != TTableError::None) {
      ForgetIds();
      return Error;
    }
    FIds.Ids.insert(FIds.Ids.end(), Found.begin(), Found.end());
    std::sort(FIds.Ids.begin(), FIds.Ids.end());
    FIds.Ids.erase(std::unique(FIds.Ids.begin(), FIds.Ids.end()), FIds.Ids.end());
    FIds.KnownTo = SlotsNow;
  }
  // The first place from From on where Run numbers in a row are free.
  int64_t Start = From;
  for (auto Held = std::lower_bound(FIds.Ids.begin(), FIds.Ids.end(), From);
       Held != FIds.Ids.end() && *Held < Start + Run; ++Held)
    Start = int64_t{*Held} + 1;
  if (Start >= INT32_MAX) return TTableError::IdsUsedUp;
  if (Start + Run > INT32_MAX) return TTableError::TableFull;
  FirstId = static_cast<int32_t>(Start);
  return TTableError::None;
}

// Counter now stands past the new records: no ID below it matters any more.
void TTableEngine::IdsTaken(int32_t FirstId, int32_t Count, int32_t FirstSlot) {
  if (!FIds.Known) return;
  const int32_t Past = static_cast<int32_t>(std::min<int64_t>(int64_t{FirstId} + Count, INT32_MAX));
  if (Past > FIds.Floor) {
    FIds.Ids.erase(FIds.Ids.begin(), std::lower_bound(FIds.Ids.begin(), FIds.Ids.end(), Past));
    FIds.Floor = Past;
  }
  if (FIds.KnownTo >= FirstSlot) FIds.KnownTo = FirstSlot + Count;
}

void TTableEngine::NoteId(const uint8_t* Record) {
  const int32_t IdAt = FCodec.IdOffset();
  if (IdAt < 0) return;
  NoteIdValue(LoadLittleInt32(Record + IdAt));
}

void TTableEngine::NoteIdValue(int32_t Id) {
  if (FLearning.joinable()) {
    FNotedWhileLearning.push_back(Id);
    return;
  }
  if (!FIds.Known || Id < FIds.Floor) return;
  const auto At = std::lower_bound(FIds.Ids.begin(), FIds.Ids.end(), Id);
  if (At == FIds.Ids.end() || *At != Id) FIds.Ids.insert(At, Id);
}

TTableError TTableEngine::CollectIds(int32_t From, int32_t To, int32_t Floor,
                                     std::vector<int32_t>& Into, const std::atomic<bool>* Stop) {
  const int32_t IdAt = FCodec.IdOffset();
  bool Stopped = false;
  const TTableError Error = ForEachSlot(From, To, [&](int32_t Slot, const uint8_t* Record) {
    // Looked at once per read of many slots, so that a stop waits little.
    if (Stop && Slot % kSlotsPerRead == 0 && Stop->load(std::memory_order_relaxed)) {
      Stopped = true;
      return false;
    }
    const int32_t Id = LoadLittleInt32(Record + IdAt);
    if (Id >= Floor) Into.push_back(Id);
    return true;
  });
  return Stopped ? TTableError::IoError : Error;
}

// Reads the IDs of the whole table on a thread of its own, without the
// lock: the slots it counts now are whole, and whatever another copy
// appends later is read under the lock at the next new record. Counter is
// read first, so that a later Counter is at least the floor learned for.
void TTableEngine::StartLearningIds() {
  const int64_t Size = FFile ? FFile->Size() : -1;
  if (Size < 0 || FCodec.IdOffset() < 0) return;
  const int32_t Slots = SlotCount(Size, RecordSize());
  if (Slots < FLearnIdsAheadFrom) return;
  FStopLearning = false;
  FNotedWhileLearning.clear();
  FLearned = TKnownIds{};
  FLearnError = TTableError::None;
  try {
    FLearning = std::thread([this, Slots] {
      uint8_t Header[4];
      const int32_t Got = FFile->ReadAt(0, Header, 4);
      if (Got != 4) {
        FLearnError = TTableError::IoError;
        return;
      }
      TKnownIds Learned;
      Learned.Floor = std::max(LoadLittleInt32(Header), 0);
      FLearnError = CollectIds(0, Slots, Learned.Floor, Learned.Ids, &FStopLearning);
      std::sort(Learned.Ids.begin(), Learned.Ids.end());
      Learned.Ids.erase(std::unique(Learned.Ids.begin(), Learned.Ids.end()), Learned.Ids.end());
      Learned.KnownTo = Slots;
      Learned.Known = true;
      FLearned = std::move(Learned);
    });
  } catch (const std::system_error&) {
    // No thread to be had: the IDs are read at the first new record.
  }
}

// Waits for the read ahead and takes over what it learned, with the edits
// this copy saved meanwhile. The window stays painted while it waits.
void TTableEngine::AwaitLearnedIds() {
  if (!FLearning.joinable()) return;
  const auto Join = [this] {
    FLearning.join();
    return true;
  };
  if (FAwaitLock)
    FAwaitLock(Join);
  else
    Join();
  if (FLearnError == TTableError::None && FLearned.Known) {
    FIds = std::move(FLearned);
    std::vector<int32_t> Noted = std::move(FNotedWhileLearning);
    FNotedWhileLearning.clear();
    // The read ahead is over: each ID noted meanwhile goes in as any other.
    for (const int32_t Id : Noted) NoteIdValue(Id);
  }
  FLearned = TKnownIds{};
  FNotedWhileLearning.clear();
}

void TTableEngine::StopLearningIds() {
  if (!FLearning.joinable()) return;
  FStopLearning = true;
  FLearning.join();
  FLearned = TKnownIds{};
  FNotedWhileLearning.clear();
}

int32_t TTableEngine::FindRecord(const uint8_t* Original, TTableError& Error) {
  bool Failed = false;
  const int32_t Count = RecordCount(Failed);
  if (Failed) {
    Error = CauseOf(*FFile, false);
    return -1;
  }
  int32_t Found = -1;
  Error = ForEachSlot(0, Count, [&](int32_t Slot, const uint8_t* Record) {
    if (!FCodec.SameRecord(Original, Record)) return true;
    Found = Slot;
    return false;
  });
  return Error == TTableError::None ? Found : -1;
}

// No copy of the program writes the file under another's lock, but a program
// that takes none may be copying a table over it in place (cp): a record it
// has not reached yet is not gone. The file is looked at again until it keeps
// still for a moment, within the lock's wait; a record it then does not hold
// is gone.
int32_t TTableEngine::FindRecordOnceStill(const uint8_t* Original, TTableError& Error) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point Until = Clock::now() + FLockWait;
  for (;;) {
    const int64_t Before = FFile->Size();
    const int32_t Found = FindRecord(Original, Error);
    if (Found >= 0 || Error != TTableError::None) return Found;
    std::this_thread::sleep_for(FPartialSlotSettle);
    const int64_t After = FFile->Size();
    if (Before < 0 || After < 0) {
      Error = CauseOf(*FFile, false);
      return -1;
    }
    if (After == Before) return -1;
    if (Clock::now() >= Until) {
      Error = TTableError::WrittenUnlocked;
      return -1;
    }
  }
}
