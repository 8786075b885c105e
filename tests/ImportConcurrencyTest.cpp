// A window beside another copy's import, a real process (nameform_writer --do
// import --stall) that writes its first records and stops there, unfinished
// and holding the lock, until it is killed: the window counts, shows and
// exports the table as the last finished change left it, before the kill and
// after the save that takes the killed import back.
#include <QFile>
#include <QLineEdit>
#include <QProcess>

#include "support/WriterProcess.h"
#include "commands/uCsvTransfer.h"

class ImportConcurrencyTest : public TTableTest {
 protected:
  const std::vector<TNameRecord> kFive = {{0, "init0", "A"},
                                          {1, "init1", "B"},
                                          {2, "init2", "C"},
                                          {3, "init3", "D"},
                                          {4, "init4", "E"}};

  // Starts another copy's import of Count records that stalls after its
  // first block; true once it says so.
  bool StartStalledImport(QProcess& Other, int Count) {
    Other.start(WriterPath(), {QString::fromStdString(Folder()), "I", "--do", "import",
                               QString::number(Count), "--stall"});
    QByteArray Said;
    while (!Said.contains("importing\n") && Other.waitForReadyRead(30000))
      Said += Other.readAllStandardOutput();
    return Said.contains("importing\n");
  }
  // The rows of a window's export, the header row left out.
  int64_t ExportedRows(TDataForm& Form) {
    const QString Path = QString::fromStdString(Folder()) + "/names.csv";
    const TCsvOutcome Outcome = ExportCsvFile(Form, Path, nullptr, 60000);
    EXPECT_TRUE(Outcome.Done);
    QFile File(Path);
    EXPECT_TRUE(File.open(QIODevice::ReadOnly));
    return File.readAll().count('\n') - 1;
  }
};

// Before: the window counted the import's written slots ("Record 5 of
// 8,986"), Last went to one of them, and the export held 8,986 rows.
TEST_F(ImportConcurrencyTest,
       AnotherCopysUnfinishedImportIsNeverShownOrExportedAndItsKillChangesNothing) {
  WriteTable(kFive, 5);
  TForm1* Form = OpenNameForm();
  QProcess Other;
  ASSERT_TRUE(StartStalledImport(Other, 20000));
  ASSERT_GT(SlotCount(), 5);

  EXPECT_EQ(Form->GetRecordCount(), 5);
  Form->Last();
  EXPECT_EQ(Form->Edit1->text(), "init4");
  EXPECT_EQ(ExportedRows(*Form), 5);

  Other.kill();
  ASSERT_TRUE(Other.waitForFinished(30000));
  EXPECT_EQ(Form->GetRecordCount(), 5);
  Form->Last();
  EXPECT_EQ(Form->Edit1->text(), "init4");
  EXPECT_EQ(ExportedRows(*Form), 5);

  // The next save takes the killed import back, and the edit lands where
  // the window showed it.
  TypeLastName("Mine");
  ASSERT_TRUE(Form->Post());
  EXPECT_EQ(SlotCount(), 5);
  EXPECT_EQ(Slot(4), (TNameRecord{4, "Mine", "E"}));
  EXPECT_EQ(HeaderCounter(), 5);
  EXPECT_EQ(Form->GetRecordCount(), 5);
  CloseForm();
}
