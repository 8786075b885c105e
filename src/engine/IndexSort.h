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
#include <vector>

#include "platform/LittleEndian.h"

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
