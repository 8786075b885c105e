#include "engine/PackedSort.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/RunOnThreads.h"
namespace {

// The index's memory is reached byte-wise: it holds entries, and words only
// for a while.
uint64_t Load(const uint8_t* Bytes) {
  uint64_t Word;
  std::memcpy(&Word, Bytes, sizeof Word);
  return Word;
}
void Store(uint8_t* Bytes, uint64_t Word) {
  std::memcpy(Bytes, &Word, sizeof Word);
}

// How keys turn into codes and back: the positions whose byte varies, each
// with its byte values' ranks shifted into place.
struct TCodeBook {
  struct TPosition {
    int KeyShift;   // of the byte in the key
    int CodeShift;  // of its rank in the packed word
    uint64_t Mask;  // of the rank, unshifted
    uint64_t Code[256];
    uint8_t Value[256];
  };
  std::vector<TPosition> Varying;
  uint64_t Fixed = 0;  // the bytes that never vary, in place in the key
  int SlotBits = 0;
  int Bits = 0;  // code and slot together

  TCodeBook(const TKeyBytesSeen& Seen, size_t N) {
    SlotBits = N > 1 ? std::bit_width(N - 1) : 0;
    std::vector<std::pair<int, int>> Widths;  // position, width
    int CodeBits = 0;
    for (int p = 0; p < 8; ++p) {
      int Count = 0;
      int Only = 0;
      for (int v = 0; v < 256; ++v)
        if (Seen.Seen[p][v]) {
          ++Count;
          Only = v;
        }
      if (Count <= 1) {
        Fixed |= uint64_t(Only) << (56 - 8 * p);
        continue;
      }
      const int Width = std::bit_width(unsigned(Count - 1));
      Widths.push_back({p, Width});
      CodeBits += Width;
    }
    Bits = CodeBits + SlotBits;
    if (Bits > 64) return;
    int Shift = Bits;
    for (const auto& [p, Width] : Widths) {
      Shift -= Width;
      TPosition& Pos = Varying.emplace_back();
      Pos.KeyShift = 56 - 8 * p;
      Pos.CodeShift = Shift;
      Pos.Mask = (uint64_t{1} << Width) - 1;
      uint64_t Rank = 0;
      for (int v = 0; v < 256; ++v) {
        Pos.Code[v] = Rank << Shift;
        if (Seen.Seen[p][v]) Pos.Value[Rank++] = static_cast<uint8_t>(v);
      }
    }
  }
  bool Fits() const { return Bits <= 64; }

