// File > Export… and File > Import… in the running program: the names go out
// and come back with new IDs, a pending edit is saved first, the form shows
// the imported records, a refused file's message names the file, the line,
// the column and the reason with the table unchanged, and another copy
// appending meanwhile never collides with an import.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <fstream>
#include <functional>

#include "engine/CsvTableImport.h"
#include "support/MainWindowFixture.h"
#include "support/WriterProcess.h"
#include "uCsvTransfer.h"
#include "uRecordStatus.h"

namespace {

// A message box as the user saw it before pressing OK.
struct TSeenBox {
  QString Name;
  QString Text;
  QString Detail;
};

}  // namespace

class CsvTransferTest : public TMainWindowTest {
 protected:
  QString CsvPath(const char* Name) const { return QString::fromStdString(Folder()) + "/" + Name; }
  void WriteCsv(const QString& Path, const std::string& Bytes) const {
    std::ofstream(Path.toStdString(), std::ios::binary) << Bytes;
  }
  static std::string ReadCsv(const QString& Path) {
    QFile File(Path);
    EXPECT_TRUE(File.open(QIODevice::ReadOnly));
    return File.readAll().toStdString();
  }
  // Runs Command and answers every message box it shows with OK, noting each.
  std::vector<TSeenBox> Answering(const std::function<void()>& Command) {
    std::vector<TSeenBox> Seen;
    // A timer of this scope: none of its calls can come after the return.
    QTimer Poll;
    Poll.setInterval(10);
    QObject::connect(&Poll, &QTimer::timeout, [&] {
      if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        Seen.push_back({Box->objectName(), Box->text(), Box->informativeText()});
        Box->accept();
      }
    });
    Poll.start();
    Command();
    Poll.stop();
    ProcessEvents();
    return Seen;
  }
  QAction* FileItem(const QString& Text) const {
    for (QAction* Item : Form2->FileMenu->actions())
      if (QString(Item->text()).remove('&') == Text) return Item;
    return nullptr;
  }
};

TEST_F(CsvTransferTest, TheFileMenuOffersExportAndImportAboveExitWithoutKeys) {
  Start(Three());
  QStringList Items;
  for (QAction* Item : Form2->FileMenu->actions())
    if (!Item->isSeparator()) Items << QString(Item->text()).remove('&');
  // The commands that follow them (the list as PDF, printing) are tested
  // with them.
  EXPECT_EQ(Items.mid(0, 2), (QStringList{"Export…", "Import…"}));
  EXPECT_EQ(Items.last(), "Exit");
  EXPECT_TRUE(FileItem("Export…")->shortcut().isEmpty());
  EXPECT_TRUE(FileItem("Import…")->shortcut().isEmpty());
}

TEST_F(CsvTransferTest, ExportThenImportGivesTheSameNamesInTheSameOrderWithNewIds) {
  Start({{0, "Smith, Jr.", "John"}, {1, "O\"Brien", "Pat"}, {2, "M\xFCller", "Ren\xE9"}});
  const QString Path = CsvPath("names.csv");
  TCsvOutcome Outcome;
  EXPECT_TRUE(Answering([&] { Outcome = ExportCsvFile(*Form, Path, Form2); }).empty());
  EXPECT_TRUE(Outcome.Done);
  EXPECT_EQ(ReadCsv(Path),
            "\xEF\xBB\xBFID,LastName,FirstName\r\n0,\"Smith, Jr.\",John\r\n"
            "1,\"O\"\"Brien\",Pat\r\n2,M\xC3\xBCller,Ren\xC3\xA9\r\n");

  const std::vector<TSeenBox> Seen =
      Answering([&] { Outcome = ImportCsvFile(*Form, Path, Form2); });
  EXPECT_TRUE(Outcome.Done);
  ASSERT_EQ(Seen.size(), 1u);
  EXPECT_EQ(Seen[0].Name, "CsvImported");
  EXPECT_EQ(Seen[0].Text, "3 records were imported from " + Path + ".");
  EXPECT_EQ(Seen[0].Detail, "") << "a UTF-8 file needs no word on its code page";
  EXPECT_EQ(AllSlots(), (std::vector<TNameRecord>{{0, "Smith, Jr.", "John"},
                                                  {1, "O\"Brien", "Pat"},
                                                  {2, "M\xFCller", "Ren\xE9"},
                                                  {3, "Smith, Jr.", "John"},
                                                  {4, "O\"Brien", "Pat"},
                                                  {5, "M\xFCller", "Ren\xE9"}}));
  EXPECT_EQ(HeaderCounter(), 6);
  EXPECT_EQ(Form2->RecordStatus->PositionText(), "Record 1 of 6");
}

