#include "engine/SortIndex.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "engine/FieldCodec.h"
#include "engine/PackedSort.h"
#include "engine/RunOnThreads.h"
#include "engine/TableFormat.h"
#include "os/MemoryAdvice.h"

namespace {

// Bytes read per file access while the index is built: enough to make the
// calls' own cost small, few enough to stay in the processor's cache between
// the read and the keys taken from it.
constexpr size_t kBuildChunkBytes = 256 << 10;
// Below this many records per read, a table too small to lend the index's
// last third gets a buffer of its own.
constexpr size_t kFewestChunkRecords = 16;
// Reads on several threads, each into a part of the index's last third of its
// own, take at most kBuildChunkBytes and at least this many records per read.
constexpr size_t kFewestParallelChunkRecords = 16;

// Positions ascending, each once.
void SortDistinct(std::vector<int32_t>& Positions) {
  std::sort(Positions.begin(), Positions.end());
  Positions.erase(std::unique(Positions.begin(), Positions.end()), Positions.end());
}

}  // namespace

void TSortIndex::RefreshKey(int32_t Position, const uint8_t* Record, const TKeySource& Key) {
  if (Position < 0 || Position >= FSize) return;
  TIndexEntry& Entry = FEntries[Position];
  uint8_t Old[8];
  std::memcpy(Old, Entry.Key, sizeof Old);
  StoreKey(SortableKey(Record, Key), Key.Kind, Entry.Key);
  // An entry whose key did not change is still in its place.
  if (!FValid || FOrder != TOrder::Keys || std::memcmp(Old, Entry.Key, sizeof Old) == 0) return;
  NoteMoved(Position);
}

// The entry at Position may stand out of key order: the next sort takes it
// out and merges it back in.
void TSortIndex::NoteMoved(int32_t Position) {
  FKeysMoved.push_back(Position);
  // The list stays small beside the index; should edits ever outgrow it, the
  // next sort starts from scratch.
  const size_t Most = static_cast<size_t>(FSize) / 8 + 16;
  if (FKeysMoved.size() > Most) {
    SortDistinct(FKeysMoved);
    if (FKeysMoved.size() > Most) {
      FOrder = TOrder::Unknown;
      std::vector<int32_t>().swap(FKeysMoved);
    }
  }
}

bool TSortIndex::Follows(int32_t CountBefore) {
  if (!FValid) return false;
  if (FSize == CountBefore && FEntries) return true;
  Invalidate();
  return false;
}

// Room for Count entries, with some to spare so that a few records appended
// one after another do not copy the index each time.
void TSortIndex::MakeRoom(int32_t Count) {
  if (Count <= FCapacity) return;
  const int32_t Capacity = Count + Count / 64 + 16;
  auto Entries = std::make_unique_for_overwrite<TIndexEntry[]>(static_cast<size_t>(Capacity));
  std::copy(FEntries.get(), FEntries.get() + FSize, Entries.get());
  FEntries = std::move(Entries);
  FCapacity = Capacity;
}

void TSortIndex::RemoveSlots(const std::vector<int32_t>& Slots, int32_t CountBefore) {
  if (!Follows(CountBefore) || Slots.empty()) return;
  SortDistinct(FKeysMoved);
  size_t MovedAt = 0;
  size_t MovedKept = 0;
  TIndexEntry* Entries = FEntries.get();
  int32_t Kept = 0;
  for (int32_t Position = 0; Position < FSize; ++Position) {
    const int32_t RecNo = Entries[Position].RecNo;
    // How many of the records removed stood before this one, and whether it
    // is one of them.
    const auto Before = std::lower_bound(Slots.begin(), Slots.end(), RecNo);
    const bool Gone = Before != Slots.end() && *Before == RecNo;
    const bool Moved = MovedAt < FKeysMoved.size() && FKeysMoved[MovedAt] == Position;
    MovedAt += Moved;
    if (Gone) continue;
    if (Moved) FKeysMoved[MovedKept++] = Kept;
    Entries[Kept] = Entries[Position];
    Entries[Kept].RecNo = RecNo - static_cast<int32_t>(Before - Slots.begin());
    ++Kept;
  }
  FKeysMoved.resize(MovedKept);
  FSize = Kept;
}

namespace {

// An entry's key in memcmp order, as the sorts compare it.
uint64_t SortableOf(const TIndexEntry& Entry, uint8_t Kind) {
  TIndexEntry Copy = Entry;
  KeysToSortable(&Copy, &Copy + 1, Kind);
  return KeyNumber(Copy.Key);
}

}  // namespace

