// Recovery files: what a pending edit looks like when the program must give it
// up, the text that keeps it, and where that text goes. The state folder is a
// temporary one per test.
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdlib>

#include "app/uRecovery.h"
#include "support/TableFixture.h"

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
    const TPendingRecord Pending = PendingRecordOf(*Form);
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

namespace {

// Points Name at Value for the scope, and back after.
class TEnvFor {
 public:
  TEnvFor(const char* Name, const QString& Value) : FName(Name) {
    const char* Old = std::getenv(Name);
    FHad = Old != nullptr;
    if (Old) FOld = Old;
    setenv(Name, Value.toLocal8Bit().constData(), 1);
  }
  ~TEnvFor() { FHad ? setenv(FName, FOld.c_str(), 1) : unsetenv(FName); }

 private:
  const char* FName;
  bool FHad = false;
  std::string FOld;
};

bool PlantFile(const QString& Path) {
  QFile File(Path);
  return File.open(QIODevice::WriteOnly) && File.write("not a folder") > 0;
}

}  // namespace

// When the state folder cannot take the file ("nameform" there is a file),
// it goes to the runtime folder, then to the user's folder in the temporary
// folder; when none can, nothing is written and the caller is told.
TEST_F(RecoveryTest, FilesGoToTheNextPlaceWhenAFolderCannotTakeThem) {
  QTemporaryDir Runtime;
  QTemporaryDir Temp;
  const TEnvFor RuntimeDir("XDG_RUNTIME_DIR", Runtime.path());
  const TEnvFor TempDir("TMPDIR", Temp.path());
  const QString InTemp = Temp.path() + "/nameform-" + QString::number(::geteuid());
  EXPECT_EQ(RecoveryFolders(),
            (QStringList{StatePath() + "/nameform", Runtime.path() + "/nameform", InTemp}));
  TPendingRecord Record;
  Record.Table = "/t/MyInfo.dat";
  Record.Fields = {{"LastName", "Kept"}};

  ASSERT_TRUE(PlantFile(StatePath() + "/nameform"));
  QString Kept = WriteRecoveryFile(Record);
  EXPECT_TRUE(Kept.startsWith(Runtime.path() + "/nameform/")) << Kept.toStdString();

  ASSERT_TRUE(QFile::remove(Kept));
  ASSERT_TRUE(QDir(Runtime.path()).rmdir("nameform"));
  ASSERT_TRUE(PlantFile(Runtime.path() + "/nameform"));
  Kept = WriteRecoveryFile(Record);
  EXPECT_TRUE(Kept.startsWith(InTemp + "/")) << Kept.toStdString();
  EXPECT_EQ(RecoveryFiles(), QStringList{Kept});

  ASSERT_TRUE(QFile::remove(Kept));
  ASSERT_TRUE(QDir(Temp.path()).rmdir(QFileInfo(InTemp).fileName()));
  ASSERT_TRUE(PlantFile(InTemp));
  EXPECT_EQ(WriteRecoveryFile(Record), QString());
}

// A link planted at the name the file is about to take is not followed out
// of the folder: the file takes another name, and the link's target is
// never created.
TEST_F(RecoveryTest, ALinkPlantedAtTheFilesNameIsNotFollowed) {
  const QString Folder = RecoveryFolder();
  ASSERT_TRUE(QDir().mkpath(Folder));
  QTemporaryDir Outside;
  // The name is the time to the second and the process: both seconds the
  // write may fall in are planted.
  const QDateTime Now = QDateTime::currentDateTime();
  QStringList Targets;
  for (int Second = 0; Second < 2; ++Second) {
    const QString Name = "unsaved-" + Now.addSecs(Second).toString("yyyyMMdd-HHmmss") + "-" +
                         QString::number(QCoreApplication::applicationPid()) + ".txt";
    Targets << Outside.path() + "/" + Name;
    ASSERT_TRUE(QFile::link(Targets.back(), Folder + "/" + Name));
  }
  TPendingRecord Record;
  Record.Table = "/t/MyInfo.dat";
  Record.Fields = {{"LastName", "Kept"}};
  const QString Kept = WriteRecoveryFile(Record);
  ASSERT_FALSE(Kept.isEmpty());
  EXPECT_FALSE(QFileInfo(Kept).isSymLink());
  for (const QString& Target : Targets)
    EXPECT_FALSE(QFileInfo::exists(Target)) << Target.toStdString();
  EXPECT_EQ(RecoveryFiles(), QStringList{Kept});
}
