// TDataForm: the sort index, which turns cursor positions into record slots
// while a sort field is set. Entry i stands for position i; its key is a short
// prefix of the sort field, so records agreeing in it keep their former order.
//
// The index must stay cheap at every table size the format allows (about 4.6
// million records): it holds 12 bytes per record and nothing else for long,
// it is built in one sequential pass over the file, and it is sorted in place.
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
#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "uDataForm.h"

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
constexpr int64_t kBuildChunkBytes = 256 << 10;

// Asks for the large pages of the system's memory under a big index: a table
// of millions of records otherwise spends a good part of its first sort in
// the system handing out its 12 bytes per record a few kilobytes at a time.
// Only whole large pages inside the block are asked for; a refusal changes
// nothing.
void PreferLargePages(void* Block, size_t Bytes) {
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
  if (Bytes < 2 * kLargePage) return;
  const auto Begin = reinterpret_cast<uintptr_t>(Block);
  const uintptr_t First = (Begin + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t Last = (Begin + Bytes) & ~(kLargePage - 1);
  if (Last > First) ::madvise(reinterpret_cast<void*>(First), Last - First, MADV_HUGEPAGE);
#else
  (void)Block;
  (void)Bytes;
#endif
}

// Where a field's key comes from in a record, worked out once per build rather
// than once per record.
struct TKeySource {
  uint8_t Kind = 0;     // fkInteger, fkCounter, fkString; anything else gives a zero key
  int32_t Offset = 0;   // of the field in the record
  int32_t MaxText = 0;  // fkString: the most characters a length byte may claim
};

// The key rule: an integer goes into the first four bytes; a string goes in
// lower-cased (ASCII capitals only), at most seven characters and stopping at a
// NUL, followed by a NUL. The rest of the key is zero, so keys that agree up to
// their NUL are equal and the sort keeps such records in their former order.
void MakeKey(uint8_t (&Key)[8], const uint8_t* Record, const TKeySource& Source) {
  std::memset(Key, 0, sizeof Key);
  const uint8_t* Field = Record + Source.Offset;
  switch (Source.Kind) {
    case fkInteger:
    case fkCounter: {
      const int32_t Value =
          static_cast<int32_t>(uint32_t{Field[0]} | uint32_t{Field[1]} << 8 |
                               uint32_t{Field[2]} << 16 | uint32_t{Field[3]} << 24);
      std::memcpy(Key, &Value, sizeof Value);
      break;
    }
    case fkString: {
      // A length byte above the field's size reads on into the following
      // bytes, but never past the end of the record.
      const int32_t Length = std::min<int32_t>({Field[0], Source.MaxText, 7});
      for (int32_t i = 0; i < Length && Field[1 + i] != 0; ++i) Key[i] = AsciiLower(Field[1 + i]);
      break;
    }
    default:
      break;
  }
}

// --- Ordering ------------------------------------------------------------------
//
// The sort works on keys whose bytes compare in memcmp order. String keys are
// that already; integer keys are turned into it for the sort (big-endian, sign
// bit flipped) and back afterwards, so the index always holds the key rule's
// bytes.

void IntegerKeysToSortable(TIndexEntry* Begin, TIndexEntry* End) {
  for (TIndexEntry* E = Begin; E != End; ++E) {
    int32_t Value;
    std::memcpy(&Value, E->Key, sizeof Value);
    const uint32_t Bits = static_cast<uint32_t>(Value) ^ 0x80000000u;
    for (int i = 0; i < 4; ++i) E->Key[i] = static_cast<uint8_t>(Bits >> (24 - 8 * i));
  }
}

void SortableToIntegerKeys(TIndexEntry* Begin, TIndexEntry* End) {
  for (TIndexEntry* E = Begin; E != End; ++E) {
    const uint32_t Bits = (uint32_t{E->Key[0]} << 24 | uint32_t{E->Key[1]} << 16 |
                           uint32_t{E->Key[2]} << 8 | uint32_t{E->Key[3]}) ^
                          0x80000000u;
    const auto Value = static_cast<int32_t>(Bits);
    std::memcpy(E->Key, &Value, sizeof Value);
  }
}

// The key's eight bytes as one number in memcmp order.
uint64_t KeyWord(const TIndexEntry& E) {
  uint64_t Word;
  std::memcpy(&Word, E.Key, sizeof Word);
  if constexpr (std::endian::native == std::endian::little) Word = __builtin_bswap64(Word);
  return Word;
}

// The order a radix sort over the key's bytes and then RecNo's gives.
bool KeyThenRecNo(const TIndexEntry& A, const TIndexEntry& B) {
  const uint64_t KA = KeyWord(A);
  const uint64_t KB = KeyWord(B);
  if (KA != KB) return KA < KB;
  return static_cast<uint32_t>(A.RecNo) < static_cast<uint32_t>(B.RecNo);
}

// Digits 0 to 7 are the key's bytes, 8 to 11 RecNo's from the high end.
constexpr int kDigits = 12;
// Below these sizes a radix pass costs more than it saves.
constexpr size_t kInsertionSortMax = 16;
constexpr size_t kComparisonSortMax = 64;

struct TKeyDigit {
  int Byte;
  uint8_t operator()(const TIndexEntry& E) const { return E.Key[Byte]; }
};
struct TRecNoDigit {
  int Shift;
  uint8_t operator()(const TIndexEntry& E) const {
    return static_cast<uint8_t>(static_cast<uint32_t>(E.RecNo) >> Shift);
  }
};

void RadixSort(TIndexEntry* A, size_t N, int D);

// One pass of an American flag sort: counts the digit, moves every entry into
// its bucket by following cycles of swaps, then sorts each bucket on the next
// digit. False when all entries share the digit, which needs no moves.
template <class TDigit>
bool RadixPass(TIndexEntry* A, size_t N, int D, TDigit Digit) {
  size_t Count[256] = {};
  for (size_t i = 0; i < N; ++i) ++Count[Digit(A[i])];
  if (Count[Digit(A[0])] == N) return false;

  size_t Head[256];
  size_t End[256];
  size_t Start = 0;
  for (int b = 0; b < 256; ++b) {
    Head[b] = Start;
    Start += Count[b];
    End[b] = Start;
  }
  for (int b = 0; b < 256; ++b) {
    while (Head[b] < End[b]) {
      TIndexEntry Moving = A[Head[b]];
      uint8_t Home = Digit(Moving);
      while (Home != b) {
        std::swap(Moving, A[Head[Home]++]);
        Home = Digit(Moving);
      }
      A[Head[b]++] = Moving;
    }
  }
  if (D + 1 < kDigits) {
    size_t First = 0;
    for (int b = 0; b < 256; ++b) {
      if (Count[b] > 1) RadixSort(A + First, Count[b], D + 1);
      First += Count[b];
    }
  }
  return true;
}

// Sorts A by KeyThenRecNo, starting at digit D (all entries agree before it).
void RadixSort(TIndexEntry* A, size_t N, int D) {
  for (; D < kDigits; ++D) {
    if (N <= kInsertionSortMax) {
      for (size_t i = 1; i < N; ++i) {
        const TIndexEntry Moving = A[i];
        size_t j = i;
        for (; j > 0 && KeyThenRecNo(Moving, A[j - 1]); --j) A[j] = A[j - 1];
        A[j] = Moving;
      }
      return;
    }
    if (N <= kComparisonSortMax) {
      std::sort(A, A + N, KeyThenRecNo);  // (key, RecNo) pairs are distinct: no ties to keep
      return;
    }
    const bool Moved = D < 8 ? RadixPass(A, N, D, TKeyDigit{D})
                             : RadixPass(A, N, D, TRecNoDigit{8 * (kDigits - 1 - D)});
    if (Moved) return;
  }
}

// A stable sort of entries that stand in slot order (RecNo ascending).
void SortFromSlotOrder(TIndexEntry* A, size_t N) {
  if (N > 1) RadixSort(A, N, 0);
}

// A stable sort of entries in any order: positions stand in for RecNo while
// the entries are sorted by (key, position), and RecNo is put back after.
void SortFromAnyOrder(TIndexEntry* A, size_t N) {
  std::vector<int32_t> RecNos(N);
  for (size_t i = 0; i < N; ++i) {
    RecNos[i] = A[i].RecNo;
    A[i].RecNo = static_cast<int32_t>(i);
  }
  SortFromSlotOrder(A, N);
  for (size_t i = 0; i < N; ++i) A[i].RecNo = RecNos[static_cast<size_t>(A[i].RecNo)];
}

// A stable sort of entries that are in order but for those at the positions
// Moved (ascending, distinct). Those are taken out, the rest closed up, and
// the taken ones sorted and merged back from the end; on equal keys the entry
// that stood earlier comes first.
void SortFromKeyOrder(TIndexEntry* A, size_t N, const std::vector<int32_t>& Moved) {
  const size_t K = Moved.size();
  if (K == 0) return;
  struct TTaken {
    TIndexEntry Entry;
    int32_t Position;
  };
  std::vector<TTaken> Taken(K);
  for (size_t i = 0; i < K; ++i) Taken[i] = {A[Moved[i]], Moved[i]};
  std::sort(Taken.begin(), Taken.end(), [](const TTaken& X, const TTaken& Y) {
    const uint64_t KX = KeyWord(X.Entry);
    const uint64_t KY = KeyWord(Y.Entry);
    return KX != KY ? KX < KY : X.Position < Y.Position;
  });

  // Close up: the run after each taken position moves down over the gaps.
  size_t Write = static_cast<size_t>(Moved[0]);
  for (size_t i = 0; i < K; ++i) {
    const size_t From = static_cast<size_t>(Moved[i]) + 1;
    const size_t To = i + 1 < K ? static_cast<size_t>(Moved[i + 1]) : N;
    std::memmove(A + Write, A + From, (To - From) * sizeof *A);
    Write += To - From;
  }

  // Merge from the end. Kept entry c stood at c + j before the close-up, j
  // being the number of taken positions below that place.
  size_t Out = N;
  size_t Kept = N - K;  // one past the kept entry looked at
  size_t T = K;         // one past the taken entry looked at
  size_t J = K;
  while (T > 0) {
    bool TakeKept = false;
    if (Kept > 0) {
      const size_t C = Kept - 1;
      while (J > 0 && static_cast<size_t>(Moved[J - 1]) >= C + J) --J;
      const uint64_t KC = KeyWord(A[C]);
      const uint64_t KT = KeyWord(Taken[T - 1].Entry);
      TakeKept = KC != KT ? KC > KT : C + J > static_cast<size_t>(Taken[T - 1].Position);
    }
    A[--Out] = TakeKept ? A[--Kept] : Taken[--T].Entry;
  }
}

}  // namespace

