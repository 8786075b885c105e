// TDataForm: the sort index, which turns cursor positions into record slots
// while a sort field is set. Entry i stands for position i; its key is a short
// prefix of the sort field, so records agreeing in it keep their former order.
//
// The index must stay cheap at every table size the format allows (about 4.6
// million records): it holds 12 bytes per record and nothing else for long,
// it is built in one sequential pass over the file, and it is sorted in place.
// While it is built, the keys take 8 bytes per record and the file is read
// into the room above them, so the build needs no buffer of its own.
// A sort gives exactly the order of a stable sort of the keys; how that is
// reached depends on what the index's order is known to be (FIndexOrder):
//  - in slot order, right after a build, a sort by (key, slot) is the stable
//    order, and every (key, slot) pair is distinct, so an in-place MSD radix
//    sort over those twelve bytes gives it without any buffer;
//  - in key order but for the few entries whose keys changed since the last
//    sort, those few are taken out, sorted and merged back in, ties going by
//    where the entries stood before;
//  - in no known order, the entries' positions stand in for their slots
//    during a radix sort (a side array of 4 bytes per record keeps the slots).
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/MemoryAdvice.h"
#include "uDataForm.h"
#include "uIndexSort.h"
#include "uSortKey.h"

namespace {

uint8_t AsciiLower(uint8_t Ch) {
  return (Ch >= 'A' && Ch <= 'Z') ? Ch + ('a' - 'A') : Ch;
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

}  // namespace

int32_t TDataForm::RecordSlot(int32_t Position) const {
  if (FSortField < 0 || Position < 0 || Position >= FIndexSize) return Position;
  return FIndex[Position].RecNo;
}

void TDataForm::SetKey(TIndexEntry& Entry, const uint8_t* Buffer, int32_t FieldNo) {
  TKeySource Source;
  if (FieldNo >= 0 && FieldNo < static_cast<int32_t>(FFieldDescs.size()))
    Source = TKeySource(FFieldDescs[static_cast<size_t>(FieldNo)].Kind, FieldOffset(FieldNo),
                        GetRecordSize());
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

// Reads every slot's key into the index, in slot order, keys in the sortable
// form (SortableKey's, big-endian). Returns whether the keys already ascend;
// Any and All get the bits set in any key and in all of them.
bool TDataForm::LoadIndex(uint64_t& Any, uint64_t& All) {
  // One entry per slot the file holds now, also when it shrank since the last
  // build: an entry past the end would show a record that is not there.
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
  Any = 0;
  All = ~uint64_t{0};
  const auto N = static_cast<size_t>(FIndexSize);
  if (N == 0) return true;

  TKeySource Source;
  const int32_t Field = KeyField();
  if (Field < static_cast<int32_t>(FFieldDescs.size()))
    Source = TKeySource(FFieldDescs[static_cast<size_t>(Field)].Kind, FieldOffset(Field),
                        GetRecordSize());

  // The keys take the first 8 bytes per entry as they come, and the room above
  // the keys made so far is the read buffer: the first reads can take far more
  // than the last third, which is all that is left for the last ones. A table
  // too small to make that worth a read gets a buffer of its own.
  static_assert(sizeof(TIndexEntry) == 12);
  auto* Storage = reinterpret_cast<uint8_t*>(FIndex.get());
  const size_t Total = sizeof(TIndexEntry) * N;
  const auto RecordSize = static_cast<size_t>(GetRecordSize());
  const size_t MostPerChunk = kBuildChunkBytes / RecordSize;
  std::unique_ptr<uint8_t[]> OwnChunk;
  if (4 * N / RecordSize < kFewestChunkRecords)
    OwnChunk =
        std::make_unique_for_overwrite<uint8_t[]>(std::min(N, kFewestChunkRecords) * RecordSize);

  // One sequential pass over the slots, many records per read.
  bool ReadFailed = false;
  bool Ascending = true;
  uint64_t Previous = 0;
  size_t InChunk = 0;
  for (size_t First = 0; First < N; First += InChunk) {
    uint8_t* Chunk = OwnChunk.get();
    if (OwnChunk) {
      InChunk = std::min(N - First, kFewestChunkRecords);
    } else {
      // The chunk lies above its own keys: 8 (First + InChunk) bytes of keys
      // and InChunk records fit in the index.
      InChunk = std::min({N - First, MostPerChunk, (Total - 8 * First) / (RecordSize + 8)});
      Chunk = Storage + Total - InChunk * RecordSize;
    }
    const auto Want = static_cast<int32_t>(InChunk * RecordSize);
    int32_t Got =
        ReadFailed ? -1 : FFile->ReadAt(SlotOffset(static_cast<int32_t>(First)), Chunk, Want);
    if (Got < 0) {
      ReadFailed = true;
      Got = 0;
    }
    // Slots the file does not hold (it shrank, or a read failed) get zero keys.
    if (Got < Want) std::memset(Chunk + Got, 0, static_cast<size_t>(Want - Got));
    const uint8_t* Record = Chunk;
    uint8_t* Out = Storage + 8 * First;
    for (size_t k = 0; k < InChunk; ++k, Record += RecordSize, Out += 8) {
      const uint64_t Key = SortableKey(Record, Source);
      std::memcpy(Out, &Key, sizeof Key);
      Ascending &= Previous <= Key;
      Previous = Key;
      Any |= Key;
      All &= Key;
    }
  }
  if (ReadFailed) SetReadError(true);

  // Spread the keys out to whole entries, from the end: entry i's bytes reach
  // no further down than key i's.
  for (size_t i = N; i-- > 0;) {
    uint64_t Key;
    std::memcpy(&Key, Storage + 8 * i, sizeof Key);
    TIndexEntry Entry;
    Entry.RecNo = static_cast<int32_t>(i);
    if constexpr (std::endian::native == std::endian::little) Key = __builtin_bswap64(Key);
    std::memcpy(Entry.Key, &Key, sizeof Key);
    std::memcpy(Storage + sizeof Entry * i, &Entry, sizeof Entry);
  }
  return Ascending;
}

void TDataForm::BuildIndex() {
  if (FIndexValid) return;
  uint64_t Any;
  uint64_t All;
  LoadIndex(Any, All);
  const uint8_t Kind = KeyField() < static_cast<int32_t>(FFieldDescs.size())
                           ? FFieldDescs[static_cast<size_t>(KeyField())].Kind
                           : 0;
  KeysFromSortable(FIndex.get(), FIndex.get() + FIndexSize, Kind);
}

// Ascending by key; entries with equal keys keep their order. Integer keys
// compare as signed numbers, string keys byte by byte over all eight bytes,
// and a field of any other kind leaves the order alone. File order needs no
// index, so none is built for it.
void TDataForm::SortIndex() {
  if (FSortField < 0) return;

  const int32_t Field = KeyField();
  const uint8_t Kind = Field < static_cast<int32_t>(FFieldDescs.size())
                           ? FFieldDescs[static_cast<size_t>(Field)].Kind
                           : 0;
  const bool Integer = Kind == fkInteger || Kind == fkCounter;
  const bool Sortable = Integer || Kind == fkString;
  if (!FIndexValid) {
    // Fresh from the file: the keys come in sortable form, and what the build
    // saw of them spares the sort what it need not do.
    TKeyBits Bits;
    const bool Ascending = LoadIndex(Bits.Any, Bits.All);
    TIndexEntry* Begin = FIndex.get();
    const auto N = static_cast<size_t>(FIndexSize);
    if (Sortable && !Ascending) SortFromSlotOrder(Begin, N, Bits);
    KeysFromSortable(Begin, Begin + N, Kind);
  } else {
    TIndexEntry* Begin = FIndex.get();
    TIndexEntry* End = Begin + FIndexSize;
    const auto N = static_cast<size_t>(FIndexSize);
    if (Sortable && N > 1) {
      KeysToSortable(Begin, End, Kind);
      switch (FIndexOrder) {
        case TIndexOrder::Slots:
          SortFromSlotOrder(Begin, N);
          break;
        case TIndexOrder::Keys:
          std::sort(FKeysMoved.begin(), FKeysMoved.end());
          FKeysMoved.erase(std::unique(FKeysMoved.begin(), FKeysMoved.end()), FKeysMoved.end());
          SortFromKeyOrder(Begin, N, FKeysMoved);
          break;
        case TIndexOrder::Unknown:
          SortFromAnyOrder(Begin, N);
          break;
      }
      KeysFromSortable(Begin, End, Kind);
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
