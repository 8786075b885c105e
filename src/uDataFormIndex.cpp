// TDataForm: the sort index, which turns cursor positions into record slots
// while a sort field is set. Entry i stands for position i; its key is a short
// prefix of the sort field, so records agreeing in it keep their former order.
//
// The index must stay cheap at every table size the format allows (about 4.6
// million records): it holds 12 bytes per record and nothing else for long,
// it is built in one sequential pass over the file, and it is sorted in place.
// While it is built, the keys take 8 bytes per record and the file is read
// into the room above them, so the build needs no buffer of its own; a large
// table is read by several threads, each into a part of that room of its own.
// A sort gives exactly the order of a stable sort of the keys; how that is
// reached depends on what the index's order is known to be (FIndexOrder):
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
// window shows that the form is working (RunLongWork).
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/MemoryAdvice.h"
#include "uDataForm.h"
#include "uIndexSort.h"
#include "uLongWork.h"
#include "uPackedSort.h"
#include "uSortKey.h"

namespace {

uint8_t AsciiLower(uint8_t Ch) {
  return (Ch >= 'A' && Ch <= 'Z') ? Ch + ('a' - 'A') : Ch;
}

// The kinds whose keys order records; keys of any other kind are all zero.
bool OrdersRecords(uint8_t Kind) {
  return Kind == fkInteger || Kind == fkCounter || Kind == fkString;
}

std::string Lowered(std::string Text) {
  for (char& Ch : Text) Ch = static_cast<char>(AsciiLower(static_cast<uint8_t>(Ch)));
  return Text;
}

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

}  // namespace

int32_t TDataForm::RecordSlot(int32_t Position) const {
  if (FSortField < 0 || Position < 0 || Position >= FIndexSize) return Position;
  return FIndex[Position].RecNo;
}

// Where field FieldNo's key lies in a record; a zero key for no field.
TKeySource TDataForm::KeySourceOf(int32_t FieldNo) {
  if (!ValidFieldNo(FieldNo)) return {};
  return TKeySource(FFieldDescs[static_cast<size_t>(FieldNo)].Kind, FieldOffset(FieldNo),
                    GetRecordSize());
}

void TDataForm::SetKey(TIndexEntry& Entry, const uint8_t* Buffer, int32_t FieldNo) {
  const TKeySource Source = KeySourceOf(FieldNo);
  StoreKey(SortableKey(Buffer, Source), Source.Kind, Entry.Key);
}

void TDataForm::RefreshKey(int32_t Position) {
  if (Position < 0 || Position >= FIndexSize) return;
  TIndexEntry& Entry = FIndex[Position];
  uint8_t Old[8];
  std::memcpy(Old, Entry.Key, sizeof Old);
  SetKey(Entry, FRecord.get(), KeyField());
  // An entry whose key did not change is still in its place.
  if (!FIndexValid || FIndexOrder != TIndexOrder::Keys ||
      std::memcmp(Old, Entry.Key, sizeof Old) == 0)
    return;
  FKeysMoved.push_back(Position);
  // The list stays small beside the index; should edits ever outgrow it, the
  // next sort starts from scratch.
  const size_t Most = static_cast<size_t>(FIndexSize) / 8 + 16;
  if (FKeysMoved.size() > Most) {
    std::sort(FKeysMoved.begin(), FKeysMoved.end());
    FKeysMoved.erase(std::unique(FKeysMoved.begin(), FKeysMoved.end()), FKeysMoved.end());
    if (FKeysMoved.size() > Most) {
      FIndexOrder = TIndexOrder::Unknown;
      std::vector<int32_t>().swap(FKeysMoved);
    }
  }
}

