// Recovery files: what a pending edit looks like when the program must give it
// up, the text that keeps it, and where that text goes. The state folder is a
// temporary one per test.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

#include "support/TableFixture.h"
#include "uRecovery.h"

class RecoveryTest : public TTableTest {
 protected:
  void SetUp() override {
    TTableTest::SetUp();
    const char* Old = std::getenv("XDG_STATE_HOME");
    FOldState = Old ? Old : "";
    setenv("XDG_STATE_HOME", FState.path().toLocal8Bit().constData(), 1);
  }
  void TearDown() override {
    setenv("XDG_STATE_HOME", FOldState.c_str(), 1);
    TTableTest::TearDown();
  }
  QString StatePath() const { return FState.path(); }

 private:
  QTemporaryDir FState;
  std::string FOldState;
};

// The pending record holds what the shown view holds, typed or not yet
// saved; a record read from the table keeps its ID, a new one has none.
TEST_F(RecoveryTest, PendingRecordIsWhatTheViewShowsWithTheIdOfARecordReadFromTheTable) {
  struct TCase {
    const char* Name;
    bool ListView;
    bool NewRecord;
    std::vector<std::pair<QString, QString>> Fields;
  };
  const std::vector<TCase> Cases = {
      {"EditInFormView", false, false, {{"ID", "1"}, {"LastName", "Typed"}, {"FirstName", "B"}}},
      {"EditInListView", true, false, {{"ID", "1"}, {"LastName", "Typed"}, {"FirstName", "B"}}},
      {"NewInFormView", false, true, {{"LastName", "Typed"}, {"FirstName", ""}}},
      {"NewInListView", true, true, {{"LastName", "Typed"}, {"FirstName", ""}}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    WriteTable({{0, "Ann", "A"}, {1, "Bob", "B"}, {2, "Cid", "C"}}, 3);
    OpenNameForm();
    if (Case.ListView) {
      Form->show();
      Form->SetView(vmList);
      ProcessEvents();
    }
    Form->Next();
    if (Case.NewRecord) Form->Append();
    TypeLastNameInView("Typed");
    const TPendingRecord Pending = Form->PendingRecord();
    EXPECT_EQ(Pending.Table, QString::fromStdString(TablePath()));
    EXPECT_EQ(Pending.Id, Case.NewRecord ? std::nullopt : std::optional<int32_t>(1));
    EXPECT_EQ(Pending.Fields, Case.Fields);
    EXPECT_TRUE(Form->Modified()) << "asking changes nothing of the edit";
    CloseForm();
  }
}

TEST_F(RecoveryTest, TextKeepsEveryFieldOnItsOwnLine) {
  TPendingRecord Record;
  Record.Table = "/home/u/MyInfo.dat";
  Record.Id = 7;
  Record.Fields = {{"ID", "7"}, {"LastName", "Two\nLines\\"}, {"FirstName", "\xc3\xa9"}};
  EXPECT_EQ(RecoveryText(Record).toStdString(),
            "nameform kept this edit: it could not be saved.\n"
            "Table: /home/u/MyInfo.dat\n"
            "Record ID: 7\n"
            "ID: 7\n"
            "LastName: Two\\nLines\\\\\n"
            "FirstName: \xc3\xa9\n");
  Record.Id.reset();
  EXPECT_TRUE(RecoveryText(Record).contains("\nRecord ID: none (a new record)\n"));
}

TEST_F(RecoveryTest, FilesGoIntoTheStateFolderEachUnderItsOwnName) {
  EXPECT_EQ(RecoveryFolder(), StatePath() + "/nameform");
  EXPECT_TRUE(RecoveryFiles().isEmpty());
  TPendingRecord Record;
  Record.Table = "/t/MyInfo.dat";
  Record.Fields = {{"LastName", "Kept"}};
  const QString First = WriteRecoveryFile(Record);
  const QString Second = WriteRecoveryFile(Record);
  ASSERT_FALSE(First.isEmpty());
  ASSERT_FALSE(Second.isEmpty());
  EXPECT_NE(First, Second);
  EXPECT_TRUE(First.startsWith(RecoveryFolder() + "/"));
  EXPECT_EQ(RecoveryFiles().size(), 2);
  QFile File(First);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(File.readAll()), RecoveryText(Record));
  EXPECT_EQ(File.permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
  // A relative XDG_STATE_HOME does not count; the path is only computed here.
  setenv("XDG_STATE_HOME", "relative/state", 1);
  EXPECT_EQ(RecoveryFolder(), QDir::homePath() + "/.local/state/nameform");
}