void TSortIndex::InsertSlot(int32_t Slot, const uint8_t* Record, int32_t CountBefore) {
  if (!Follows(CountBefore)) return;
  if (Slot < 0 || Slot > FSize) return Invalidate();
  MakeRoom(FSize + 1);
  TIndexEntry* Entries = FEntries.get();
  for (int32_t Position = 0; Position < FSize; ++Position)
    if (Entries[Position].RecNo >= Slot) ++Entries[Position].RecNo;
  TIndexEntry Entry{Slot, {}};
  const uint64_t Key = SortableKey(Record, FKey);
  StoreKey(Key, FKey.Kind, Entry.Key);
  // Where (key, slot) belongs: the order of a sort from slot order, which
  // puts a record taken out and put back where it stood. With entries out of
  // order (keys changed since the last sort) the search still lands among
  // the entries of equal key or next to where they would be, and the next
  // sort puts it right.
  int32_t At = FSize;
  if (FOrder != TOrder::Unknown) {
    const auto Below = [&](const TIndexEntry& Other, int) {
      const uint64_t OtherKey = SortableOf(Other, FKey.Kind);
      if (OtherKey != Key) return OtherKey < Key;
      return static_cast<uint32_t>(Other.RecNo) < static_cast<uint32_t>(Slot);
    };
    At = static_cast<int32_t>(std::lower_bound(Entries, Entries + FSize, 0, Below) - Entries);
  }
  std::copy_backward(Entries + At, Entries + FSize, Entries + FSize + 1);
  Entries[At] = Entry;
  ++FSize;
  for (int32_t& Moved : FKeysMoved)
    if (Moved >= At) ++Moved;
  if (FOrder == TOrder::Keys && !FKeysMoved.empty()) NoteMoved(At);
}

void TSortIndex::AppendSlots(const std::vector<uint64_t>& Keys, int32_t CountBefore) {
  if (!Follows(CountBefore) || Keys.empty()) return;
  const auto Count = static_cast<int32_t>(Keys.size());
  MakeRoom(FSize + Count);
  const int32_t First = FSize;
  FSize += Count;
  for (int32_t i = 0; i < Count; ++i) {
    TIndexEntry& Entry = FEntries[First + i];
    Entry.RecNo = First + i;
    StoreKey(Keys[static_cast<size_t>(i)], FKey.Kind, Entry.Key);
  }
  // In slot order they stand where they belong already; in key order the
  // next sort merges them in, or sorts the whole once there are too many.
  for (int32_t i = 0; i < Count && FOrder == TOrder::Keys; ++i) NoteMoved(First + i);
}

// Keys fresh from the file, in the first 8 bytes per entry of the index, and
// what was seen of them.
struct TSortIndex::TKeysRead {
  TKeyBits Bits;
  TKeyBytesSeen Seen;
  bool Ascending = true;
  bool Failed = false;
};

namespace {

// What one reader found in its share of the slots.
struct TShareRead {
  TKeyBits Bits;
  TKeyBytesSeen Seen;
  bool Ascending = true;
  uint64_t FirstKey = 0;
  uint64_t LastKey = 0;
};

// Where a share's records go while their keys are taken: Place(First, Left)
// gives a buffer and how many of the Left records from slot First fit in it.
struct TChunk {
  uint8_t* Bytes;
  size_t Records;
};

// Reads the records of slots [First, Last) of File, many per read, and stores
// each one's sortable key at Keys + 8 slot. After a failed read, here or in
// another share (Failed), the rest get zero keys, as do slots the file no
// longer holds. Done counts the records dealt with.
template <class TPlace>
void ReadShare(TTableFile& File, int64_t FirstSlotOffset, size_t RecordSize,
               const TKeySource& Source, uint8_t* Keys, size_t First, size_t Last,
               const TPlace& Place, TShareRead& Out, std::atomic<bool>& Failed,
               std::atomic<int64_t>& Done) {
  bool Ascending = true;
  uint64_t Previous = 0;
  TKeyBits Bits;
  for (size_t At = First; At < Last;) {
    const TChunk Chunk = Place(At, Last - At);
    const auto Want = static_cast<int32_t>(Chunk.Records * RecordSize);
    int32_t Got = -1;
    if (!Failed.load(std::memory_order_relaxed))
      Got = File.ReadAt(FirstSlotOffset + static_cast<int64_t>(At * RecordSize), Chunk.Bytes, Want);
    if (Got < 0) {
      Failed = true;
      Got = 0;
    }
    if (Got < Want) std::memset(Chunk.Bytes + Got, 0, static_cast<size_t>(Want - Got));
    const uint8_t* Record = Chunk.Bytes;
    uint8_t* Out8 = Keys + 8 * At;
    for (size_t k = 0; k < Chunk.Records; ++k, Record += RecordSize, Out8 += 8) {
      const uint64_t Key = SortableKey(Record, Source);
      std::memcpy(Out8, &Key, sizeof Key);
      Ascending &= Previous <= Key;
      Previous = Key;
      Bits.Add(Key);
      Out.Seen.Add(Key);
    }
    At += Chunk.Records;
    Done.fetch_add(static_cast<int64_t>(Chunk.Records), std::memory_order_relaxed);
  }
  // The caller compares the share's first key with the key before it.
  std::memcpy(&Out.FirstKey, Keys + 8 * First, sizeof Out.FirstKey);
  Out.LastKey = Previous;
  Out.Ascending = Ascending;
  Out.Bits = Bits;
}

// The threads that read a table of N records and sort it: as many as the
// machine has, up to a few, beyond which reading from memory gains nothing,
// and one for a table too small to repay starting them.
unsigned WorkThreads(size_t N, size_t FewestPerThread) {
  const unsigned Most = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  return static_cast<unsigned>(
      std::clamp<size_t>(N / std::max<size_t>(FewestPerThread, 1), 1, Most));
}

}  // namespace

