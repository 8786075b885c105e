// Another program replaces the table file under a running form (a sync tool,
// a backup restore, an editor's "safe save" renaming a new file over it) or
// deletes it: saves go to the table the path names now, an edit into its own
// slot only where that slot still holds the same record, and nothing is
// reported saved that the table at the path did not receive.
#include <unistd.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <cstdio>

#include "support/TableFixture.h"

namespace {

const std::vector<TNameRecord> kThree = {
    {0, "Able", "Ann"}, {1, "Baker", "Bob"}, {2, "Cole", "Cid"}};

}  // namespace

class ReplacedTableTest : public TTableTest, public ::testing::WithParamInterface<TViewMode> {
 protected:
  // Opens the form on three records in the view under test.
  void OpenInView() {
    WriteTable(kThree, 3);
    OpenNameForm();
    if (GetParam() == vmList) {
      Form->show();
      Form->SetView(vmList);
      ProcessEvents();
    }
  }
  // The same, then types an edit of record 0.
  void OpenAndEditFirst() {
    OpenInView();
    TypeLastNameInView("Edited");
  }
};

TEST_P(ReplacedTableTest, EditGoesIntoItsSlotWhenTheNewTableHoldsTheSameRecordThere) {
  OpenAndEditFirst();
  ReplaceTable({{0, "Able", "Annie"}, {1, "Baker", "Bob"}, {2, "Cole", "Cid"}, {3, "Dyer", "Dan"}},
               4);
  Form->Next();
  EXPECT_EQ(Form->Caption(), "Form1");
  // Only the field typed here changes; the new table's own FirstName stays.
  EXPECT_EQ(Slot(0), (TNameRecord{0, "Edited", "Annie"}));
  EXPECT_EQ(SlotCount(), 4);
  EXPECT_EQ(HeaderCounter(), 4);

  // A new record, saved by closing the form, goes after the new table's last.
  Form->Append();
  TypeLastNameInView("New");
  CloseForm();
  EXPECT_EQ(Slot(4), (TNameRecord{4, "New", ""}));
  EXPECT_EQ(HeaderCounter(), 5);
}

TEST_P(ReplacedTableTest, EditBecomesANewRecordWhereItsSlotHoldsAnotherRecord) {
  OpenAndEditFirst();
  ReplaceTable({{7, "Other", "Ola"}}, 8);
  Form->Next();
  EXPECT_EQ(Form->Caption(), "Form1");
  EXPECT_EQ(AllSlots(), (std::vector<TNameRecord>{{7, "Other", "Ola"}, {8, "Edited", "Ann"}}));
  EXPECT_EQ(HeaderCounter(), 9);
}

TEST_P(ReplacedTableTest, DeletedTableIsCreatedAgainWithTheSavedRecord) {
  OpenAndEditFirst();
  ASSERT_EQ(::unlink(TablePath().c_str()), 0);
  Form->Next();
  EXPECT_EQ(Form->Caption(), "Form1");
  EXPECT_EQ(AllSlots(), (std::vector<TNameRecord>{{0, "Edited", "Ann"}}));
  EXPECT_EQ(HeaderCounter(), 1);

  ASSERT_EQ(::unlink(TablePath().c_str()), 0);
  Form->Append();
  TypeLastNameInView("New");
  Form->First();
  EXPECT_EQ(AllSlots(), (std::vector<TNameRecord>{{0, "New", ""}}));
}

// A sorted form takes the new table's order once it has moved to it.
TEST_P(ReplacedTableTest, SortedFormFollowsTheNewTablesOrder) {
  OpenAndEditFirst();
  Form->SetSortField(1);  // saves the edit first; Baker, Cole, Edited
  TypeLastNameInView("Zed");
  ReplaceTable({{0, "Able", "Ann"}, {1, "Baker", "Bob"}, {2, "Cole", "Cid"}, {3, "Aaron", "Al"}},
               4);
  Form->First();
  EXPECT_EQ(Form->Caption(), "Form1");
  // The edit of Baker went into its own slot, and the cursor now counts in
  // the new table's order: Aaron, Able, Cole, Zed.
  EXPECT_EQ(Slot(1), (TNameRecord{1, "Zed", "Bob"}));
  EXPECT_EQ(ShownLastName(), "Aaron");
  // Sorting again by the same field keeps that order.
  Form->SetSortField(1);
  Form->First();
  for (const char* LastName : {"Aaron", "Able", "Cole", "Zed"}) {
    EXPECT_EQ(ShownLastName(), LastName);
    Form->Next();
  }
}