TEST_F(CsvTransferTest, APendingEditIsSavedBeforeAnExport) {
  Start(Three());
  TypeLastName("Edited");
  const QString Path = CsvPath("names.csv");
  Answering([&] { ExportCsvFile(*Form, Path, Form2); });
  EXPECT_FALSE(Form->Modified());
  EXPECT_EQ(Slot(0).LastName, "Edited");
  EXPECT_NE(ReadCsv(Path).find("0,Edited,A\r\n"), std::string::npos);
}

TEST_F(CsvTransferTest, AnExportFollowsTheOrderTheFormShows) {
  Start({{0, "Cid", "C"}, {1, "Ann", "A"}, {2, "Bob", "B"}});
  Form->SetSortField(1);
  const QString Path = CsvPath("names.csv");
  Answering([&] { ExportCsvFile(*Form, Path, Form2); });
  EXPECT_EQ(ReadCsv(Path),
            "\xEF\xBB\xBFID,LastName,FirstName\r\n1,Ann,A\r\n2,Bob,B\r\n0,Cid,C\r\n");
}

// The pending edit moves its record in the order: the export sorts it to its
// place, and the cursor goes with the record rather than stay on a position
// that now holds another one.
TEST_F(CsvTransferTest, AnExportOfASortedTableKeepsTheCursorOnTheRecordItMoved) {
  Start({{0, "Cid", "C"}, {1, "Ann", "A"}, {2, "Bob", "B"}});
  Form->SetSortField(1);
  Form->GoToRecord(0);
  TypeLastName("Zed");
  const QString Path = CsvPath("names.csv");
  Answering([&] { ExportCsvFile(*Form, Path, Form2); });
  EXPECT_EQ(ReadCsv(Path),
            "\xEF\xBB\xBFID,LastName,FirstName\r\n2,Bob,B\r\n0,Cid,C\r\n1,Zed,A\r\n");
  EXPECT_EQ(Form->Current(), 2);
  EXPECT_EQ(Form->RecordSlot(Form->Current()), 1);
  EXPECT_EQ(Form->Edit1->text(), "Zed");
}

TEST_F(CsvTransferTest, AnImportedSortedTableShowsTheNewRecordsInTheirPlaces) {
  Start(Three());
  Form->SetSortField(1);
  const QString Path = CsvPath("more.csv");
  WriteCsv(Path, "LastName,FirstName\nAaron,Z\nBert,Y\n");
  Answering([&] { ImportCsvFile(*Form, Path, Form2); });
  std::vector<std::string> Shown;
  for (int32_t Position = 0; Position < 5; ++Position)
    Shown.push_back(Slot(Form->RecordSlot(Position)).LastName);
  EXPECT_EQ(Shown, (std::vector<std::string>{"Aaron", "Ann", "Bert", "Bob", "Cid"}));
  EXPECT_EQ(Form2->RecordStatus->PositionText(), "Record 1 of 5");
}

TEST_F(CsvTransferTest, AFileInTheTablesCodePageImportsAndTheMessageSaysSo) {
  Start(Three());
  const QString Path = CsvPath("old.csv");
  WriteCsv(Path, "Ren\xE9,Z\xFC\n");
  const std::vector<TSeenBox> Seen = Answering([&] { ImportCsvFile(*Form, Path, Form2); });
  ASSERT_EQ(Seen.size(), 1u);
  EXPECT_EQ(Seen[0].Text, "1 record was imported from " + Path + ".");
  EXPECT_TRUE(Seen[0].Detail.contains("Windows-1252")) << Seen[0].Detail.toStdString();
  EXPECT_EQ(Slot(3), (TNameRecord{3, "Ren\xE9", "Z\xFC"}));
}

TEST_F(CsvTransferTest, ARefusedFileNamesTheFileLineColumnAndReasonAndWritesNothing) {
  Start(Three());
  const std::string Before = FileBytes();
  const QString Path = CsvPath("bad.csv");
  WriteCsv(Path, "LastName,FirstName\nLee,Ann\nKo,\xC5\x81ukasz\n");
  const std::vector<TSeenBox> Seen = Answering([&] { ImportCsvFile(*Form, Path, Form2); });
  ASSERT_EQ(Seen.size(), 1u);
  EXPECT_EQ(Seen[0].Name, "CsvImportRefused");
  EXPECT_EQ(Seen[0].Text, "The file " + Path + " was not imported; nothing was written.");
  EXPECT_EQ(Seen[0].Detail,
            "Line 3, column 2: the name holds a character that the table cannot store.");
  EXPECT_EQ(FileBytes(), Before);
}

