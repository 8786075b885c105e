// The sort index as the form drives it: the order it gives as the form sorts
// and edits, exactly the one of a plain exchange sort of the keys, and the
// records the cursor shows over it.
#include <unistd.h>

#include <QLineEdit>
#include <algorithm>
#include <cstring>
#include <random>

#include "support/TShapeForm.h"
#include "support/TableFixture.h"

namespace {

std::vector<int32_t> Slots(const TDataForm& Form) {
  std::vector<int32_t> Result;
  for (int32_t i = 0; i < Form.IndexSize(); ++i) Result.push_back(Form.RecordSlot(i));
  return Result;
}

// The reference order: passes of neighbour exchanges until one exchanges nothing.
void ExchangeSort(std::vector<TIndexEntry>& Entries, bool Integer) {
  auto NeedsSwap = [Integer](const TIndexEntry& A, const TIndexEntry& B) {
    if (Integer) {
      int32_t KA, KB;
      std::memcpy(&KA, A.Key, 4);
      std::memcpy(&KB, B.Key, 4);
      return KA > KB;
    }
    return std::memcmp(A.Key, B.Key, 8) > 0;
  };
  for (bool Swapped = true; Swapped;) {
    Swapped = false;
    for (size_t i = 0; i + 1 < Entries.size(); ++i)
      if (NeedsSwap(Entries[i], Entries[i + 1])) {
        std::swap(Entries[i], Entries[i + 1]);
        Swapped = true;
      }
  }
}

std::vector<int32_t> RecNos(const std::vector<TIndexEntry>& Entries) {
  std::vector<int32_t> Result;
  for (const TIndexEntry& E : Entries) Result.push_back(E.RecNo);
  return Result;
}

std::vector<TIndexEntry> Entries(const TDataForm& Form) {
  return std::vector<TIndexEntry>(Form.GetIndex(), Form.GetIndex() + Form.IndexSize());
}

}  // namespace

using SortIndexTest = TTableTest;

TEST_F(SortIndexTest, EmptyTableHasNoEntriesAndPositionsMapToThemselves) {
  OpenNameForm();
  Form->SetSortField(1);
  EXPECT_TRUE(Form->IndexValid());
  EXPECT_EQ(Form->IndexSize(), 0);
  EXPECT_EQ(Form->RecordSlot(0), 0);
  EXPECT_EQ(Form->RecordSlot(5), 5);
}

// A string field too near the record's end for eight characters to be read at
// once: the key still stops at the field's end.
TEST_F(SortIndexTest, ShortStringFieldAtTheRecordsEnd) {
  TShape Shape{{Field("N", fkInteger), Field("S", fkString, 3)}, 8};
  auto* Shaped = TDataForm::CreateOn<TShapeForm>(EngineOptions, nullptr, Shape);
  for (const char* Text : {"Zed", "ab", "AbC", "", "a"}) {
    Shaped->Append();
    Shaped->EditText(1, Text);
    ASSERT_TRUE(Shaped->Post());
  }
  Shaped->SetSortField(1);
  EXPECT_EQ(Slots(*Shaped), (std::vector<int32_t>{3, 4, 1, 2, 0}));
  const uint8_t AbC[8] = {'a', 'b', 'c', 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(Shaped->GetIndex()[3].Key, AbC, 8), 0);
  Shaped->Destroy(true);
}

TEST_F(SortIndexTest, CompareRecordsIsLessOrEqualAfterLowerCasing) {
  OpenNameForm();
  const struct {
    TNameRecord A, B;
    int32_t Field;
    bool Expected;
  } Cases[] = {
      {{1, "", ""}, {2, "", ""}, 0, true},
      {{2, "", ""}, {1, "", ""}, 0, false},
      {{-5, "", ""}, {3, "", ""}, 0, true},
      {{4, "", ""}, {4, "", ""}, 0, true},
      {{0, "abc", ""}, {0, "ABD", ""}, 1, true},
      {{0, "ABD", ""}, {0, "abc", ""}, 1, false},
      {{0, "Ab", ""}, {0, "abc", ""}, 1, true},
      {{0, "abc", ""}, {0, "AB", ""}, 1, false},
      {{0, "", ""}, {0, "", ""}, 1, true},
      {{0, "\xE9", ""}, {0, "z", ""}, 1, false},
      {{0, "abcdefgh1", ""}, {0, "ABCDEFGH2", ""}, 1, true},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(
        Form->CompareRecords(NameRecordBytes(C.A).data(), NameRecordBytes(C.B).data(), C.Field),
        C.Expected)
        << C.A.Id << " " << C.A.LastName << " / " << C.B.Id << " " << C.B.LastName;
  }
}

// The key rule restated: an integer's native bytes, or the first seven
// characters up to a NUL with ASCII capitals lowered; zeros after.
TIndexEntry ExpectedEntry(int32_t Slot, const TNameRecord& Record, int32_t FieldNo) {
  TIndexEntry Entry{Slot, {}};
  if (FieldNo == 0) {
    std::memcpy(Entry.Key, &Record.Id, sizeof Record.Id);
    return Entry;
  }
  for (size_t i = 0; i < std::min<size_t>(Record.LastName.size(), 7); ++i) {
    const auto Ch = static_cast<uint8_t>(Record.LastName[i]);
    if (Ch == 0) break;
    Entry.Key[i] = (Ch >= 'A' && Ch <= 'Z') ? Ch + 32 : Ch;
  }
  return Entry;
}