int32_t TDataForm::RecordSlot(int32_t Position) const {
  if (FSortField < 0 || Position < 0 || Position >= FIndexSize) return Position;
  return FIndex[Position].RecNo;
}

void TDataForm::SetKey(TIndexEntry& Entry, const uint8_t* Buffer, int32_t FieldNo) {
  TKeySource Source;
  if (FieldNo >= 0 && FieldNo < static_cast<int32_t>(FFieldDescs.size())) {
    Source.Kind = FFieldDescs[static_cast<size_t>(FieldNo)].Kind;
    Source.Offset = FieldOffset(FieldNo);
    Source.MaxText = std::max(GetRecordSize() - Source.Offset - 1, 0);
  }
  MakeKey(Entry.Key, Buffer, Source);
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

void TDataForm::BuildIndex() {
  if (FIndexValid) return;
  // One entry per slot the file holds now, also when it shrank since the last
  // build: an entry past the end would show a record that is not there.
  const int32_t Count = GetRecordCount();
  if (Count != FIndexSize || !FIndex) {
    FIndex.reset();
    FIndex = std::make_unique_for_overwrite<TIndexEntry[]>(static_cast<size_t>(Count));
    FIndexSize = Count;
    PreferLargePages(FIndex.get(), static_cast<size_t>(Count) * sizeof(TIndexEntry));
  }
  FIndexOrder = TIndexOrder::Slots;
  std::vector<int32_t>().swap(FKeysMoved);

  TKeySource Source;
  const int32_t Field = KeyField();
  if (Field < static_cast<int32_t>(FFieldDescs.size())) {
    Source.Kind = FFieldDescs[static_cast<size_t>(Field)].Kind;
    Source.Offset = FieldOffset(Field);
    Source.MaxText = std::max(GetRecordSize() - Source.Offset - 1, 0);
  }

  // One sequential pass over the slots, many records per read.
  const int32_t RecordSize = GetRecordSize();
  const int32_t PerChunk =
      static_cast<int32_t>(std::max<int64_t>(kBuildChunkBytes / RecordSize, 1));
  const auto Chunk = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(PerChunk) *
                                                               static_cast<size_t>(RecordSize));
  bool ReadFailed = false;
  for (int32_t First = 0; First < FIndexSize; First += PerChunk) {
    const int32_t InChunk = std::min(PerChunk, FIndexSize - First);
    const int32_t Want = InChunk * RecordSize;
    int32_t Got = ReadFailed ? -1 : FFile->ReadAt(SlotOffset(First), Chunk.get(), Want);
    if (Got < 0) {
      ReadFailed = true;
      Got = 0;
    }
    // Slots the file does not hold (it shrank, or a read failed) get zero keys.
    if (Got < Want) std::memset(Chunk.get() + Got, 0, static_cast<size_t>(Want - Got));
    const uint8_t* Record = Chunk.get();
    TIndexEntry* Entry = FIndex.get() + First;
    for (int32_t k = 0; k < InChunk; ++k, ++Entry, Record += RecordSize) {
      Entry->RecNo = First + k;
      MakeKey(Entry->Key, Record, Source);
    }
  }
  if (ReadFailed) SetReadError(true);
  FIndexValid = true;
}

// Ascending by key; entries with equal keys keep their order. Integer keys
// compare as signed numbers, string keys byte by byte over all eight bytes,
// and a field of any other kind leaves the order alone. File order needs no
// index, so none is built for it.
void TDataForm::SortIndex() {
  if (FSortField < 0) return;
  BuildIndex();

  const int32_t Field = KeyField();
  const uint8_t Kind = Field < static_cast<int32_t>(FFieldDescs.size())
                           ? FFieldDescs[static_cast<size_t>(Field)].Kind
                           : 0;
  const bool Integer = Kind == fkInteger || Kind == fkCounter;
  TIndexEntry* Begin = FIndex.get();
  TIndexEntry* End = Begin + FIndexSize;
  const auto N = static_cast<size_t>(FIndexSize);
  if ((Integer || Kind == fkString) && N > 1) {
    if (Integer) IntegerKeysToSortable(Begin, End);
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
    if (Integer) SortableToIntegerKeys(Begin, End);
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
