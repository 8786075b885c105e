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

#include "platform/LittleEndian.h"
#include "platform/MemoryAdvice.h"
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
constexpr size_t kBuildChunkBytes = 256 << 10;
// Below this many records per read, a table too small to lend the index's
// last third gets a buffer of its own.
constexpr size_t kFewestChunkRecords = 16;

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
      const int32_t Value = LoadLittleInt32(Field);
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

// MakeKey's key as one number whose order is the memcmp order of the key's
// bytes (an integer's with the sign bit flipped, big-endian), eight string
// characters at a time.
uint64_t SortableKey(const uint8_t* Record, const TKeySource& Source) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighs = 0x8080808080808080u;
  const uint8_t* Field = Record + Source.Offset;
  switch (Source.Kind) {
    case fkInteger:
    case fkCounter: {
      const uint32_t Bits = LoadLittle32(Field) ^ 0x80000000u;
      return uint64_t{Bits} << 32;
    }
    case fkString: {
      // Character i in byte i, counting from the low end.
      uint64_t Text = 0;
      if (Source.MaxText >= 8) {
        Text = LoadLittle64(Field + 1);
      } else {
        for (int32_t i = 0; i < Source.MaxText; ++i) Text |= uint64_t{Field[1 + i]} << (8 * i);
      }
      int32_t Length = std::min<int32_t>({Field[0], Source.MaxText, 7});
      // The first NUL ends the text: the lowest flagged byte is exact.
      if (const uint64_t Nul = (Text - kOnes) & ~Text & kHighs; Nul != 0)
        Length = std::min(Length, std::countr_zero(Nul) / 8);
      // 'A' to 'Z' take 0x20; bytes with the high bit set are left alone.
      const uint64_t Low7 = Text & ~kHighs;
      const uint64_t Capital = (Low7 + 0x3F * kOnes) & ~(Low7 + 0x25 * kOnes) & ~Text & kHighs;
      Text |= Capital >> 2;
      const uint64_t Kept = Length == 0 ? 0 : ~uint64_t{0} >> (64 - 8 * Length);
      return __builtin_bswap64(Text & Kept);
    }
    default:
      return 0;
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

// Below this size a radix pass costs more than it saves.
constexpr size_t kInsertionSortMax = 32;

void InsertionSort(TIndexEntry* A, size_t N) {
  for (size_t i = 1; i < N; ++i) {
    const TIndexEntry Moving = A[i];
    size_t j = i;
    for (; j > 0 && KeyThenRecNo(Moving, A[j - 1]); --j) A[j] = A[j - 1];
    A[j] = Moving;
  }
}

// Puts entries whose keys are all equal in RecNo order. With one key for all,
// the entries' own bytes are free room: their RecNos are taken out to the
// first third, sorted there by a least-significant-digit radix sort (the
// second third being the other buffer), and the entries remade from the end.
void SortEqualKeys(TIndexEntry* A, size_t N) {
  if (N <= kInsertionSortMax) return InsertionSort(A, N);
  static_assert(sizeof(TIndexEntry) == 12 && offsetof(TIndexEntry, RecNo) == 0);
  auto* Bytes = reinterpret_cast<uint8_t*>(A);
  uint8_t Key[8];
  std::memcpy(Key, A[0].Key, sizeof Key);
  auto Get = [Bytes](size_t At) {
    uint32_t Value;
    std::memcpy(&Value, Bytes + At, sizeof Value);
    return Value;
  };
  auto Put = [Bytes](size_t At, uint32_t Value) { std::memcpy(Bytes + At, &Value, sizeof Value); };

  // RecNo i goes to 4i, never above entry i's own bytes.
  uint32_t Any = 0;
  uint32_t All = ~uint32_t{0};
  for (size_t i = 0; i < N; ++i) {
    const uint32_t RecNo = Get(12 * i);
    Put(4 * i, RecNo);
    Any |= RecNo;
    All &= RecNo;
  }
  // Digits of at most 11 bits over the bits in which the RecNos differ.
  const uint32_t Differing = Any ^ All;
  const int Low = std::countr_zero(Differing);
  const int Width = 32 - std::countl_zero(Differing) - Low;
  constexpr int kMostBits = 11;
  const int Passes = (Width + kMostBits - 1) / kMostBits;
  const int Bits = (Width + Passes - 1) / Passes;
  const uint32_t Mask = (uint32_t{1} << Bits) - 1;
  size_t From = 0;
  size_t To = 4 * N;
  for (int Pass = 0, Shift = Low; Pass < Passes; ++Pass, Shift += Bits) {
    uint32_t Count[1u << kMostBits] = {};
    for (size_t i = 0; i < N; ++i) ++Count[(Get(From + 4 * i) >> Shift) & Mask];
    uint32_t Start = 0;
    for (uint32_t d = 0; d <= Mask; ++d) Start += std::exchange(Count[d], Start);
    for (size_t i = 0; i < N; ++i) {
      const uint32_t RecNo = Get(From + 4 * i);
      Put(To + 4 * size_t{Count[(RecNo >> Shift) & Mask]++}, RecNo);
    }
    std::swap(From, To);
  }
  if (From != 0) std::memmove(Bytes, Bytes + From, 4 * N);
  // Entry i's bytes reach no lower than RecNo i's place.
  for (size_t i = N; i-- > 0;) {
    const uint32_t RecNo = Get(4 * i);
    Put(12 * i, RecNo);
    std::memcpy(Bytes + 12 * i + 4, Key, sizeof Key);
  }
}

// The bits set in any and in all of a set of keys: a radix pass needs to look
// only where they differ, and only at the digits that lie between them.
struct TKeyBits {
  uint64_t Any = 0;
  uint64_t All = ~uint64_t{0};
  void Add(uint64_t Word) {
    Any |= Word;
    All &= Word;
  }
  uint64_t Differing() const { return Any ^ All; }
};

TKeyBits BitsOf(const TIndexEntry* A, size_t N) {
  TKeyBits Bits;
  for (size_t i = 0; i < N; ++i) Bits.Add(KeyWord(A[i]));
  return Bits;
}

void RadixSort(TIndexEntry* A, size_t N, const TKeyBits& Bits);

// Sorts A by (key, RecNo), Bits being what its keys have in common: one pass
// of an MSD radix sort (American flag sort) on the highest 8 bits in which
// keys differ, each bucket then sorted on what is left. The count notes each
// bucket's common bits, so no bucket is scanned for them again, and a digit
// lies between those of All and Any, so only that range of buckets is
// visited. Wider digits were measured slower: with more buckets than the
// processor keeps at hand, nearly every move misses the cache.
void RadixPass(TIndexEntry* A, size_t N, const TKeyBits& Bits) {
  constexpr int kDigitBits = 8;
  constexpr size_t kBuckets = size_t{1} << kDigitBits;
  const int Lead = std::countl_zero(Bits.Differing());
  auto Digit = [Lead](uint64_t Word) {
    return static_cast<size_t>((Word << Lead) >> (64 - kDigitBits));
  };
  const size_t Low = Digit(Bits.All);
  const size_t High = Digit(Bits.Any);
  uint32_t Head[kBuckets];
  uint32_t End[kBuckets];
  TKeyBits Within[kBuckets];
  std::fill(Head + Low, Head + High + 1, 0);
  std::fill(Within + Low, Within + High + 1, TKeyBits{});
  for (size_t i = 0; i < N; ++i) {
    const uint64_t Word = KeyWord(A[i]);
    const size_t D = Digit(Word);
    ++Head[D];
    Within[D].Add(Word);
  }
  uint32_t Start = 0;
  for (size_t b = Low; b <= High; ++b) {
    const uint32_t Count = Head[b];
    Head[b] = Start;
    Start += Count;
    End[b] = Start;
  }
  for (size_t b = Low; b <= High; ++b) {
    // Four places of the bucket at a time each swap their entry home, so four
    // chains of cache misses overlap; a place keeps swapping until its entry
    // belongs there.
    while (End[b] - Head[b] >= 4) {
      TIndexEntry* Place = A + Head[b];
      for (int k = 0; k < 4; ++k) {
        const size_t Home = Digit(KeyWord(Place[k]));
        std::swap(Place[k], A[Head[Home]++]);
      }
      // Entries swapped into the bucket from itself stay put; the head moves
      // over the places that now hold entries of this bucket.
      while (Head[b] < End[b] && Digit(KeyWord(A[Head[b]])) == b) ++Head[b];
    }
    while (Head[b] < End[b]) {
      TIndexEntry Moving = A[Head[b]];
      size_t Home = Digit(KeyWord(Moving));
      while (Home != b) {
        std::swap(Moving, A[Head[Home]++]);
        Home = Digit(KeyWord(Moving));
      }
      A[Head[b]++] = Moving;
    }
  }
  uint32_t First = 0;
  for (size_t b = Low; b <= High; ++b) {
    if (End[b] - First > 1) RadixSort(A + First, End[b] - First, Within[b]);
    First = End[b];
  }
}

// Sorts A by (key, RecNo), Bits being what its keys have in common. Entries
// whose keys are all equal go by RecNo alone.
void RadixSort(TIndexEntry* A, size_t N, const TKeyBits& Bits) {
  if (N <= kInsertionSortMax) return InsertionSort(A, N);
  if (Bits.Differing() == 0) return SortEqualKeys(A, N);
  RadixPass(A, N, Bits);
}

// A stable sort of entries that stand in slot order (RecNo ascending): with
// every (key, RecNo) pair distinct, the unstable radix sort gives it exactly.
void SortFromSlotOrder(TIndexEntry* A, size_t N, const TKeyBits& Bits) {
  if (N > 1) RadixSort(A, N, Bits);
}
void SortFromSlotOrder(TIndexEntry* A, size_t N) {
  SortFromSlotOrder(A, N, BitsOf(A, N));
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
  if (Field < static_cast<int32_t>(FFieldDescs.size())) {
    Source.Kind = FFieldDescs[static_cast<size_t>(Field)].Kind;
    Source.Offset = FieldOffset(Field);
    Source.MaxText = std::max(GetRecordSize() - Source.Offset - 1, 0);
  }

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
  if (Kind == fkInteger || Kind == fkCounter)
    SortableToIntegerKeys(FIndex.get(), FIndex.get() + FIndexSize);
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
    if (Integer) SortableToIntegerKeys(Begin, Begin + N);
  } else {
    TIndexEntry* Begin = FIndex.get();
    TIndexEntry* End = Begin + FIndexSize;
    const auto N = static_cast<size_t>(FIndexSize);
    if (Sortable && N > 1) {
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
