// The record cursor: moves and their flags, saving before a move, new records
// and their auto-number, and changing the order.
#include <QLineEdit>

#include "support/TableFixture.h"

namespace {

std::vector<TNameRecord> People(int Count) {
  std::vector<TNameRecord> Records;
  for (int i = 0; i < Count; ++i)
    Records.push_back({i, "Last" + std::to_string(i), "First" + std::to_string(i)});
  return Records;
}

}  // namespace

class CursorTest : public TTableTest {
 protected:
  void Open(int Records) {
    WriteTable(People(Records), Records);
    OpenNameForm();
  }
  void ExpectAt(int32_t Position, bool Bof, bool Eof) {
    EXPECT_EQ(Form->Current(), Position);
    EXPECT_EQ(Form->Bof(), Bof);
    EXPECT_EQ(Form->Eof(), Eof);
    EXPECT_FALSE(Form->Modified());
  }
};

TEST_F(CursorTest, MovesSetTheirFlags) {
  Open(5);
  ExpectAt(0, true, false);
  EXPECT_EQ(Form->Edit1->text(), "Last0");
  const struct {
    const char* Move;
    int32_t Position;
    bool Bof, Eof;
  } Steps[] = {{"Next", 1, false, false},  {"Last", 4, false, true},  {"Next", 4, false, true},
               {"Prior", 3, false, false}, {"First", 0, true, false}, {"Prior", 0, true, false},
               {"Go 2", 2, false, false},  {"Go -3", 0, true, false}, {"Go 99", 4, false, true}};
  for (const auto& Step : Steps) {
    const std::string Move = Step.Move;
    if (Move == "Next") Form->Next();
    if (Move == "Prior") Form->Prior();
    if (Move == "First") Form->First();
    if (Move == "Last") Form->Last();
    if (Move == "Go 2") Form->GoToRecord(2);
    if (Move == "Go -3") Form->GoToRecord(-3);
    if (Move == "Go 99") Form->GoToRecord(99);
    SCOPED_TRACE(Move);
    ExpectAt(Step.Position, Step.Bof, Step.Eof);
    EXPECT_EQ(Form->Edit1->text().toStdString(), "Last" + std::to_string(Step.Position));
  }
}

TEST_F(CursorTest, EmptyTableStandsAtBothEnds) {
  Open(0);
  ExpectAt(0, true, true);
  EXPECT_EQ(Form->Edit1->text(), "");  // a zero buffer, never garbage
  Form->Next();
  Form->Last();
  Form->Prior();
  Form->GoToRecord(7);
  ExpectAt(0, true, true);
  EXPECT_EQ(SlotCount(), 0);
}

TEST_F(CursorTest, ShowingARecordIsNoEditAndTypingIs) {
  Open(2);
  EXPECT_FALSE(Form->Modified());
  TypeLastName("Changed");
  EXPECT_TRUE(Form->Modified());
  Form->Next();
  EXPECT_FALSE(Form->Modified());
  EXPECT_EQ(Slot(0), (TNameRecord{0, "Changed", "First0"}));
  EXPECT_EQ(Slot(1), (TNameRecord{1, "Last1", "First1"}));
}

TEST_F(CursorTest, MoveWithoutEditWritesNothing) {
  Open(3);
  const std::string Before = FileBytes();
  Form->Next();
  Form->Last();
  Form->First();
  Form->Append();
  Form->Prior();
  Form->Append();
  Form->Append();
  Form->First();
  EXPECT_EQ(FileBytes(), Before);
}

TEST_F(CursorTest, GoingToTheCurrentPositionSavesAndReadsAgain) {
  Open(3);
  Form->GoToRecord(1);
  TypeLastName("Again");
  Form->GoToRecord(1);
  ExpectAt(1, false, false);
  EXPECT_EQ(Slot(1).LastName, "Again");
}

TEST_F(CursorTest, LongNameIsCutToEightyAndTheRestOfTheRecordKept) {
  Open(2);
  TypeLastName(QString(100, 'n'));
  Form->Next();
  const std::vector<uint8_t> Bytes = SlotBytes(0);
  EXPECT_EQ(Bytes[4], 80);
  EXPECT_EQ(Slot(0), (TNameRecord{0, std::string(80, 'n'), "First0"}));
  // A shorter name leaves the old characters behind it.
  Form->Prior();
  TypeLastName("ab");
  Form->Next();
  EXPECT_EQ(SlotBytes(0)[4], 2);
  EXPECT_EQ(SlotBytes(0)[7], 'n');
  TypeLastName("");
  Form->Prior();
  EXPECT_EQ(Slot(1).LastName, "");
}

TEST_F(CursorTest, AppendedRecordTakesTheCounterAfterTheHeaderIsWritten) {
  Open(3);
  Form->GoToRecord(1);
  Form->Append();
  EXPECT_TRUE(Form->Inserting());
  EXPECT_FALSE(Form->IndexValid());
  EXPECT_EQ(Form->Current(), 3);
  EXPECT_EQ(Form->Edit1->text(), "");
  EXPECT_FALSE(Form->Modified());
  TypeLastName("New");
  // Saved from the middle of the table: Next lands on the new record.
  Form->Next();
  ExpectAt(3, false, true);
  EXPECT_EQ(Slot(3), (TNameRecord{3, "New", ""}));
  EXPECT_EQ(HeaderCounter(), 4);
  EXPECT_EQ(Form->Edit1->text(), "New");
}

