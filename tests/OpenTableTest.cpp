// The form's opening sequence: opening or creating the table file, its
// header, the record count, the load errors, and the steps of construction
// and closing.
#include <sys/stat.h>
#include <unistd.h>

#include <QLineEdit>

#include "support/TShapeForm.h"
#include "support/TableFixture.h"
#include "app/uRecordStatus.h"

using OpenTableTest = TTableTest;

TEST_F(OpenTableTest, MissingFileIsCreatedWithAZeroHeader) {
  OpenNameForm();
  ASSERT_TRUE(Form->FileOpen());
  EXPECT_EQ(FileBytes(), std::string(1021, '\0'));
  EXPECT_EQ(Form->GetRecordCount(), 0);
  EXPECT_EQ(Form->Caption(), "Form1");
}

TEST_F(OpenTableTest, FileShorterThanItsHeaderIsALoadErrorAndLeftUntouched) {
  for (int Size : {1, 50, 300, 600, 1020}) {
    const std::string Bytes(static_cast<size_t>(Size), 'x');
    WriteFileBytes(Bytes);
    OpenNameForm();
    EXPECT_FALSE(Form->FileOpen()) << Size;
    EXPECT_EQ(Form->Caption(), "Load Error Form1");
    EXPECT_EQ(Form->Edit1->text(), "Edit1");
    EXPECT_EQ(Form->Grid(), nullptr);
    CloseForm();
    EXPECT_EQ(FileBytes(), Bytes) << Size;
  }
}

// A file that is no table (a CSV file saved under the table's name, a
// header whose reserved bytes are not ours) is never written: the form shows
// its failed-open state, and the status bar says why.
TEST_F(OpenTableTest, AFileThatIsNoTableIsALoadErrorWithItsReasonAndLeftUntouched) {
  std::string Csv = "LastName,FirstName\r\n";
  while (Csv.size() < 7000) Csv += "Miller,Anna\r\n";
  std::string Reserved = NameTableBytes({{0, "A", "B"}}, 1);
  Reserved[100] = '\x05';
  const struct {
    std::string Bytes;
    const char* Reason;
  } Cases[] = {{Csv, "is no table: it holds text"}, {Reserved, "bytes 4 to 511"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Reason);
    WriteFileBytes(C.Bytes);
    OpenNameForm();
    EXPECT_FALSE(Form->FileOpen());
    EXPECT_EQ(Form->Caption(), "Load Error Form1");
    TRecordStatus Status(nullptr);
    Status.Follow(Form);
    EXPECT_TRUE(Status.ReasonText().contains(C.Reason)) << Status.ReasonText().toStdString();
    EXPECT_TRUE(Status.ReasonText().startsWith(QString::fromStdString(TablePath())));
    CloseForm();
    EXPECT_EQ(FileBytes(), C.Bytes);
  }
}

TEST_F(OpenTableTest, UnopenableFileIsALoadErrorAndTheCursorDoesNothing) {
  Faults.RefuseOpen = true;
  OpenNameForm();
  EXPECT_FALSE(Form->FileOpen());
  EXPECT_EQ(Form->Caption(), "Load Error Form1");
  Form->Next();
  Form->Prior();
  Form->Last();
  Form->First();
  Form->Append();
  Form->SetSortField(1);
  TypeLastName("typed");
  EXPECT_TRUE(Form->Post());
  EXPECT_EQ(Form->Current(), 0);
  EXPECT_TRUE(Form->Bof());
  EXPECT_TRUE(Form->Eof());
  EXPECT_FALSE(Form->Inserting());
  // Both view commands stay offered, and do nothing.
  EXPECT_TRUE(Form->MenuCommand(cmViewAsList)->isEnabled());
  EXPECT_TRUE(Form->MenuCommand(cmViewAsForm)->isEnabled());
}

TEST_F(OpenTableTest, TableThatCannotBeOpenedForWritingIsALoadError) {
  // A folder in the table's place cannot be opened by anyone; a read-only
  // file can, by root, so that case counts only for other users.
  ASSERT_EQ(mkdir(TablePath().c_str(), 0755), 0);
  OpenNameForm();
  EXPECT_EQ(Form->Caption(), "Load Error Form1");
  CloseForm();
  rmdir(TablePath().c_str());

  WriteTable({{0, "A", ""}});
  chmod(TablePath().c_str(), 0444);
  OpenNameForm();
  if (geteuid() != 0) {
    EXPECT_EQ(Form->Caption(), "Load Error Form1");
  }
}

