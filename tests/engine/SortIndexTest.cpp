// The sort index as the engine builds it from a table file, with no form: each
// order it gives is the stable order of the records' keys, whether it is
// built on one thread or several, sorted again after a few keys changed, or
// built again after the file shrank.
#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "engine/EngineFixture.h"
#include "engine/SortKey.h"

namespace {

class SortIndexTest : public TEngineTest {
 protected:
  // Records with IDs and names drawn from small sets, so that keys tie often;
  // the IDs include negative numbers.
  std::vector<TNameRecord> DrawRecords(int32_t N, unsigned Seed) const {
    std::mt19937 Random(Seed);
    const char* Names[] = {"able", "Able", "baker", "BAKER", "cole", "Colette", "", "Zed"};
    std::vector<TNameRecord> Records;
    for (int32_t i = 0; i < N; ++i)
      Records.push_back(
          {static_cast<int32_t>(Random() % 40) - 20, Names[Random() % 8], std::to_string(i)});
    return Records;
  }
  // Slots (all of them in file order by default) in the stable order of their
  // keys for FieldNo, read from the file.
  std::vector<int32_t> ExpectedOrder(const TTableEngine& Engine, int32_t FieldNo,
                                     std::vector<int32_t> Slots = {}) const {
    const std::string Bytes = FileBytes();
    const TKeySource Key = Engine.KeySourceOf(FieldNo);
    if (Slots.empty()) {
      Slots.resize(static_cast<size_t>(SlotCount()));
      std::iota(Slots.begin(), Slots.end(), 0);
    }
    auto KeyOf = [&](int32_t S) {
      return SortableKey(reinterpret_cast<const uint8_t*>(Bytes.data()) + NameSlotOffset(S), Key);
    };
    std::stable_sort(Slots.begin(), Slots.end(),
                     [&](int32_t A, int32_t B) { return KeyOf(A) < KeyOf(B); });
    return Slots;
  }
  static std::vector<int32_t> Order(const TTableEngine& Engine) {
    std::vector<int32_t> Slots;
    for (int32_t p = 0; p < Engine.Index().Size(); ++p)
      Slots.push_back(Engine.Index().RecordSlot(p));
    return Slots;
  }
  static bool Sort(TTableEngine& Engine, int32_t FieldNo) {
    return Engine.Index().Sort(Engine.IndexSource(FieldNo, [&Engine] {
      bool Failed = false;
      return Engine.RecordCount(Failed);
    }));
  }
};

TEST_F(SortIndexTest, FirstSortGivesTheStableOrderOfTheKeysOnOneThreadOrSeveral) {
  const struct {
    int32_t Records;
    int32_t FewestPerThread;  // 0: the engine's own
  } Cases[] = {{0, 0}, {1, 0}, {2, 0}, {300, 0}, {300, 1}, {2000, 64}};
  for (const auto& C : Cases)
    for (const int32_t FieldNo : {0, 1, 2}) {
      SCOPED_TRACE(std::to_string(C.Records) + " records, field " + std::to_string(FieldNo) +
                   ", fewest per thread " + std::to_string(C.FewestPerThread));
      WriteTable(DrawRecords(C.Records, 7), C.Records);
      auto Engine = OpenEngine();
      if (C.FewestPerThread > 0) Engine->Index().SetFewestRecordsPerThread(C.FewestPerThread);
      EXPECT_TRUE(Sort(*Engine, FieldNo));
      EXPECT_TRUE(Engine->Index().Valid());
      EXPECT_EQ(Engine->Index().Size(), C.Records);
      EXPECT_EQ(Order(*Engine), ExpectedOrder(*Engine, FieldNo));
    }
}

// Edits change a few keys, then many: the sort after them gives the stable
// sort of the order before, by the new keys, ties keeping where they stood.
TEST_F(SortIndexTest, SortAfterChangedKeysIsAStableSortOfTheOrderBefore) {
  for (const int32_t Changes : {1, 5, 200}) {
    SCOPED_TRACE(Changes);
    WriteTable(DrawRecords(400, 11), 400);
    auto Engine = OpenEngine();
    ASSERT_TRUE(Sort(*Engine, 1));
    const std::vector<int32_t> Before = Order(*Engine);
    std::mt19937 Random(static_cast<unsigned>(Changes));
    for (int32_t i = 0; i < Changes; ++i) {
      const auto Position = static_cast<int32_t>(Random() % 400);
      std::vector<uint8_t> Record;
      Read(*Engine, Engine->Index().RecordSlot(Position), Record);
      SetLastName(Record, std::string(1, static_cast<char>('a' + Random() % 26)));
      int32_t Moved = 0;
      bool Switched = false;
      ASSERT_EQ(
          Engine->Save(Record.data(), false, Engine->Index().RecordSlot(Position), Moved, Switched),
          TTableError::None);
      Engine->Index().RefreshKey(Position, Record.data(), Engine->KeySourceOf(1));
    }
    ASSERT_TRUE(Sort(*Engine, 1));
    EXPECT_EQ(Order(*Engine), ExpectedOrder(*Engine, 1, Before));
  }
}

TEST_F(SortIndexTest, IndexBuiltAgainFollowsAFileThatShrank) {
  WriteTable(DrawRecords(50, 3), 50);
  auto Engine = OpenEngine();
  ASSERT_TRUE(Sort(*Engine, 1));
  WriteTable(DrawRecords(20, 5), 20);
  Engine->Index().Invalidate();
  ASSERT_TRUE(Sort(*Engine, 1));
  EXPECT_EQ(Engine->Index().Size(), 20);
  EXPECT_EQ(Order(*Engine), ExpectedOrder(*Engine, 1));
}

TEST_F(SortIndexTest, PositionsOutsideTheIndexMapToThemselves) {
  WriteTable(DrawRecords(3, 1), 3);
  auto Engine = OpenEngine();
  EXPECT_FALSE(Engine->Index().Valid());
  EXPECT_EQ(Engine->Index().RecordSlot(2), 2);
  ASSERT_TRUE(Sort(*Engine, 1));
  EXPECT_EQ(Engine->Index().RecordSlot(-1), -1);
  EXPECT_EQ(Engine->Index().RecordSlot(3), 3);
}

}  // namespace
