// The sort index as the engine builds it from a table file, with no form: each
// order it gives is the stable order of the records' keys, whether it is
// built on one thread or several, sorted again after a few keys changed, or
// built again after the file shrank; and the key each entry holds is the
// key rule's.
#include <unistd.h>

#include <algorithm>
#include <cstring>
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

// The entries' keys, slot by slot: a string field's first seven characters
// up to a NUL, ASCII capitals lowered and nothing else changed, then zeros; an
// integer's native bytes, then zeros.
TEST_F(SortIndexTest, EachEntryHoldsItsRecordsKeyByTheKeyRule) {
  WriteTable({{-2, "ABCDEFGHIJ", ""},
              {7, "Ab", ""},
              {1, std::string("x\0yz", 4), ""},
              {3, "\xC4rger", ""},
              {0, "@AZ[`az{", ""},  // the characters either side of the capitals
              {0,
               "\xC1\xDA"
               "B\xE1",
               ""}},
             8);
  auto Engine = OpenEngine();
  auto ByRecNo = [&Engine] {
    std::vector<TIndexEntry> Entries(Engine->Index().Entries(),
                                     Engine->Index().Entries() + Engine->Index().Size());
    std::sort(Entries.begin(), Entries.end(),
              [](const TIndexEntry& A, const TIndexEntry& B) { return A.RecNo < B.RecNo; });
    return Entries;
  };
  ASSERT_TRUE(Sort(*Engine, 1));
  std::vector<TIndexEntry> Entries = ByRecNo();
  ASSERT_EQ(Entries.size(), 6u);
  const uint8_t Expected[6][8] = {{'a', 'b', 'c', 'd', 'e', 'f', 'g', 0},
                                  {'a', 'b', 0, 0, 0, 0, 0, 0},
                                  {'x', 0, 0, 0, 0, 0, 0, 0},
                                  {0xC4, 'r', 'g', 'e', 'r', 0, 0, 0},
                                  {'@', 'a', 'z', '[', '`', 'a', 'z', 0},
                                  {0xC1, 0xDA, 'b', 0xE1, 0, 0, 0, 0}};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(std::memcmp(Entries[i].Key, Expected[i], 8), 0) << i;

  // Another field: the index is built again, as the form does on a change of
  // sort field.
  Engine->Index().Invalidate();
  ASSERT_TRUE(Sort(*Engine, 0));
  Entries = ByRecNo();
  ASSERT_EQ(Entries.size(), 6u);
  const uint8_t MinusTwo[8] = {0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(Entries[0].Key, MinusTwo, 8), 0);
}