// Another program writes another table over the file in place (cp keeps
// the inode, so the path still names the form's file): the edit is not
// written over whatever record now holds its slot, but saved as a new record
// there, since no record has its ID.
TEST_P(ReplacedTableTest, EditIsNeverWrittenOverAnotherRecordCopiedIntoItsSlotInPlace) {
  OpenAndEditFirst();
  WriteTable({{1000000, "Xu", "Xi"}, {1000001, "Yates", "Yan"}}, 1000002);
  Form->Next();
  EXPECT_EQ(Form->Caption(), "Form1");
  EXPECT_EQ(AllSlots(),
            (std::vector<TNameRecord>{
                {1000000, "Xu", "Xi"}, {1000001, "Yates", "Yan"}, {1000002, "Edited", "Ann"}}));
}

// The table is cut to one record while the third one's edit is pending: the
// move back saves it as a new record instead of failing on every try.
TEST_P(ReplacedTableTest, EditWhoseRecordWasCutAwayIsSavedAsANewRecord) {
  OpenInView();
  Form->Next();
  Form->Next();
  TypeLastNameInView("Clarkson");
  ASSERT_EQ(::truncate(TablePath().c_str(), NameSlotOffset(1)), 0);
  Form->Prior();
  EXPECT_EQ(Form->Caption(), "Form1");
  EXPECT_FALSE(Form->Modified());
  EXPECT_EQ(AllSlots(), (std::vector<TNameRecord>{{0, "Able", "Ann"}, {3, "Clarkson", "Cid"}}));
  EXPECT_EQ(HeaderCounter(), 4);
  // The move goes to the position before the one it left, where the record
  // now stands.
  EXPECT_EQ(ShownLastName(), "Clarkson");
}

// After the move to a replaced table, a sorted form's cursor stays on the
// record it saved, at that record's place in the new table's order.
TEST_P(ReplacedTableTest, SortedFormKeepsTheCursorOnTheSavedRecordAfterTheSwitch) {
  OpenInView();
  Form->SetSortField(1);  // Able, Baker, Cole
  Form->Next();
  TypeLastNameInView("Brown");
  ReplaceTable({{0, "Able", "Ann"},
                {1, "Baker", "Bob"},
                {2, "Cole", "Cid"},
                {3, "Aaron", "Al"},
                {4, "Aardvark", "Ava"}},
               5);
  ASSERT_TRUE(Form->Post());
  // Aardvark, Aaron, Able, Brown, Cole.
  EXPECT_EQ(Form->RecordSlot(Form->Current()), 1);
  EXPECT_EQ(Form->Current(), 3);
  EXPECT_EQ(Slot(1), (TNameRecord{1, "Brown", "Bob"}));
}

// What now stands at the path is no table: nothing is written there, and the
// edit stays pending with the error in the caption until it can be saved.
TEST_P(ReplacedTableTest, PathTakenByAFileThatIsNoTableFailsTheSaveAndKeepsTheEdit) {
  OpenAndEditFirst();
  ReplaceFileBytes("not a table");
  Form->Next();
  EXPECT_EQ(Form->Caption(), "Save Error Form1");
  EXPECT_TRUE(Form->Modified());
  EXPECT_EQ(Form->Current(), 0);
  EXPECT_EQ(ShownLastName(), "Edited");
  EXPECT_EQ(FileBytes(), "not a table");

  ReplaceTable(kThree, 3);
  Form->Next();
  EXPECT_EQ(Form->Caption(), "Form1");
  EXPECT_EQ(Slot(0), (TNameRecord{0, "Edited", "Ann"}));
}

INSTANTIATE_TEST_SUITE_P(InEachView, ReplacedTableTest, ::testing::Values(vmForm, vmList),
                         [](const auto& Info) { return Info.param == vmList ? "List" : "Form"; });
