// The sort of index entries on its own, without a form or a file: each way in
// gives what std::stable_sort by key gives, for the sizes either side of where
// the sort changes method and the key sets that send it down each path.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/IndexSort.h"

namespace {

using TKey = std::array<uint8_t, 8>;

TKey TextKey(const std::string& Text) {
  TKey Key{};
  std::memcpy(Key.data(), Text.data(), std::min(Text.size(), Key.size()));
  return Key;
}

// A signed number as memcmp-ordered bytes: big-endian with the sign bit flipped.
TKey IntegerKey(int32_t Value) {
  const uint32_t Bits = static_cast<uint32_t>(Value) ^ 0x80000000u;
  TKey Key{};
  for (int i = 0; i < 4; ++i)
    Key[static_cast<size_t>(i)] = static_cast<uint8_t>(Bits >> (24 - 8 * i));
  return Key;
}

// Key sets, each a function of the entry's number and a random source.
using TKeyMaker = std::function<TKey(size_t, std::mt19937&)>;

const struct {
  const char* Name;
  TKeyMaker Make;
} KeySets[] = {
    {"random bytes",
     [](size_t, std::mt19937& R) {
       TKey Key;
       for (uint8_t& B : Key) B = static_cast<uint8_t>(R());
       return Key;
     }},
    {"all keys equal", [](size_t, std::mt19937&) { return TextKey("same"); }},
    {"few distinct keys",
     [](size_t, std::mt19937& R) { return TextKey(std::string(1, 'a' + R() % 3)); }},
    {"long shared prefixes",
     [](size_t, std::mt19937& R) {
       return TextKey("abcdef" + std::string(1, static_cast<char>('a' + R() % 4)) +
                      std::string(1, static_cast<char>(R() % 2 ? 0 : 0xF0)));
     }},
    {"negative and positive integers",
     [](size_t, std::mt19937& R) { return IntegerKey(static_cast<int32_t>(R() % 41) - 20); }},
    {"integers at both ends",
     [](size_t i, std::mt19937&) {
       return IntegerKey(i % 2 ? INT32_MIN + static_cast<int32_t>(i % 5) : INT32_MAX - 1);
     }},
    {"keys already ascending",
     [](size_t i, std::mt19937&) { return IntegerKey(static_cast<int32_t>(i / 3)); }},
};

// Around the size below which the sort goes entry by entry, and large enough
// for several radix passes.
const size_t Sizes[] = {0, 1, 2, 31, 32, 33, 64, 1000, 70000};

std::vector<TIndexEntry> MakeEntries(size_t N, const TKeyMaker& Make, std::mt19937& Random) {
  std::vector<TIndexEntry> Entries(N);
  for (size_t i = 0; i < N; ++i) {
    Entries[i].RecNo = static_cast<int32_t>(i);
    const TKey Key = Make(i, Random);
    std::memcpy(Entries[i].Key, Key.data(), Key.size());
  }
  return Entries;
}

std::vector<TIndexEntry> StableByKey(std::vector<TIndexEntry> Entries) {
  std::stable_sort(Entries.begin(), Entries.end(), [](const TIndexEntry& A, const TIndexEntry& B) {
    return std::memcmp(A.Key, B.Key, sizeof A.Key) < 0;
  });
  return Entries;
}

// Compares whole entries: a sort must carry each key with its RecNo.
void ExpectSame(const std::vector<TIndexEntry>& Got, const std::vector<TIndexEntry>& Want) {
  ASSERT_EQ(Got.size(), Want.size());
  for (size_t i = 0; i < Got.size(); ++i) {
    ASSERT_EQ(Got[i].RecNo, Want[i].RecNo) << "at " << i;
    ASSERT_EQ(std::memcmp(Got[i].Key, Want[i].Key, sizeof Got[i].Key), 0) << "at " << i;
  }
}

// Runs Check for every key set and size.
void ForEachCase(const std::function<void(std::vector<TIndexEntry>, std::mt19937&)>& Check) {
  for (const auto& Set : KeySets) {
    for (size_t N : Sizes) {
      SCOPED_TRACE(std::string(Set.Name) + ", " + std::to_string(N) + " entries");
      std::mt19937 Random(static_cast<uint32_t>(N) + 17);
      Check(MakeEntries(N, Set.Make, Random), Random);
    }
  }
}

}  // namespace

TEST(IndexSortTest, EntriesInSlotOrderSortAsAStableSortByKey) {
  ForEachCase([](std::vector<TIndexEntry> Entries, std::mt19937&) {
    const std::vector<TIndexEntry> Want = StableByKey(Entries);
    SortFromSlotOrder(Entries.data(), Entries.size());
    ExpectSame(Entries, Want);
  });
}

TEST(IndexSortTest, EntriesInAnyOrderSortAsAStableSortByKey) {
  ForEachCase([](std::vector<TIndexEntry> Entries, std::mt19937& Random) {
    // RecNos in no order, some of them negative or above the entry count.
    std::shuffle(Entries.begin(), Entries.end(), Random);
    for (TIndexEntry& E : Entries)
      if (Random() % 4 == 0) E.RecNo = static_cast<int32_t>(Random());
    const std::vector<TIndexEntry> Want = StableByKey(Entries);
    SortFromAnyOrder(Entries.data(), Entries.size());
    ExpectSame(Entries, Want);
  });
}

TEST(IndexSortTest, SortedEntriesWithAFewChangedKeysSortAsAStableSortByKey) {
  ForEachCase([](std::vector<TIndexEntry> Entries, std::mt19937& Random) {
    if (Entries.empty()) return;
    Entries = StableByKey(Entries);
    // Moved keys take the keys of other entries, so that they tie with those,
    // or keys below and above all others.
    std::vector<int32_t> Moved;
    for (size_t i = 0; i < Entries.size(); ++i) {
      if (Random() % 5 != 0 && i != 0 && i + 1 != Entries.size()) continue;
      Moved.push_back(static_cast<int32_t>(i));
      const size_t Other = Random() % Entries.size();
      std::memcpy(Entries[i].Key, Entries[Other].Key, sizeof Entries[i].Key);
      if (Random() % 7 == 0) std::memset(Entries[i].Key, Random() % 2 ? 0xFF : 0, 8);
    }
    const std::vector<TIndexEntry> Want = StableByKey(Entries);
    SortFromKeyOrder(Entries.data(), Entries.size(), Moved);
    ExpectSame(Entries, Want);
  });
}