TEST_F(OpenTableTest, TheOpeningSequenceAsksTheConcreteForm) {
  TShape Shape{{Field("N", fkInteger), Field("S", fkString, 10)}, 40, "other.dat"};
  auto* Shaped = TDataForm::CreateOn<TShapeForm>(EngineOptions, nullptr, Shape);
  ASSERT_TRUE(Shaped->FileOpen());
  const std::vector<std::string> Asked(Shaped->Asked.begin(), Shaped->Asked.begin() + 4);
  EXPECT_EQ(Asked, (std::vector<std::string>{"GetFileName", "GetFieldCount", "GetFieldDesc",
                                             "GetFieldDesc"}));
  struct stat St {};
  EXPECT_EQ(stat((Folder() + "other.dat").c_str(), &St), 0);
  EXPECT_EQ(St.st_size, 1021);
  EXPECT_EQ(Shaped->Grid()->ColCount(), 3);
  Shaped->Destroy(true);
}

TEST_F(OpenTableTest, FormsWhoseRecordCannotBeServedAreRefused) {
  const TShape Refused[] = {
      {{Field("N", fkInteger)}, 0},
      {{Field("N", fkInteger)}, 4098},
      {{Field("N", fkInteger)}, -5},
      {{Field("S", fkString, 80)}, 80},  // 81 bytes of field in 80
      {{Field("N", fkInteger), Field("M", fkCounter)}, 7},
      {{Field("S", fkString, 256)}, 1000},
      {{}, 0},  // the base class's own answers
  };
  for (const TShape& Shape : Refused) {
    auto* Shaped = TDataForm::CreateOn<TShapeForm>(EngineOptions, nullptr, Shape);
    EXPECT_FALSE(Shaped->FileOpen()) << Shape.RecordSize;
    EXPECT_TRUE(Shaped->Caption().startsWith("Load Error ")) << Shape.RecordSize;
    Shaped->GoToRecord(0);
    Shaped->Destroy(true);
  }
  // The limits themselves are fine.
  for (const TShape& Shape :
       {TShape{{Field("S", fkString, 80)}, 81}, TShape{{}, 4097}, TShape{{}, 1}}) {
    auto* Shaped = TDataForm::CreateOn<TShapeForm>(EngineOptions, nullptr, Shape);
    EXPECT_TRUE(Shaped->FileOpen()) << Shape.RecordSize;
    Shaped->Destroy(true);
  }
}

TEST_F(OpenTableTest, OpenMessageReadsTheFirstRecordOnlyWhenDelivered) {
  WriteTable({{5, "Smith", "Jo"}, {6, "Jones", ""}});
  Form = TDataForm::CreateOn<TForm1>(EngineOptions, nullptr);
  Form1 = Form;
  EXPECT_EQ(Form->Edit1->text(), "Edit1");
  EXPECT_EQ(Form->Grid()->Cell(1, 0), "");
  EXPECT_TRUE(Form->MenuCommand(cmViewAsForm)->isEnabled());
  EXPECT_EQ(Form->IndexSize(), 0);  // nothing read that file order does not need
  ProcessEvents();
  EXPECT_EQ(Form->Edit1->text(), "Smith");
  EXPECT_FALSE(Form->Modified());
  EXPECT_EQ(Form->Grid()->Cell(1, 0), "ID");
  EXPECT_EQ(Form->Grid()->Cell(2, 0), "LastName");
  EXPECT_EQ(Form->Grid()->Cell(3, 0), "FirstName");
  EXPECT_EQ(Form->Grid()->Cell(0, 0), "");
  EXPECT_TRUE(Form->MenuCommand(cmViewAsList)->isEnabled());
  EXPECT_FALSE(Form->MenuCommand(cmViewAsForm)->isEnabled());
}

TEST_F(OpenTableTest, ClosingSavesAPendingEdit) {
  WriteTable({{0, "Old", "F"}}, 1);
  OpenNameForm();
  TypeLastName("New");
  CloseForm();
  EXPECT_EQ(Slot(0), (TNameRecord{0, "New", "F"}));
}