// The progress dialog's Cancel, pressed as soon as it shows: an export leaves
// no file under the chosen name (nor a temporary one), an import leaves the
// table as it was, and neither says more.
TEST_F(CsvTransferTest, CancelInTheProgressDialogLeavesNoFileAndAnUnchangedTable) {
  std::vector<TNameRecord> Many;
  for (int32_t Id = 0; Id < 30000; ++Id) Many.push_back({Id, "Name" + std::to_string(Id), "F"});
  Start(Many);
  const std::string Before = FileBytes();
  const QString Path = CsvPath("big.csv");
  std::string Csv = "LastName,FirstName\n";
  for (int Row = 0; Row < 100000; ++Row) Csv += "Imported" + std::to_string(Row) + ",I\n";
  WriteCsv(Path, Csv);
  const QString Out = CsvPath("out.csv");

  bool Shown = false;
  const auto CancelWhenShown = [&] {
    QTimer::singleShot(0, [&] {
      auto* Dialog = Form2->findChild<QProgressDialog*>(QStringLiteral("CsvProgress"));
      ASSERT_NE(Dialog, nullptr);
      Shown = Dialog->isVisible();
      QTest::mouseClick(Dialog->findChild<QPushButton*>(), Qt::LeftButton);
    });
  };
  TCsvOutcome Outcome;
  CancelWhenShown();
  EXPECT_TRUE(Answering([&] { Outcome = ImportCsvFile(*Form, Path, Form2, 0); }).empty());
  EXPECT_TRUE(Shown);
  EXPECT_TRUE(Outcome.Cancelled);
  EXPECT_EQ(FileBytes(), Before);

  Shown = false;
  CancelWhenShown();
  EXPECT_TRUE(Answering([&] { Outcome = ExportCsvFile(*Form, Out, Form2, 0); }).empty());
  EXPECT_TRUE(Shown);
  EXPECT_TRUE(Outcome.Cancelled);
  EXPECT_FALSE(QFile::exists(Out));
  EXPECT_EQ(QDir(QString::fromStdString(Folder()))
                .entryList({"*.csv*", ".*csv*"}, QDir::Files | QDir::Hidden),
            QStringList{"big.csv"});
}

// One copy imports again and again while another appends record by record:
// every record of both is in the table once, under a number of its own.
TEST_F(CsvTransferTest, AnImportAndAnotherCopysAppendsNeverCollide) {
  WriteTable({}, 0);
  QProcess Writer;
  Writer.start(WriterPath(), {QString::fromStdString(Folder()), "W", "300"});
  ASSERT_TRUE(Writer.waitForReadyRead(20000));
  OpenNameForm();
  std::string Csv;
  for (int Row = 0; Row < 200; ++Row) Csv += "Imported" + std::to_string(Row) + ",I\n";

  std::vector<std::pair<int32_t, int64_t>> Imports;  // first slot, count
  int Attempts = 0;
  // A few imports while the writer runs are enough; a slow writer (a
  // sanitizer build) must not turn them into thousands.
  const auto WantMore = [&] {
    return Imports.size() < 3 || (Writer.state() != QProcess::NotRunning && Imports.size() < 8);
  };
  while (WantMore() && ++Attempts < 500) {
    const TCsvTableImport Import = ImportCsvNames(Form->Engine(), Csv);
    // The writer may keep the lock past the wait (it takes it again at once
    // after each save): the import then fails whole, and is tried again.
    if (Import.Error == TTableError::LockHeld) continue;
    ASSERT_TRUE(Import.Ok()) << TableErrorReason(Import.Error);
    Imports.emplace_back(Import.FirstSlot, Import.Count());
    Writer.waitForFinished(5);
  }
  ASSERT_GE(Imports.size(), 3u);
  Writer.waitForFinished(60000);
  EXPECT_EQ(Writer.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(Writer.exitCode(), 0) << Writer.readAllStandardError().toStdString();

  TWriterReport Report;
  ReadWriterOutput(Writer.readAllStandardOutput(), Report);
  EXPECT_EQ(Report.Saved.size(), 300u);
  // Each import's records stand together, in the file's order.
  const std::vector<TNameRecord> Slots = AllSlots();
  for (const auto& [First, Count] : Imports) {
    ASSERT_LE(static_cast<size_t>(First + Count), Slots.size());
    for (int32_t i = 0; i < Count; ++i) {
      const TNameRecord& Record = Slots[static_cast<size_t>(First + i)];
      EXPECT_EQ(Record.LastName, "Imported" + std::to_string(i));
      Report.Saved.emplace(Record.Id, Record.LastName);
    }
  }
  ExpectTableHolds(FileBytes(), Report, false);
  EXPECT_EQ(SlotCount(), static_cast<int32_t>(300 + 200 * Imports.size()));
}