TEST_F(CursorTest, AppendSavesAPendingEditFirst) {
  Open(2);
  TypeLastName("Edited");
  Form->Append();
  EXPECT_EQ(Slot(0).LastName, "Edited");
  TypeLastName("First new");
  Form->Append();
  TypeLastName("Second new");
  Form->First();
  EXPECT_EQ(Slot(2), (TNameRecord{2, "First new", ""}));
  EXPECT_EQ(Slot(3), (TNameRecord{3, "Second new", ""}));
  EXPECT_EQ(HeaderCounter(), 4);
}

TEST_F(CursorTest, FirstRecordTypedIntoAnEmptyTableTakesTheCounter) {
  WriteTable({}, 7);
  OpenNameForm();
  TypeLastName("Only");
  Form->First();
  EXPECT_EQ(Slot(0), (TNameRecord{7, "Only", ""}));
  EXPECT_EQ(HeaderCounter(), 8);
  Form->Append();
  TypeLastName("Two");
  CloseForm();
  EXPECT_EQ(Slot(1), (TNameRecord{8, "Two", ""}));
  EXPECT_EQ(HeaderCounter(), 9);
}

// Bytes 4..511 are never written: a table of ours holds zeros there, and a
// file whose bytes there are not zero is no table, which is left as it is;
// 512..1020 are the save journal's, whose entry a save writes and clears.
TEST_F(CursorTest, HeaderReservedBytesAreNeverWritten) {
  std::string Header(1021, '\0');
  for (size_t i = 4; i < 512; ++i) Header[i] = static_cast<char>(i * 7);
  WriteFileBytes(Header);
  OpenNameForm();
  EXPECT_FALSE(Form->FileOpen());
  CloseForm();
  EXPECT_EQ(FileBytes(), Header);

  WriteFileBytes(std::string(1021, '\0'));
  OpenNameForm();
  Form->Append();
  TypeLastName("X");
  Form->First();
  const std::string Bytes = FileBytes();
  EXPECT_EQ(Bytes.substr(4, 1017), std::string(1017, '\0'));
  EXPECT_EQ(HeaderCounter(), 1);
}

TEST_F(CursorTest, SortedCursorFollowsTheIndexAndSavesIntoTheSameSlot) {
  WriteTable({{0, "Delta", ""}, {1, "alpha", ""}, {2, "Charlie", ""}, {3, "bravo", ""}}, 4);
  OpenNameForm();
  Form->GoToRecord(2);  // Charlie
  Form->SetSortField(1);
  // The cursor keeps its position number and shows what the order puts there.
  EXPECT_EQ(Form->Current(), 2);
  EXPECT_EQ(Form->Edit1->text(), "Charlie");
  Form->First();
  EXPECT_EQ(Form->Edit1->text(), "alpha");
  Form->Next();
  EXPECT_EQ(Form->Edit1->text(), "bravo");
  TypeLastName("zulu");
  Form->Next();
  EXPECT_EQ(Slot(3).LastName, "zulu");
  // No re-sort until the order is chosen again, which reads nothing.
  Form->Prior();
  EXPECT_EQ(Form->Edit1->text(), "zulu");
  Form->SetSortField(1);
  Form->Last();
  EXPECT_EQ(Form->Edit1->text(), "zulu");
  Form->SetSortField(-1);
  EXPECT_EQ(Form->Current(), 3);
  EXPECT_EQ(Form->Edit1->text(), "zulu");  // slot 3 in file order
}

TEST_F(CursorTest, RecordAppendedWhileSortedComesLastUntilResorted) {
  WriteTable({{0, "b", ""}, {1, "c", ""}}, 2);
  OpenNameForm();
  Form->SetSortField(1);
  Form->Append();
  TypeLastName("a");
  Form->First();
  Form->Last();
  EXPECT_EQ(Form->Current(), 2);
  EXPECT_EQ(Form->Edit1->text(), "a");
  Form->SetSortField(1);  // the same field: rebuilt, since a record was added
  Form->First();
  EXPECT_EQ(Form->Edit1->text(), "a");
  EXPECT_EQ(Slot(2), (TNameRecord{2, "a", ""}));
}

TEST_F(CursorTest, SortFieldChangeSavesFirstUnderTheOldOrder) {
  WriteTable({{0, "b", ""}, {1, "a", ""}}, 2);
  OpenNameForm();
  TypeLastName("c");
  Form->SetSortField(1);
  EXPECT_EQ(Slot(0).LastName, "c");
  EXPECT_EQ(Form->Current(), 0);
  EXPECT_EQ(Form->Edit1->text(), "a");  // what the new order puts at position 0
}

TEST_F(CursorTest, PostWithoutEditOnlyEndsInsertMode) {
  Open(1);
  Form->Append();
  EXPECT_TRUE(Form->Post());
  EXPECT_FALSE(Form->Inserting());
  EXPECT_EQ(SlotCount(), 1);
}