// Random keys with many ties, shared prefixes, mixed case and negative numbers,
// sorted once from a fresh build and then again after each round of edits that
// changed some keys. The cases take the ways a sort can start: from a fresh
// build; from sorted entries of which a few changed, more than once in a row;
// from more changed entries than the index keeps a list of; and with groups of
// equal keys large enough to be told apart by their slots alone. A fresh build
// packs each key's code and slot into one word, unless names of random bytes
// make the codes too wide, and reads and sorts on several threads when the
// table is large enough for it.
TEST_F(SortIndexTest, OrderEqualsThatOfAnExchangeSort) {
  const char* AllStems[] = {"",         "a",        "A", "ab",    "abcdefg", "ABCDEFG",
                            "abcdefgh", "abcdefgz", "b", "\xE4x", "z",       "Zz"};
  const struct {
    int Records;
    size_t Stems;  // how many of AllStems the names are made from; 0 for random bytes
    int32_t Ids;   // IDs run over this many values around zero
    int Edits;     // per round
    int Rounds;
    int32_t FewestPerThread;  // records; 0 for the program's own choice
  } Cases[] = {
      {1500, std::size(AllStems), 21, 40, 2, 0},
      {200, std::size(AllStems), 21, 100, 1, 0},
      {3000, 3, 3, 10, 1, 0},
      {1500, 0, 1 << 30, 40, 1, 0},
      {4000, std::size(AllStems), 21, 20, 1, 64},
      {4000, 0, 1 << 30, 20, 1, 64},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Records << " records, " << C.Stems << " stems, "
                                    << C.FewestPerThread << " per thread");
    std::mt19937 Random(20261216);
    auto Stem = [&]() -> std::string {
      if (C.Stems > 0) return AllStems[Random() % C.Stems];
      std::string Bytes(7 + Random() % 4, ' ');
      for (char& Ch : Bytes) Ch = static_cast<char>(1 + Random() % 255);
      return Bytes;
    };
    auto Id = [&] {
      return static_cast<int32_t>(Random() % static_cast<uint32_t>(C.Ids)) - C.Ids / 2;
    };
    std::vector<TNameRecord> Records;
    int32_t FreshId = C.Ids;  // above every ID the table starts with
    for (int i = 0; i < C.Records; ++i) {
      std::string Last = Stem();
      if (Random() % 3 == 0) Last += static_cast<char>('a' + Random() % 3);
      Records.push_back({Id(), Last, ""});
    }
    WriteTable(Records, 0);
    OpenNameForm();
    if (C.FewestPerThread > 0) Form->Engine().Index().SetFewestRecordsPerThread(C.FewestPerThread);

    for (int32_t FieldNo : {0, 1}) {
      SCOPED_TRACE(FieldNo);
      Form->SetSortField(FieldNo);
      // The keys the records in the file give now, edits included.
      const std::vector<TNameRecord> Now = AllSlots();
      std::vector<TIndexEntry> Fresh;
      for (size_t Slot = 0; Slot < Now.size(); ++Slot)
        Fresh.push_back(ExpectedEntry(static_cast<int32_t>(Slot), Now[Slot], FieldNo));
      ExchangeSort(Fresh, FieldNo == 0);
      const std::vector<TIndexEntry> Got = Entries(*Form);
      ASSERT_EQ(RecNos(Got), RecNos(Fresh));
      for (size_t i = 0; i < Got.size(); ++i)
        ASSERT_EQ(std::memcmp(Got[i].Key, Fresh[i].Key, 8), 0) << "at " << i;

      // Edits move keys; sorting on the same field again starts from the order
      // the index is in now.
      for (int Round = 0; Round < C.Rounds; ++Round) {
        SCOPED_TRACE(Round);
        for (int Edit = 0; Edit < C.Edits; ++Edit) {
          Form->GoToRecord(static_cast<int32_t>(Random() % Records.size()));
          if (FieldNo == 0) {
            // An ID another record holds is refused; the table's own ties
            // stay, and the edited records move to numbers of their own.
            const int32_t NewId = FreshId++;
            Form->SetFieldValue(0, &NewId, 4);
            TypeLastName(Form->Edit1->text() + "!");
          } else {
            TypeLastName(QString::fromLatin1(Stem()));
          }
          ASSERT_TRUE(Form->Post());
        }
        std::vector<TIndexEntry> Before = Entries(*Form);
        ExchangeSort(Before, FieldNo == 0);
        Form->SetSortField(FieldNo);
        EXPECT_EQ(Slots(*Form), RecNos(Before));
      }
    }
    CloseForm();
  }
}

// The cursor over an index built again after someone else cut the file
// short shows the records that are left, in the new order.
TEST_F(SortIndexTest, CursorOverAnIndexBuiltAfterTheFileShrankShowsTheRecordsLeft) {
  WriteTable({{4, "e", ""}, {3, "d", ""}, {2, "c", ""}, {1, "b", ""}, {0, "a", ""}});
  OpenNameForm();
  Form->SetSortField(1);
  ASSERT_EQ(truncate(TablePath().c_str(), HeaderSize + 3 * kNameRecordSize), 0);
  Form->SetSortField(0);
  for (int32_t Position = 0; Position < 3; ++Position) {
    Form->GoToRecord(Position);
    EXPECT_EQ(Form->Edit1->text(), QString(QChar('c' + Position)));
  }
}
