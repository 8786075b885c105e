// A stable sort of sort-index entries by their keys. Keys compare as eight
// unsigned bytes (memcmp order); entries with equal keys keep the order they
// stood in, so every sort here gives exactly what std::stable_sort by key
// gives. It knows nothing of forms or files: a caller whose keys order in
// another way (signed integers) turns them into memcmp order first. The sorts
// work in place, with no buffer beyond the few bytes per entry named below.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "os/LittleEndian.h"

// One sort-index entry: the record's slot and its 8-byte sort key.
struct TIndexEntry {
  int32_t RecNo;
  uint8_t Key[8];
};

// A key's eight bytes as one number whose order is memcmp's (big-endian),
// and back.
inline uint64_t KeyNumber(const uint8_t (&Key)[8]) {
  return LoadBig64(Key);
}

inline void SetKeyNumber(uint8_t (&Key)[8], uint64_t Number) {
  StoreBig64(Key, Number);
}

// The bits set in any and in all of a set of keys, each key read as one
// big-endian number: a radix pass needs to look only where they differ, and
// only at the digits that lie between them.
struct TKeyBits {
  uint64_t Any = 0;
  uint64_t All = ~uint64_t{0};
  void Add(uint64_t Word) {
    Any |= Word;
    All &= Word;
  }
  uint64_t Differing() const { return Any ^ All; }
};

// Turns the sizes of the buckets Low to High, counted in Head, into where
// each bucket starts (Head) and ends (End), the buckets laid out in order.
inline void BucketBounds(uint32_t* Head, uint32_t* End, size_t Low, size_t High) {
  uint32_t Start = 0;
  for (size_t b = Low; b <= High; ++b) {
    const uint32_t Count = Head[b];
    Head[b] = Start;
    Start += Count;
    End[b] = Start;
  }
}

// The places of a plain array as SwapIntoBuckets reaches them: Get and Put
// the item at a position, Swap the items of two positions, Trade the item in
// hand for the one at a position. Memory reached only byte-wise brings places
// of its own with the same four operations.
template <class TItem>
struct TArrayPlaces {
  TItem* A;
  const TItem& Get(size_t At) const { return A[At]; }
  void Put(size_t At, const TItem& Item) const { A[At] = Item; }
  void Swap(size_t X, size_t Y) const { std::swap(A[X], A[Y]); }
  void Trade(size_t At, TItem& Item) const { std::swap(Item, A[At]); }
};

// Moves every item of the buckets Low to High into its own bucket, in place.
// Head[b] and End[b] are where bucket b starts and ends (see BucketBounds),
// in arrays or vectors indexed by bucket; Digit(Item) is the bucket an item
// belongs in. On return every Head[b] equals End[b]. A place keeps swapping
// its item home until the item it holds belongs there. With Chains above 1,
// that many places of a bucket swap at a time, so that as many chains of cache
// misses overlap; 1 suits items already in the cache. Items are swapped and
// traded where they lie rather than copied out and back: with an entry copied
// to the stack and its key read back from there, the sort ran twice as slow.
template <int Chains, class TPlaces, class THeads, class TEnds, class TDigit>
inline void SwapIntoBuckets(const TPlaces& Places, THeads& Head, const TEnds& End, size_t Low,
                            size_t High, const TDigit& Digit) {
  static_assert(Chains >= 1);
  for (size_t b = Low; b <= High; ++b) {
    if constexpr (Chains > 1) {
      while (End[b] - Head[b] >= uint32_t{Chains}) {
        const size_t First = Head[b];
        for (int k = 0; k < Chains; ++k)
          Places.Swap(First + k, Head[Digit(Places.Get(First + k))]++);
        // Items swapped into the bucket from itself stay put; the head moves
        // over the places that now hold items of this bucket.
        while (Head[b] < End[b] && Digit(Places.Get(Head[b])) == b) ++Head[b];
      }
    }
    while (Head[b] < End[b]) {
      auto Moving = Places.Get(Head[b]);
      size_t Home = Digit(Moving);
      while (Home != b) {
        Places.Trade(Head[Home]++, Moving);
        Home = Digit(Moving);
      }
      Places.Put(Head[b]++, Moving);
    }
  }
}

// Sorts A by key, then by RecNo as an unsigned number: the stable order when
// A stands in RecNo order (ascending, distinct), as an index does right after
// it is read from the file. Bits, when given, must be those of A's keys.
void SortFromSlotOrder(TIndexEntry* A, size_t N);
void SortFromSlotOrder(TIndexEntry* A, size_t N, const TKeyBits& Bits);

// Sorts entries in any order stably; takes 4 bytes per entry while it runs.
void SortFromAnyOrder(TIndexEntry* A, size_t N);

// Sorts stably entries that are in key order but for those at the positions
// Moved (ascending, distinct, each below N); takes 16 bytes per moved entry.
void SortFromKeyOrder(TIndexEntry* A, size_t N, const std::vector<int32_t>& Moved);