  uint64_t Pack(uint64_t Key, uint64_t Slot) const {
    uint64_t Word = Slot;
    for (const TPosition& Pos : Varying) Word |= Pos.Code[(Key >> Pos.KeyShift) & 0xFF];
    return Word;
  }
  uint64_t Unpack(uint64_t Word) const {
    uint64_t Key = Fixed;
    for (const TPosition& Pos : Varying)
      Key |= uint64_t{Pos.Value[(Word >> Pos.CodeShift) & Pos.Mask]} << Pos.KeyShift;
    return Key;
  }
};

// The first pass counts the words' top bits, at most this many, and puts
// them into buckets of neighbouring top digits that hold about kBucketWords
// words together: few enough buckets for the processor to keep every
// bucket's head at hand, each small enough to be sorted in its cache, however
// unevenly the keys spread over the digits.
constexpr int kTopBits = 16;
constexpr size_t kBucketWords = size_t{1} << 15;
// A bucket up to this many words is copied out and sorted in the cache; a
// larger one (a single top digit of many equal keys) gets another pass, on
// digits of at most kPassBits bits, first.
constexpr size_t kCachedWords = size_t{1} << 17;
constexpr int kPassBits = 11;

// The index's memory as a row of 8-byte words, for SwapIntoBuckets.
struct TWordPlaces {
  uint8_t* Bytes;
  uint64_t Get(size_t At) const { return Load(Bytes + 8 * At); }
  void Put(size_t At, uint64_t Word) const { Store(Bytes + 8 * At, Word); }
  void Swap(size_t X, size_t Y) const {
    const uint64_t WordX = Get(X);
    Put(X, Get(Y));
    Put(Y, WordX);
  }
  void Trade(size_t At, uint64_t& Word) const {
    const uint64_t Displaced = Get(At);
    Put(At, Word);
    Word = Displaced;
  }
};

// Puts the words at Bytes in order of their bucket, Digit(Word), in place,
// given each bucket's Count; Start receives where each bucket's words begin,
// and the end. Four chains of swaps at a time: the words lie far apart, and
// most swaps miss the cache.
template <class TDigit>
void Distribute(uint8_t* Bytes, const TDigit& Digit, const std::vector<uint32_t>& Count,
                std::vector<uint32_t>& Start) {
  const size_t Buckets = Count.size();
  Start.assign(Buckets + 1, 0);
  for (size_t b = 0; b < Buckets; ++b) Start[b + 1] = Start[b] + Count[b];
  std::vector<uint32_t> Head(Start.begin(), Start.end() - 1);
  SwapIntoBuckets<4>(TWordPlaces{Bytes}, Head, Start.data() + 1, 0, Buckets - 1, Digit);
}

// Below this many words, moving each into place costs less than a pass.
constexpr size_t kInsertionMax = 32;

// Sorts N distinct words held in the cache: an MSD radix sort on the highest
// bits in which they differ, 11 of them for many words and 8 for fewer, the
// digit's range bounded by the bits that all and any of them have, then each
// bucket on what is left.
void SortCachedWords(uint64_t* A, size_t N) {
  if (N <= kInsertionMax) {
    for (size_t i = 1; i < N; ++i) {
      const uint64_t Moving = A[i];
      size_t j = i;
      for (; j > 0 && Moving < A[j - 1]; --j) A[j] = A[j - 1];
      A[j] = Moving;
    }
    return;
  }
  TKeyBits Bits;
  for (size_t i = 0; i < N; ++i) Bits.Add(A[i]);
  constexpr int kMostBits = 11;
  const int DigitBits = N >= 4096 ? kMostBits : 8;
  const int Lead = std::countl_zero(Bits.Differing());
  auto Digit = [Lead, DigitBits](uint64_t Word) {
    return static_cast<size_t>((Word << Lead) >> (64 - DigitBits));
  };
  const size_t Low = Digit(Bits.All);
  const size_t High = Digit(Bits.Any);
  uint32_t Head[size_t{1} << kMostBits];
  uint32_t End[size_t{1} << kMostBits];
  std::fill(Head + Low, Head + High + 1, 0);
  for (size_t i = 0; i < N; ++i) ++Head[Digit(A[i])];
  BucketBounds(Head, End, Low, High);
  SwapIntoBuckets<1>(TArrayPlaces<uint64_t>{A}, Head, End, Low, High, Digit);
  uint32_t First = 0;
  for (size_t b = Low; b <= High; ++b) {
    if (End[b] - First > 1) SortCachedWords(A + First, End[b] - First);
    First = End[b];
  }
}

// Sorts the N distinct words at Bytes: a bucket small enough is sorted in
// the cache, a larger one (many equal keys) takes another pass on the
// highest bits in which its words differ first.
void SortWords(uint8_t* Bytes, size_t N, std::vector<uint64_t>& Local) {
  if (N <= 1) return;
  if (N <= kCachedWords) {
    Local.resize(N);
    std::memcpy(Local.data(), Bytes, 8 * N);
    SortCachedWords(Local.data(), N);
    std::memcpy(Bytes, Local.data(), 8 * N);
    return;
  }
  uint64_t Any = 0;
  uint64_t All = ~uint64_t{0};
  for (size_t i = 0; i < N; ++i) {
    Any |= Load(Bytes + 8 * i);
    All &= Load(Bytes + 8 * i);
  }
  const int High = 64 - std::countl_zero(Any ^ All);
  const int Shift = std::max(High - kPassBits, 0);
  const uint64_t Mask = (uint64_t{1} << (High - Shift)) - 1;
  auto Digit = [Shift, Mask](uint64_t Word) { return static_cast<size_t>((Word >> Shift) & Mask); };
  std::vector<uint32_t> Count(Mask + 1, 0);
  for (size_t i = 0; i < N; ++i) ++Count[Digit(Load(Bytes + 8 * i))];
  std::vector<uint32_t> Start;
  Distribute(Bytes, Digit, Count, Start);
  for (size_t b = 0; b <= Mask; ++b)
    SortWords(Bytes + 8 * size_t{Start[b]}, Start[b + 1] - Start[b], Local);
}

// Below this many entries a round of ExpandInPlace is not shared out: each
// round starts and joins a thread, which on a busy machine may wait long for
// a turn.
constexpr size_t kFewestToShare = size_t{1} << 20;

// Turns the N 8-byte words at Bytes into N index entries in place, entry i
// from word i: Make(Word, i) gives its slot and its key as a number. Entry i's bytes
// reach no further down than word i's, so going from the end no word is
// overwritten before it is read; the entries from two thirds of the way down
// to the top overwrite only words already read, so each such round is shared
// among the threads.
template <class TMake>
void ExpandInPlace(uint8_t* Bytes, size_t N, unsigned Threads, const TMake& Make) {
  auto Expand = [Bytes, &Make](size_t i) {
    const auto [Slot, Number] = Make(Load(Bytes + 8 * i), i);
    TIndexEntry Entry;
    Entry.RecNo = Slot;
    SetKeyNumber(Entry.Key, Number);
    std::memcpy(Bytes + sizeof Entry * i, &Entry, sizeof Entry);
  };
  size_t High = N;
  while (Threads > 1 && High >= kFewestToShare) {
    // 12 Low >= 8 High: the round writes nothing its own words need.
    const size_t Low = (2 * High + 2) / 3;
    RunOnThreads(Threads, [&](unsigned t) {
      const size_t Last = Low + (High - Low) * (t + 1) / Threads;
      for (size_t i = Low + (High - Low) * t / Threads; i < Last; ++i) Expand(i);
    });
    High = Low;
  }
  for (size_t i = High; i-- > 0;) Expand(i);
}

}  // namespace

