// Another program replaces the table file under a running form (a sync tool,
// a backup restore, an editor's "safe save" renaming a new file over it),
// deletes it or writes over it: what the user meets then. The move saves the
// pending edit without an error, the cursor follows the new table's order and
// stays on the record it saved, and a save that fails keeps the edit with the
// error in the caption. Where each save lands is the engine's rule, and is
// tested with the engine alone.
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <functional>

#include "support/TableFixture.h"

namespace {

const std::vector<TNameRecord> kThree = {
    {0, "Able", "Ann"}, {1, "Baker", "Bob"}, {2, "Cole", "Cid"}};

}  // namespace

class ReplacedTableTest : public TTableTest, public ::testing::WithParamInterface<TViewMode> {
 protected:
  // An edit whose record is gone from the table at the path asks whether to
  // save it as a new record: these tests answer yes, as a user keeping what
  // they typed, and count the questions.
  void SetUp() override {
    TTableTest::SetUp();
    QObject::connect(&FAnswer, &QTimer::timeout, [this] {
      auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!Box || Box->objectName() != "RecordDeletedElsewhere") return;
      ++Asked;
      for (QAbstractButton* Button : Box->buttons())
        if (Box->buttonRole(Button) == QMessageBox::AcceptRole) return Button->click();
    });
    FAnswer.start(10);
  }
  void TearDown() override {
    FAnswer.stop();
    TTableTest::TearDown();
  }
  int Asked = 0;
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

 private:
  QTimer FAnswer;
};

// However another program changed the table under the pending edit, the
// move saves the edit without an error and leaves nothing pending.
TEST_P(ReplacedTableTest, MoveSavesTheEditWithoutAnErrorWhateverBecameOfTheTable) {
  const struct {
    const char* Name;
    std::function<void()> Change;
  } Cases[] = {
      {"replaced, the same record in its slot",
       [this] {
         ReplaceTable(
             {{0, "Able", "Annie"}, {1, "Baker", "Bob"}, {2, "Cole", "Cid"}, {3, "Dyer", "Dan"}},
             4);
       }},
      {"replaced, another record in its slot",
       [this] {
         ReplaceTable({{7, "Other", "Ola"}}, 8);
       }},
      {"deleted", [this] { ASSERT_EQ(::unlink(TablePath().c_str()), 0); }},
      // cp keeps the inode, so the path still names the form's file.
      {"another table copied over it in place",
       [this] {
         WriteTable({{1000000, "Xu", "Xi"}, {1000001, "Yates", "Yan"}}, 1000002);
       }},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    OpenAndEditFirst();
    C.Change();
    Form->Next();
    EXPECT_EQ(Form->Caption(), "Form1");
    EXPECT_FALSE(Form->Modified());
    CloseForm();
  }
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

// The table is cut to one record while the third one's edit is pending: the
// move back asks, saves it as a new record instead of failing on every try,
// and shows it.
TEST_P(ReplacedTableTest, MoveAfterTheEditedRecordWasCutAwaySavesItAndShowsIt) {
  OpenInView();
  Form->Next();
  Form->Next();
  TypeLastNameInView("Clarkson");
  ASSERT_EQ(::truncate(TablePath().c_str(), NameSlotOffset(1)), 0);
  Form->Prior();
  EXPECT_EQ(Asked, 1);
  EXPECT_EQ(Form->Caption(), "Form1");
  EXPECT_FALSE(Form->Modified());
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

// What now stands at the path is no table: the edit stays pending with the
// error in the caption until it can be saved.
TEST_P(ReplacedTableTest, PathTakenByAFileThatIsNoTableFailsTheSaveAndKeepsTheEdit) {
  OpenAndEditFirst();
  ReplaceFileBytes("not a table");
  Form->Next();
  EXPECT_EQ(Form->Caption(), "Save Error Form1");
  EXPECT_TRUE(Form->Modified());
  EXPECT_EQ(Form->Current(), 0);
  EXPECT_EQ(ShownLastName(), "Edited");

  ReplaceTable(kThree, 3);
  Form->Next();
  EXPECT_EQ(Form->Caption(), "Form1");
  EXPECT_FALSE(Form->Modified());
}

INSTANTIATE_TEST_SUITE_P(InEachView, ReplacedTableTest, ::testing::Values(vmForm, vmList),
                         [](const auto& Info) { return Info.param == vmList ? "List" : "Form"; });