// Makes the index one entry per slot the file holds now, also when it shrank
// since the last build: an entry past the end would show a record that is
// not there. Its contents are left to ReadKeys.
void TSortIndex::Prepare(int32_t Count) {
  // Room kept from a record taken out is used again; more than a little to
  // spare is given back.
  if (!FEntries || Count > FCapacity || FCapacity - Count > Count / 64 + 64) {
    FEntries.reset();
    FEntries = std::make_unique_for_overwrite<TIndexEntry[]>(static_cast<size_t>(Count));
    FCapacity = Count;
    const size_t Bytes = static_cast<size_t>(Count) * sizeof(TIndexEntry);
    PreferLargePages(FEntries.get(), Bytes);
    Prefault(FEntries.get(), Bytes);
  }
  FSize = Count;
  FOrder = TOrder::Slots;
  FValid = true;
  std::vector<int32_t>().swap(FKeysMoved);
}

// Reads every slot's key into the first 8 bytes per entry of the index, in
// slot order, in SortableKey's form; Source and the slots' place in the file
// are worked out by the caller, as this may run on another thread.
void TSortIndex::ReadKeys(TTableFile& File, const TKeySource& Source, int64_t FirstSlotOffset,
                          size_t RecordSize, TKeysRead& Read, std::atomic<int64_t>& Done) {
  const auto N = static_cast<size_t>(FSize);
  if (N == 0) return;
  static_assert(sizeof(TIndexEntry) == 12);
  auto* Storage = reinterpret_cast<uint8_t*>(FEntries.get());
  const size_t Total = sizeof(TIndexEntry) * N;
  std::atomic<bool> Failed{false};

  // With room for enough records per read in the index's last third, each
  // thread reads its share of the slots into a part of that third of its own.
  const unsigned Threads = WorkThreads(N, FFewestPerThread);
  const size_t RoomPerThread = (Total - 8 * N) / Threads;
  if (Threads > 1 && RoomPerThread / RecordSize >= kFewestParallelChunkRecords) {
    const size_t PerChunk = std::min(RoomPerThread, kBuildChunkBytes) / RecordSize;
    std::vector<TShareRead> Shares(Threads);
    RunOnThreads(Threads, [&](unsigned t) {
      uint8_t* Room = Storage + 8 * N + t * RoomPerThread;
      auto Place = [&](size_t, size_t Left) { return TChunk{Room, std::min(Left, PerChunk)}; };
      ReadShare(File, FirstSlotOffset, RecordSize, Source, Storage, N * t / Threads,
                N * (t + 1) / Threads, Place, Shares[t], Failed, Done);
    });
    for (unsigned t = 0; t < Threads; ++t) {
      const TShareRead& Share = Shares[t];
      Read.Bits.Add(Share.Bits.Any);
      Read.Bits.Add(Share.Bits.All);
      Read.Seen.Merge(Share.Seen);
      Read.Ascending &= Share.Ascending && (t == 0 || Shares[t - 1].LastKey <= Share.FirstKey);
    }
    Read.Failed = Failed;
    return;
  }

  // One thread: the keys take the first 8 bytes per entry as they come, and
  // the room above the keys made so far is the read buffer, so the first
  // reads can take far more than the last third, which is all that is left
  // for the last ones. A table too small to make that worth a read gets a
  // buffer of its own.
  const size_t MostPerChunk = kBuildChunkBytes / RecordSize;
  std::unique_ptr<uint8_t[]> OwnChunk;
  if (4 * N / RecordSize < kFewestChunkRecords)
    OwnChunk =
        std::make_unique_for_overwrite<uint8_t[]>(std::min(N, kFewestChunkRecords) * RecordSize);
  auto Place = [&](size_t First, size_t Left) {
    if (OwnChunk) return TChunk{OwnChunk.get(), std::min(Left, kFewestChunkRecords)};
    // The chunk lies above its own keys: 8 (First + InChunk) bytes of keys
    // and InChunk records fit in the index.
    const size_t InChunk = std::min({Left, MostPerChunk, (Total - 8 * First) / (RecordSize + 8)});
    return TChunk{Storage + Total - InChunk * RecordSize, InChunk};
  };
  TShareRead Share;
  ReadShare(File, FirstSlotOffset, RecordSize, Source, Storage, 0, N, Place, Share, Failed, Done);
  Read.Bits = Share.Bits;
  Read.Seen = Share.Seen;
  Read.Ascending = Share.Ascending;
  Read.Failed = Failed;
}