void SpreadKeys(TIndexEntry* Entries, size_t N, unsigned Threads) {
  ExpandInPlace(reinterpret_cast<uint8_t*>(Entries), N, Threads, [](uint64_t Key, size_t i) {
    return std::pair{static_cast<int32_t>(i), Key};
  });
}

void TKeyBytesSeen::Merge(const TKeyBytesSeen& Other) {
  for (int p = 0; p < 8; ++p)
    for (int v = 0; v < 256; ++v) Seen[p][v] |= Other.Seen[p][v];
}

bool SortPackedKeys(TIndexEntry* Entries, size_t N, const TKeyBytesSeen& Seen, unsigned Threads) {
  const auto Book = std::make_unique<TCodeBook>(Seen, N);
  if (!Book->Fits()) return false;
  auto* Bytes = reinterpret_cast<uint8_t*>(Entries);
  Threads = std::max(1u, Threads);

  // Keys to words in place, each thread a share, counting the top digits.
  // A smaller table gets fewer digits and buckets, so that their counts take
  // little room beside its index.
  const int Width =
      std::clamp(static_cast<int>(std::bit_width(N)) - 4, 0, std::min(kTopBits, Book->Bits));
  const int Shift = Book->Bits - Width;
  const size_t Digits = size_t{1} << Width;
  const size_t BucketWords = std::clamp<size_t>(N / 64, 1024, kBucketWords);
  std::vector<std::vector<uint32_t>> Counts(Threads, std::vector<uint32_t>(Digits, 0));
  RunOnThreads(Threads, [&](unsigned t) {
    const size_t First = N * t / Threads;
    const size_t Last = N * (t + 1) / Threads;
    uint32_t* Count = Counts[t].data();
    for (size_t i = First; i < Last; ++i) {
      const uint64_t Word = Book->Pack(Load(Bytes + 8 * i), i);
      Store(Bytes + 8 * i, Word);
      ++Count[Word >> Shift];
    }
  });

  // Neighbouring digits share a bucket up to BucketWords words.
  std::vector<uint16_t> BucketOf(Digits);
  std::vector<uint32_t> Count;
  size_t Fill = BucketWords;
  for (size_t d = 0; d < Digits; ++d) {
    uint32_t InDigit = 0;
    for (unsigned t = 0; t < Threads; ++t) InDigit += Counts[t][d];
    if (Fill + InDigit > BucketWords && InDigit > 0) {
      Count.push_back(0);
      Fill = 0;
    }
    BucketOf[d] = static_cast<uint16_t>(Count.empty() ? 0 : Count.size() - 1);
    if (!Count.empty()) Count.back() += InDigit;
    Fill += InDigit;
  }
  if (Count.empty()) Count.push_back(0);
  std::vector<uint32_t> Start;
  Distribute(
      Bytes, [&BucketOf, Shift](uint64_t Word) { return size_t{BucketOf[Word >> Shift]}; }, Count,
      Start);

  // The buckets, shared among the threads as they come free, the largest
  // first, so that no thread is left with a large one at the end.
  const size_t Buckets = Count.size();
  std::vector<uint32_t> Order(Buckets);
  for (uint32_t b = 0; b < Buckets; ++b) Order[b] = b;
  if (Threads > 1)
    std::sort(Order.begin(), Order.end(),
              [&Count](uint32_t X, uint32_t Y) { return Count[X] > Count[Y]; });
  std::atomic<size_t> Next{0};
  RunOnThreads(Threads, [&](unsigned) {
    std::vector<uint64_t> Local;
    for (size_t k; (k = Next.fetch_add(1)) < Buckets;) {
      const uint32_t b = Order[k];
      SortWords(Bytes + 8 * size_t{Start[b]}, Count[b], Local);
    }
  });

  const uint64_t SlotMask = Book->SlotBits ? (uint64_t{1} << Book->SlotBits) - 1 : 0;
  ExpandInPlace(Bytes, N, Threads, [&Book, SlotMask](uint64_t Word, size_t) {
    return std::pair{static_cast<int32_t>(Word & SlotMask), Book->Unpack(Word)};
  });
  return true;
}