// Orders pinned by hand: integers by sign, strings by the key rule, ties and
// keys already in order where the file has them, and a field of a kind that
// gives no key leaving the file's order. Each field of a case is sorted in turn on one engine, the
// index built again for each, as the form does on a change of sort field.
TEST_F(SortIndexTest, SortGivesTheKeysOrderWithTiesInFileOrder) {
  // ID (an integer) and a field of a kind no sort knows, in records of 8 bytes.
  const auto OddShape = [] {
    return TFieldCodec({{"N", fkInteger, 4, true}, {"Odd", 7, 0, true}}, 8);
  };
  auto OddTable = [](const std::vector<int32_t>& Values) {
    std::string Bytes = NameHeaderBytes(0);
    for (const int32_t V : Values) {
      uint8_t Record[8] = {};
      PutLittleEndian32(V, Record);
      Bytes.append(reinterpret_cast<const char*>(Record), sizeof Record);
    }
    return Bytes;
  };
  const struct {
    const char* Name;
    std::function<TFieldCodec()> Shape;
    std::string Table;
    std::vector<int32_t> Fields;
    std::vector<int32_t> Expected;
  } Cases[] = {
      {"integers signed, with ties",
       NameShape,
       NameTableBytes({{5, "", ""},
                       {-1, "", ""},
                       {0, "", ""},
                       {-1, "", ""},
                       {INT32_MIN, "", ""},
                       {INT32_MAX, "", ""}},
                      0),
       {0},
       {4, 1, 3, 2, 0, 5}},
      {"keys already in order",
       NameShape,
       NameTableBytes({{-3, "a", ""}, {-3, "A", ""}, {0, "ab", ""}, {8, "ab", ""}, {9, "b", ""}},
                      0),
       {0, 1},
       {0, 1, 2, 3, 4}},
      {"strings without regard to ASCII case, bytes above 127 after ASCII",
       NameShape,
       NameTableBytes({{0, "beta", ""},
                       {1, "Alpha", ""},
                       {2, "alp", ""},
                       {3, "\xE9t\xE9", ""},
                       {4, "ALPHABETA", ""},  // ties with slot 5 on seven characters
                       {5, "alphabetic", ""},
                       {6, "", ""},
                       {7, "BETA", ""}},
                      0),
       {1},
       {6, 2, 1, 4, 5, 0, 7, 3}},
      {"field of another kind", OddShape, OddTable({3, 1, 2}), {1}, {0, 1, 2}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteFileBytes(TablePath(), C.Table);
    TTableEngine Engine(PosixFileSystem(), std::chrono::milliseconds(2000));
    ASSERT_EQ(Engine.Open(TablePath(), C.Shape), TTableError::None);
    for (const int32_t FieldNo : C.Fields) {
      SCOPED_TRACE(FieldNo);
      Engine.Index().Invalidate();
      EXPECT_TRUE(Sort(Engine, FieldNo));
      EXPECT_EQ(Order(Engine), C.Expected);
    }
  }
}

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

// The file cut short by someone else since the last build, then sorted on
// another field: the index holds the slots that are left, and only those.
TEST_F(SortIndexTest, IndexBuiltOnAnotherFieldAfterTheFileWasCutShortHoldsTheSlotsLeft) {
  WriteTable({{4, "e", ""}, {3, "d", ""}, {2, "c", ""}, {1, "b", ""}, {0, "a", ""}}, 5);
  auto Engine = OpenEngine();
  ASSERT_TRUE(Sort(*Engine, 1));
  EXPECT_EQ(Order(*Engine), (std::vector<int32_t>{4, 3, 2, 1, 0}));
  ASSERT_EQ(::truncate(TablePath().c_str(), NameSlotOffset(3)), 0);
  Engine->Index().Invalidate();
  ASSERT_TRUE(Sort(*Engine, 0));
  EXPECT_EQ(Order(*Engine), (std::vector<int32_t>{2, 1, 0}));
}

// A delete, its undo, the undo of an import and its redo change the slots
// under a sorted index: the index follows them without being read again,
// and gives what a fresh sort of the table as it is now gives; a record
// taken out and put back returns to its place.
TEST_F(SortIndexTest, IndexFollowsRecordsTakenOutAndPutBackWithoutASort) {
  // Distinct IDs, some negative, in no order: a record put back must not
  // find its ID taken.
  std::vector<TNameRecord> Table = DrawRecords(300, 21);
  for (int32_t i = 0; i < 300; ++i) Table[static_cast<size_t>(i)].Id = i * 7919 % 300 - 100;
  for (const int32_t FieldNo : {0, 1}) {
    SCOPED_TRACE(FieldNo);
    WriteTable(Table, 300);
    auto Engine = OpenEngine();
    ASSERT_TRUE(Sort(*Engine, FieldNo));
    const std::vector<int32_t> Start = Order(*Engine);
    const auto Check = [&](const char* Step) {
      SCOPED_TRACE(Step);
      EXPECT_TRUE(Engine->Index().Valid());
      EXPECT_EQ(Order(*Engine), ExpectedOrder(*Engine, FieldNo));
    };
    bool Switched = false;
    for (const int32_t Position : {0, 150, 299}) {
      const int32_t Slot = Engine->Index().RecordSlot(Position);
      std::vector<uint8_t> Record;
      Read(*Engine, Slot, Record);
      ASSERT_EQ(Engine->DeleteRecord(Slot, Record.data(), nullptr, Switched), TTableError::None);
      Check("delete");
      ASSERT_EQ(Engine->RestoreRecord(Slot, Record.data(), nullptr, Switched), TTableError::None);
      Check("undo of the delete");
      EXPECT_EQ(Order(*Engine), Start);
    }
    // The last 40 records are an import, IDs 1260 to 1299.
    std::vector<TNameRecord> Imported = Table;
    for (int32_t i = 260; i < 300; ++i) Imported[static_cast<size_t>(i)].Id = 1000 + i;
    WriteTable(Imported, 1300);
    Engine->Index().Invalidate();
    ASSERT_TRUE(Sort(*Engine, FieldNo));
    std::vector<uint8_t> Taken;
    int32_t Removed = 0;
    ASSERT_EQ(Engine->RemoveIdRange(
                  1260, 40,
                  [&](const uint8_t* Bytes, int32_t Count) {
                    Taken.insert(Taken.end(), Bytes, Bytes + Count * kNameRecordSize);
                    return true;
                  },
                  nullptr, Removed, Switched),
              TTableError::None);
    ASSERT_EQ(Removed, 40);
    Check("undo of an import");
    int32_t FirstSlot = -1;
    ASSERT_EQ(Engine->PutBackRecords(
                  40,
                  [&](int64_t First, int32_t Count, uint8_t* Out) {
                    std::copy_n(Taken.begin() + First * kNameRecordSize, Count * kNameRecordSize,
                                Out);
                    return true;
                  },
                  FirstSlot, Switched),
              TTableError::None);
    EXPECT_TRUE(Engine->Index().Valid());
    ASSERT_TRUE(Sort(*Engine, FieldNo));
    Check("redo of the import");
  }
}

// Keys changed since the last sort and records taken out or put back in
// between: the next sort still gives the stable sort of the order before.
TEST_F(SortIndexTest, RecordsTakenOutBetweenEditsAndTheNextSortKeepItStable) {
  WriteTable(DrawRecords(200, 7), 200);
  auto Engine = OpenEngine();
  ASSERT_TRUE(Sort(*Engine, 1));
  std::vector<uint8_t> Record;
  const auto Edit = [&](int32_t Position, const char* Name) {
    const int32_t Slot = Engine->Index().RecordSlot(Position);
    Read(*Engine, Slot, Record);
    SetLastName(Record, Name);
    int32_t Moved = 0;
    bool Switched = false;
    ASSERT_EQ(Engine->Save(Record.data(), false, Slot, Moved, Switched), TTableError::None);
    Engine->Index().RefreshKey(Position, Record.data(), Engine->KeySourceOf(1));
  };
  Edit(10, "zz");
  Edit(120, "aa");
  // The order the edited index stands in, by slots as they will be after the
  // delete of the record at position 50.
  const int32_t Gone = Engine->Index().RecordSlot(50);
  std::vector<int32_t> Before;
  for (const int32_t Slot : Order(*Engine))
    if (Slot != Gone) Before.push_back(Slot > Gone ? Slot - 1 : Slot);
  Read(*Engine, Gone, Record);
  bool Switched = false;
  ASSERT_EQ(Engine->DeleteRecord(Gone, Record.data(), nullptr, Switched), TTableError::None);
  ASSERT_TRUE(Engine->Index().Valid());
  ASSERT_TRUE(Sort(*Engine, 1));
  EXPECT_EQ(Order(*Engine), ExpectedOrder(*Engine, 1, Before));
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
