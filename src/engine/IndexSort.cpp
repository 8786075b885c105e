#include "engine/IndexSort.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <utility>

namespace {

uint64_t KeyWord(const TIndexEntry& E) {
  return KeyNumber(E.Key);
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
  BucketBounds(Head, End, Low, High);
  // Four chains at a time: the entries lie far apart, and most swaps miss the
  // cache.
  SwapIntoBuckets<4>(TArrayPlaces<TIndexEntry>{A}, Head, End, Low, High,
                     [&Digit](const TIndexEntry& E) { return Digit(KeyWord(E)); });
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

}  // namespace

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
