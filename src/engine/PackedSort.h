// The first sort of keys fresh from the file, on several threads. Each key
// becomes a dense code (only the byte values that occur at each of its eight
// positions count) and is packed with its slot into one 64-bit word,
// code << slot bits | slot; the words are distinct, so sorting them in any
// way gives the stable order by key, then slot. The result is exactly what
// SortFromSlotOrder gives, in the index's own memory and nothing more.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/IndexSort.h"

// Which byte values occur at each position of a set of sortable keys
// (position 0 being the key's most significant byte), noted as keys are made.
struct TKeyBytesSeen {
  uint8_t Seen[8][256] = {};
  void Add(uint64_t Key) {
    for (int p = 0; p < 8; ++p) Seen[p][(Key >> (56 - 8 * p)) & 0xFF] = 1;
  }
  void Merge(const TKeyBytesSeen& Other);
};

// Takes N sortable keys, key i for slot i, stored as native 8-byte numbers in
// the first 8 N bytes of Entries (room for N entries), and leaves there the N
// entries sorted by key, then slot: RecNo the slot, Key the key's big-endian
// bytes. Seen must be what the keys hold. Uses up to Threads threads, the
// calling one among them. False, with nothing changed, when a code and a slot
// together take more than 64 bits.
bool SortPackedKeys(TIndexEntry* Entries, size_t N, const TKeyBytesSeen& Seen, unsigned Threads);

// Turns N sortable keys stored as in SortPackedKeys into N entries in slot
// order (RecNo the slot, Key the key's big-endian bytes), in place, on up to
// Threads threads.
void SpreadKeys(TIndexEntry* Entries, size_t N, unsigned Threads);
