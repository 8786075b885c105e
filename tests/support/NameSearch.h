// The name table as the search and the filter walk it, for the tools that
// drive them without the form (their tests, the benchmark): the layout, in
// the offsets of NameRecord.h rather than the engine's own, and the orders a
// view gives, file order or one like a sort index's.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/TRecordSearch.h"
#include "support/NameRecord.h"

inline const TSearchLayout kNameLayout{
    kNameHeaderSize, kNameRecordSize, {kLastNameOffset, kFirstNameOffset}, kIdOffset};

// A sort-index entry as the form keeps it: the slot, then an 8-byte key.
struct TOrderEntry {
  int32_t Slot;
  uint8_t Key[8];
};
static_assert(sizeof(TOrderEntry) == 12);

// Every slot of a table of Count records once, shuffled by Seed, so that
// consecutive positions lie anywhere in the file, as in an order on a name.
inline std::vector<TOrderEntry> ShuffledOrder(int32_t Count, uint32_t Seed) {
  std::vector<TOrderEntry> Entries(static_cast<size_t>(Count));
  for (int32_t i = 0; i < Count; ++i) Entries[static_cast<size_t>(i)] = {i, {}};
  std::shuffle(Entries.begin(), Entries.end(), std::mt19937(Seed));
  return Entries;
}

inline TSearchOrder FileOrder(int32_t Count) {
  return {Count, nullptr, 0, 0};
}

// The order of Entries, over Count positions (all of the entries by
// default); positions past them are their own slots.
inline TSearchOrder SortedOrder(const std::vector<TOrderEntry>& Entries, int32_t Count = -1) {
  const auto Size = static_cast<int32_t>(Entries.size());
  return {Count < 0 ? Size : Count, Entries.data(), Size, sizeof(TOrderEntry)};
}