// Keys fresh from the file, in the first 8 bytes per entry of the index, and
// what was seen of them.
struct TDataForm::TKeysRead {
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
void TDataForm::PrepareIndex() {
  const int32_t Count = GetRecordCount();
  if (Count != FIndexSize || !FIndex) {
    FIndex.reset();
    FIndex = std::make_unique_for_overwrite<TIndexEntry[]>(static_cast<size_t>(Count));
    FIndexSize = Count;
    const size_t Bytes = static_cast<size_t>(Count) * sizeof(TIndexEntry);
    PreferLargePages(FIndex.get(), Bytes);
    Prefault(FIndex.get(), Bytes);
  }
  FIndexOrder = TIndexOrder::Slots;
  FIndexValid = true;
  std::vector<int32_t>().swap(FKeysMoved);
}

// Reads every slot's key into the first 8 bytes per entry of the index, in
// slot order, in SortableKey's form; Source and the slots' place in the file
// are worked out by the caller, as this may run on another thread.
void TDataForm::ReadKeys(const TKeySource& Source, int64_t FirstSlotOffset, size_t RecordSize,
                         TKeysRead& Read, std::atomic<int64_t>& Done) {
  const auto N = static_cast<size_t>(FIndexSize);
  if (N == 0) return;
  static_assert(sizeof(TIndexEntry) == 12);
  auto* Storage = reinterpret_cast<uint8_t*>(FIndex.get());
  const size_t Total = sizeof(TIndexEntry) * N;
  std::atomic<bool> Failed{false};

  // With room for enough records per read in the index's last third, each
  // thread reads its share of the slots into a part of that third of its own.
  const unsigned Threads = WorkThreads(N, FFewestPerThread);
  const size_t RoomPerThread = (Total - 8 * N) / Threads;
  if (Threads > 1 && RoomPerThread / RecordSize >= kFewestParallelChunkRecords) {
    const size_t PerChunk = std::min(RoomPerThread, kBuildChunkBytes) / RecordSize;
    std::vector<TShareRead> Shares(Threads);
    std::vector<std::thread> Others;
    auto Work = [&](unsigned t) {
      uint8_t* Room = Storage + 8 * N + t * RoomPerThread;
      auto Place = [&](size_t, size_t Left) { return TChunk{Room, std::min(Left, PerChunk)}; };
      ReadShare(*FFile, FirstSlotOffset, RecordSize, Source, Storage, N * t / Threads,
                N * (t + 1) / Threads, Place, Shares[t], Failed, Done);
    };
    for (unsigned t = 1; t < Threads; ++t) Others.emplace_back(Work, t);
    Work(0);
    for (std::thread& Other : Others) Other.join();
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
  ReadShare(*FFile, FirstSlotOffset, RecordSize, Source, Storage, 0, N, Place, Share, Failed, Done);
  Read.Bits = Share.Bits;
  Read.Seen = Share.Seen;
  Read.Ascending = Share.Ascending;
  Read.Failed = Failed;
}

uint8_t TDataForm::KeyKind() const {
  return ValidFieldNo(KeyField()) ? FFieldDescs[static_cast<size_t>(KeyField())].Kind : 0;
}

void TDataForm::RunIndexWork(int64_t Steps,
                             const std::function<void(std::atomic<int64_t>& Done)>& Work) {
  TWorkProgress* Progress = nullptr;
  if (FIndexSize >= FLongWorkRecords) {
    if (!FWorkProgress) FWorkProgress = CreateWorkProgress();
    Progress = FWorkProgress.get();
  }
  // The window keeps repainting meanwhile; messages that would read the index
  // wait until it is whole again (see WndProc).
  FIndexBusy = true;
  RunLongWork(Progress, Steps, Work);
  FIndexBusy = false;
  for (const TMessage& Held : std::exchange(FHeldMessages, {}))
    PostMessage(Held.Msg, Held.WParam, Held.LParam);
}

// Builds the index from the file and sorts it. The keys come in sortable form,
// and what the build saw of them spares the sort what it need not do.
void TDataForm::BuildAndSortIndex(bool Sort) {
  PrepareIndex();
  const uint8_t Kind = KeyKind();
  const bool Sortable = Sort && OrdersRecords(Kind);
  const TKeySource Source = KeySourceOf(KeyField());
  const int64_t FirstSlotOffset = SlotOffset(0);
  const auto RecordSize = static_cast<size_t>(GetRecordSize());
  TKeysRead Read;
  RunIndexWork(FIndexSize, [&](std::atomic<int64_t>& Done) {
    ReadKeys(Source, FirstSlotOffset, RecordSize, Read, Done);
    TIndexEntry* Begin = FIndex.get();
    const auto N = static_cast<size_t>(FIndexSize);
    const unsigned Threads = WorkThreads(N, FFewestPerThread);
    if (!Sortable || Read.Ascending || !SortPackedKeys(Begin, N, Read.Seen, Threads)) {
      SpreadKeys(Begin, N, Threads);
      if (Sortable && !Read.Ascending) SortFromSlotOrder(Begin, N, Read.Bits);
    }
    KeysFromSortable(Begin, Begin + N, Kind);
  });
  if (Read.Failed) SetReadError(true);
}

void TDataForm::BuildIndex() {
  if (FIndexValid) return;
  BuildAndSortIndex(false);
}

void TDataForm::SetFewestRecordsPerThread(int32_t Records) {
  FFewestPerThread = static_cast<size_t>(std::max(Records, 1));
}

void TDataForm::SetWorkProgress(std::unique_ptr<TWorkProgress> Progress, int32_t FromRecords) {
  FWorkProgress = std::move(Progress);
  FLongWorkRecords = FromRecords;
}

// Ascending by key; entries with equal keys keep their order. Integer keys
// compare as signed numbers, string keys byte by byte over all eight bytes,
// and a field of any other kind leaves the order alone. File order needs no
// index, so none is built for it.
void TDataForm::SortIndex() {
  if (FSortField < 0) return;

  const uint8_t Kind = KeyKind();
  const bool Sortable = OrdersRecords(Kind);
  if (!FIndexValid) {
    BuildAndSortIndex(true);
  } else if (Sortable && FIndexSize > 1) {
    TIndexEntry* Begin = FIndex.get();
    TIndexEntry* End = Begin + FIndexSize;
    const auto N = static_cast<size_t>(FIndexSize);
    if (FIndexOrder == TIndexOrder::Keys) {
      // A few moved keys: quick enough to need no sign of work.
      std::sort(FKeysMoved.begin(), FKeysMoved.end());
      FKeysMoved.erase(std::unique(FKeysMoved.begin(), FKeysMoved.end()), FKeysMoved.end());
      KeysToSortable(Begin, End, Kind);
      SortFromKeyOrder(Begin, N, FKeysMoved);
      KeysFromSortable(Begin, End, Kind);
    } else {
      const bool FromSlots = FIndexOrder == TIndexOrder::Slots;
      RunIndexWork(0, [&](std::atomic<int64_t>&) {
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
  FIndexOrder = TIndexOrder::Keys;
  std::vector<int32_t>().swap(FKeysMoved);
}

bool TDataForm::CompareRecords(const uint8_t* RecA, const uint8_t* RecB, int32_t FieldNo) {
  const TFieldValue A = GetFieldValue(FieldNo, RecA);
  const TFieldValue B = GetFieldValue(FieldNo, RecB);
  if (std::holds_alternative<int32_t>(A) && std::holds_alternative<int32_t>(B))
    return std::get<int32_t>(A) <= std::get<int32_t>(B);
  // Unsigned byte order; a prefix sorts before the longer text.
  const std::string LowA = Lowered(std::get<std::string>(A));
  const std::string LowB = Lowered(std::get<std::string>(B));
  const size_t Common = std::min(LowA.size(), LowB.size());
  const int Order = std::memcmp(LowA.data(), LowB.data(), Common);
  if (Order != 0) return Order < 0;
  return LowA.size() <= LowB.size();
}