void TSortIndex::RunWork(int64_t Steps,
                         const std::function<void(std::atomic<int64_t>& Done)>& Work) {
  RunLongWork(FSize >= FLongWorkRecords ? FProgress : nullptr, Steps, Work);
}

// Builds the index from the file and sorts it. The keys come in sortable form,
// and what the build saw of them spares the sort what it need not do.
bool TSortIndex::BuildAndSort(const TIndexSource& Source, bool Sort) {
  FKey = Source.Key;
  Prepare(Source.RecordCount());
  const uint8_t Kind = Source.Key.Kind;
  const bool Sortable = Sort && OrdersRecords(Kind);
  const int64_t FirstSlotOffset = SlotOffset(0, Source.RecordSize);
  const auto RecordSize = static_cast<size_t>(Source.RecordSize);
  TKeysRead Read;
  RunWork(FSize, [&](std::atomic<int64_t>& Done) {
    ReadKeys(*Source.File, Source.Key, FirstSlotOffset, RecordSize, Read, Done);
    TIndexEntry* Begin = FEntries.get();
    const auto N = static_cast<size_t>(FSize);
    const unsigned Threads = WorkThreads(N, FFewestPerThread);
    if (!Sortable || Read.Ascending || !SortPackedKeys(Begin, N, Read.Seen, Threads)) {
      SpreadKeys(Begin, N, Threads);
      if (Sortable && !Read.Ascending) SortFromSlotOrder(Begin, N, Read.Bits);
    }
    KeysFromSortable(Begin, Begin + N, Kind);
  });
  return !Read.Failed;
}

bool TSortIndex::Build(const TIndexSource& Source, bool Sort) {
  if (FValid) return true;
  return BuildAndSort(Source, Sort);
}

// Ascending by key; entries with equal keys keep their order. Integer keys
// compare as signed numbers, string keys byte by byte over all eight bytes,
// and a field of any other kind leaves the order alone.
bool TSortIndex::Sort(const TIndexSource& Source) {
  FKey = Source.Key;
  const uint8_t Kind = Source.Key.Kind;
  const bool Sortable = OrdersRecords(Kind);
  bool Read = true;
  if (!FValid) {
    Read = BuildAndSort(Source, true);
  } else if (Sortable && FSize > 1) {
    TIndexEntry* Begin = FEntries.get();
    TIndexEntry* End = Begin + FSize;
    const auto N = static_cast<size_t>(FSize);
    if (FOrder == TOrder::Keys) {
      // A few moved keys: quick enough to need no sign of work; none, and
      // the order stands as it is.
      if (!FKeysMoved.empty()) {
        SortDistinct(FKeysMoved);
        KeysToSortable(Begin, End, Kind);
        SortFromKeyOrder(Begin, N, FKeysMoved);
        KeysFromSortable(Begin, End, Kind);
      }
    } else {
      const bool FromSlots = FOrder == TOrder::Slots;
      RunWork(0, [&](std::atomic<int64_t>&) {
        KeysToSortable(Begin, End, Kind);
        if (FromSlots)
          SortFromSlotOrder(Begin, N);
        else
          SortFromAnyOrder(Begin, N);
        KeysFromSortable(Begin, End, Kind);
      });
    }
  }
  // Keys of any other kind are all zero: whatever the order, it is key order.
  FOrder = TOrder::Keys;
  std::vector<int32_t>().swap(FKeysMoved);
  return Read;
}
