// The first sort of keys fresh from the file, on its own: packed into words
// and sorted on any number of threads, the entries come out as a stable sort
// by key gives them, with each key's own bytes; keys whose codes are too wide
// are left for the other sort untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/PackedSort.h"

namespace {

// Room for N entries holding N sortable keys, key i at byte 8 i.
struct TKeys {
  std::vector<TIndexEntry> Entries;
  std::vector<uint64_t> Keys;
  TKeyBytesSeen Seen;

  explicit TKeys(std::vector<uint64_t> Values) : Entries(Values.size()), Keys(std::move(Values)) {
    if (!Keys.empty()) std::memcpy(Entries.data(), Keys.data(), 8 * Keys.size());
    for (uint64_t Key : Keys) Seen.Add(Key);
  }

  // What a stable sort by key gives: slot order among equal keys.
  std::vector<TIndexEntry> Expected() const {
    std::vector<size_t> Slots(Keys.size());
    for (size_t i = 0; i < Slots.size(); ++i) Slots[i] = i;
    std::stable_sort(Slots.begin(), Slots.end(),
                     [this](size_t A, size_t B) { return Keys[A] < Keys[B]; });
    std::vector<TIndexEntry> Result;
    for (size_t Slot : Slots) Result.push_back(Entry(Slot));
    return Result;
  }

  TIndexEntry Entry(size_t Slot) const {
    TIndexEntry E{static_cast<int32_t>(Slot), {}};
    for (int i = 0; i < 8; ++i) E.Key[i] = static_cast<uint8_t>(Keys[Slot] >> (56 - 8 * i));
    return E;
  }
};

void ExpectSame(const std::vector<TIndexEntry>& Got, const std::vector<TIndexEntry>& Want) {
  ASSERT_EQ(Got.size(), Want.size());
  for (size_t i = 0; i < Got.size(); ++i) {
    ASSERT_EQ(Got[i].RecNo, Want[i].RecNo) << "at " << i;
    ASSERT_EQ(std::memcmp(Got[i].Key, Want[i].Key, 8), 0) << "at " << i;
  }
}

using TKeyMaker = std::function<uint64_t(size_t, std::mt19937&)>;

uint64_t Text(const std::string& Chars) {
  uint64_t Key = 0;
  for (size_t i = 0; i < 8 && i < Chars.size(); ++i)
    Key |= uint64_t{static_cast<uint8_t>(Chars[i])} << (56 - 8 * i);
  return Key;
}

// Key sets whose codes fit a word beside the slot.
const struct {
  const char* Name;
  TKeyMaker Make;
} Packable[] = {
    {"names from a few letters",
     [](size_t, std::mt19937& R) {
       std::string Name;
       for (size_t n = 1 + R() % 7; n > 0; --n) Name += static_cast<char>('a' + R() % 6);
       return Text(Name);
     }},
    {"all keys equal", [](size_t, std::mt19937&) { return Text("same"); }},
    {"long shared prefixes",
     [](size_t, std::mt19937& R) { return Text("abcdef" + std::string(1, 'a' + R() % 4)); }},
    {"integers, negative ones among them",
     [](size_t, std::mt19937& R) {
       const auto Value = static_cast<int32_t>(R() % 2001) - 1000;
       return uint64_t{static_cast<uint32_t>(Value) ^ 0x80000000u} << 32;
     }},
    {"one name for most, many for the rest",
     [](size_t, std::mt19937& R) {
       if (R() % 10 != 0) return Text("smithso");
       std::string Name;
       for (int n = 0; n < 7; ++n) Name += static_cast<char>('a' + R() % 26);
       return Text(Name);
     }},
    {"integers at both ends",
     [](size_t i, std::mt19937&) { return uint64_t{i % 2 ? 0u : 0xFFFFFFFFu} << 32; }},
};

}  // namespace

TEST(PackedSortTest, EntriesComeOutAsAStableSortByKeyOnAnyNumberOfThreads) {
  // Sizes around the point from which the entries are remade on several
  // threads, and one where most keys fall in a bucket larger than the cache.
  const size_t Sizes[] = {0, 1, 2, 33, 1000, 70000, 200000};
  for (const auto& Set : Packable) {
    for (size_t N : Sizes) {
      for (unsigned Threads : {1u, 3u}) {
        SCOPED_TRACE(testing::Message()
                     << Set.Name << ", " << N << " keys, " << Threads << " threads");
        std::mt19937 Random(static_cast<uint32_t>(N));
        std::vector<uint64_t> Values(N);
        for (size_t i = 0; i < N; ++i) Values[i] = Set.Make(i, Random);
        TKeys Keys(std::move(Values));
        ASSERT_TRUE(SortPackedKeys(Keys.Entries.data(), N, Keys.Seen, Threads));
        ExpectSame(Keys.Entries, Keys.Expected());
      }
    }
  }
}

TEST(PackedSortTest, KeysTooWideToPackAreLeftAsTheyAre) {
  std::mt19937 Random(5);
  std::vector<uint64_t> Values(600);
  for (uint64_t& Value : Values) Value = (uint64_t{Random()} << 32 | Random()) & ~uint64_t{0xFF};
  TKeys Keys(Values);
  EXPECT_FALSE(SortPackedKeys(Keys.Entries.data(), Values.size(), Keys.Seen, 2));
  EXPECT_EQ(std::memcmp(Keys.Entries.data(), Values.data(), 8 * Values.size()), 0);
}

TEST(PackedSortTest, SpreadKeysGivesEntriesInSlotOrder) {
  for (size_t N : {size_t{0}, size_t{5}, size_t{200000}}) {
    for (unsigned Threads : {1u, 2u}) {
      SCOPED_TRACE(testing::Message() << N << " keys, " << Threads << " threads");
      std::vector<uint64_t> Values(N);
      for (size_t i = 0; i < N; ++i) Values[i] = 0x0102030405060708u * (i % 7) + i;
      TKeys Keys(Values);
      SpreadKeys(Keys.Entries.data(), N, Threads);
      std::vector<TIndexEntry> Want;
      for (size_t i = 0; i < N; ++i) Want.push_back(Keys.Entry(i));
      ExpectSame(Keys.Entries, Want);
    }
  }
}
