// File > Export… and File > Import… in the running program: the names go out
// and come back with new IDs, a pending edit is saved first, the form shows
// the imported records, a refused file's message names the file, the line,
// the column and the reason with the table unchanged, and another copy
// appending meanwhile never collides with an import.
#include <fcntl.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <fstream>
#include <functional>

#include "app/uRecordStatus.h"
#include "commands/uCsvTransfer.h"
#include "commands/uImportPreview.h"
#include "exchange/CsvTableImport.h"
#include "support/MainWindowFixture.h"
#include "support/ModalAnswers.h"
#include "support/WriterProcess.h"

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
  EXPECT_EQ(Items.mid(0, 3), (QStringList{"Export…", "Export as vCard…", "Import…"}));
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
            QString::fromUtf8("Line 3, column 2: the table cannot store \"Ł\" (U+0141)."));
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

// --- The import preview and the files other programs write ---------------

namespace {

// One name the table cannot store, one it can.
const std::string kCzechNames =
    "LastName,FirstName\nDvo\xC5\x99\xC3\xA1k,Anton\xC3\xADn\nNov\xC3\xA1k,Jan\n";

QString CellText(QTableWidget* Table, int Row, int Column) {
  QTableWidgetItem* Item = Table->item(Row, Column);
  return Item ? Item->text() : QString();
}

}  // namespace

TEST_F(CsvTransferTest, ThePreviewShowsWhatWasDetectedAndFollowsEachChangeAtOnce) {
  Start(Three());
  const QString Path = CsvPath("europe.csv");
  WriteCsv(Path, "Nachname;Vorname;Betrag\r\nM\xFCller;J\xFCrgen;1,50\r\nWei\xDF;Anna;2,75\r\n");
  TImportPreview Preview(Path, ReadCsvFileHead(Path.toStdString()), 3, Form2);
  Preview.show();
  ProcessEvents();
  auto* Separator = Preview.findChild<QComboBox*>("Separator");
  auto* Encoding = Preview.findChild<QComboBox*>("Encoding");
  auto* Header = Preview.findChild<QCheckBox*>("Header");
  auto* LastName = Preview.findChild<QComboBox*>("LastNameColumn");
  auto* FirstName = Preview.findChild<QComboBox*>("FirstNameColumn");
  auto* Rows = Preview.findChild<QTableWidget*>("PreviewRows");
  auto* Import = Preview.findChild<QPushButton*>("Import");
  EXPECT_EQ(Separator->currentText(), "Semicolon");
  EXPECT_EQ(Encoding->currentText(), "Windows-1252");
  EXPECT_TRUE(Header->isChecked());
  EXPECT_EQ(LastName->currentText(), "Column 1: Nachname");
  EXPECT_EQ(FirstName->currentText(), "Column 2: Vorname");
  EXPECT_EQ(CellText(Rows, 0, 0), QString::fromUtf8("Müller"));
  EXPECT_EQ(CellText(Rows, 1, 1), "Anna");
  EXPECT_EQ(Preview.findChild<QLabel*>("RowCount")->text(), "2 rows.");
  EXPECT_TRUE(Import->isEnabled());
  EXPECT_TRUE(Import->isDefault()) << "Return accepts a file without problems";

  // Each change shows at once.
  LastName->setFocus();
  QTest::keyClick(LastName, Qt::Key_Down);  // Vorname's column
  EXPECT_EQ(CellText(Rows, 0, 0), QString::fromUtf8("Jürgen"));
  Separator->setFocus();
  QTest::keyClick(Separator, Qt::Key_Up);  // commas: "1,50" splits the rows
  EXPECT_EQ(Separator->currentText(), "Comma");
  EXPECT_FALSE(Header->isChecked());
  Header->click();
  EXPECT_TRUE(Header->isChecked());
  Encoding->setFocus();
  QTest::keyClick(Encoding, Qt::Key_Home);  // UTF-8: the byte 0xFC is a problem
  EXPECT_EQ(Encoding->currentText(), "UTF-8");
}

TEST_F(CsvTransferTest, ThePreviewListsEachProblemAndCancelIsTheDefaultWhileThereAreSome) {
  Start(Three());
  const QString Path = CsvPath("czech.csv");
  WriteCsv(Path, kCzechNames);
  TImportPreview Preview(Path, ReadCsvFileHead(Path.toStdString()), 3, Form2);
  Preview.show();
  ProcessEvents();
  auto* Problems = Preview.findChild<QTableWidget*>("Problems");
  ASSERT_EQ(Problems->rowCount(), 1);
  EXPECT_EQ(CellText(Problems, 0, 0), "2");
  EXPECT_EQ(CellText(Problems, 0, 1), "1");
  EXPECT_EQ(CellText(Problems, 0, 2), QString::fromUtf8("Dvořák"));
  EXPECT_EQ(CellText(Problems, 0, 3), QString::fromUtf8("the table cannot store \"ř\" (U+0159)"));
  EXPECT_FALSE(Preview.findChild<QPushButton*>("Import")->isEnabled());
  EXPECT_TRUE(Preview.findChild<QPushButton*>("Cancel")->isDefault());
  QTest::keyClick(&Preview, Qt::Key_Return);
  EXPECT_EQ(Preview.result(), QDialog::Rejected);
}

TEST_F(CsvTransferTest, ANameTheTableCannotStoreIsImportedWithTheNearestLettersWhenChosen) {
  Start(Three());
  const QString Path = CsvPath("czech.csv");
  WriteCsv(Path, kCzechNames);
  TAnswers Answers({"NearestLetters", "OK"});
  const TCsvOutcome Outcome = PreviewAndImportCsvFile(*Form, Path, Form2);
  EXPECT_TRUE(Outcome.Done);
  EXPECT_EQ(Answers.Seen, (std::vector<QString>{"ImportPreview", "CsvImported"}));
  ASSERT_EQ(Answers.Texts.size(), 1u);
  EXPECT_TRUE(Answers.Texts[0].contains("1 name was stored with the nearest letters"))
      << Answers.Texts[0].toStdString();
  EXPECT_EQ(Slot(3), (TNameRecord{3, "Dvor\xE1k", "Anton\xEDn"}));
  EXPECT_EQ(Slot(4), (TNameRecord{4, "Nov\xE1k", "Jan"}));
}

// A problem past the rows the preview read brings the preview back with the
// whole file's list; skipping then imports the rest.
TEST_F(CsvTransferTest, AProblemPastThePreviewBringsItBackAndSkippingImportsTheRest) {
  Start(Three());
  const QString Path = CsvPath("long.csv");
  std::string Csv = "LastName,FirstName\n";
  for (int Row = 0; Row < 150000; ++Row) Csv += "Name" + std::to_string(Row) + ",F\n";
  Csv += "Dvo\xC5\x99\xC3\xA1k,X\n";
  WriteCsv(Path, Csv);
  TAnswers Answers({"Import", "SkipRows", "OK"});
  const TCsvOutcome Outcome = PreviewAndImportCsvFile(*Form, Path, Form2);
  EXPECT_TRUE(Outcome.Done);
  EXPECT_EQ(Outcome.Records, 150000);
  EXPECT_EQ(Answers.Seen, (std::vector<QString>{"ImportPreview", "ImportPreview", "CsvImported"}));
  EXPECT_TRUE(Answers.Texts.back().contains("1 row with a problem was left out"));
}

TEST_F(CsvTransferTest, ReimportingTheSameFileAsksFirstAndCancelLeavesTheTable) {
  Start(Three());
  const QString Path = CsvPath("same.csv");
  WriteCsv(Path, "LastName,FirstName\nAnn,A\nBob,B\nCid,C\n");
  const std::string Before = FileBytes();
  TAnswers Answers({"Import", "Cancel"});
  const TCsvOutcome Outcome = PreviewAndImportCsvFile(*Form, Path, Form2);
  EXPECT_FALSE(Outcome.Done);
  EXPECT_EQ(Answers.Seen, (std::vector<QString>{"ImportPreview", "CsvAlreadyInTable"}));
  ASSERT_EQ(Answers.Texts.size(), 1u);
  EXPECT_TRUE(Answers.Texts[0].startsWith("These 3 names are already in the table."));
  EXPECT_EQ(FileBytes(), Before);
}

// The file rewritten with its columns swapped (the same size and time), or a
// link to such a file put at its name, between the preview and the import:
// the choices made on the preview would store first names as last names, so
// the import refuses the file and writes nothing.
TEST_F(CsvTransferTest, AFileChangedAfterItsPreviewIsRefusedAndNothingIsWritten) {
  Start(Three());
  const std::string Before = FileBytes();
  const std::string Swapped = "FirstName,LastName\r\nJohn,Smith\r\n";
  // Each change as a step of the test itself, which the poll below runs
  // while the preview is shown.
  const auto Rewrite = [&](const QString& Path) {
    struct stat Was {};
    ASSERT_EQ(::stat(Path.toLocal8Bit().constData(), &Was), 0);
    WriteCsv(Path, Swapped);
    const struct timespec Times[2] = {Was.st_atim, Was.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, Path.toLocal8Bit().constData(), Times, 0), 0);
  };
  const auto PutLink = [&](const QString& Path) {
    WriteCsv(CsvPath("other.csv"), Swapped);
    QFile::remove(Path);
    ASSERT_TRUE(QFile::link(CsvPath("other.csv"), Path));
  };
  const struct {
    const char* What;
    bool Link;
  } Cases[] = {{"rewritten in place", false}, {"a link put at its name", true}};
  for (const auto& Case : Cases) {
    const QString Path = CsvPath("people.csv");
    QFile::remove(Path);
    WriteCsv(Path, "LastName,FirstName\r\nSmith,John\r\n");
    QStringList Seen;
    QString Detail;
    QTimer Poll;
    Poll.setInterval(10);
    QObject::connect(&Poll, &QTimer::timeout, [&] {
      QWidget* Modal = QApplication::activeModalWidget();
      if (auto* Preview = qobject_cast<TImportPreview*>(Modal);
          Preview && Preview->isVisible() && Seen.isEmpty()) {
        Seen << Preview->objectName();
        if (Case.Link)
          PutLink(Path);
        else
          Rewrite(Path);
        Preview->findChild<QPushButton*>("Import")->click();
      } else if (auto* Box = qobject_cast<QMessageBox*>(Modal)) {
        Seen << Box->objectName();
        Detail = Box->informativeText();
        Box->accept();
      }
    });
    Poll.start();
    const TCsvOutcome Outcome = PreviewAndImportCsvFile(*Form, Path, Form2);
    Poll.stop();
    EXPECT_FALSE(Outcome.Done) << Case.What;
    EXPECT_EQ(Seen, (QStringList{"ImportPreview", "CsvImportRefused"})) << Case.What;
    EXPECT_EQ(Detail,
              "the file changed after its preview was shown; import it again to see it as it "
              "is now.")
        << Case.What;
    EXPECT_EQ(FileBytes(), Before) << Case.What;
  }
}

TEST_F(CsvTransferTest, FilesThatAreNotCsvAreRefusedBeforeAnyPreview) {
  Start(Three());
  const QString Zip = CsvPath("book.xlsx");
  WriteCsv(Zip, std::string("PK\x03\x04\x14\x00\x06\x00", 8) + "[Content_Types].xml");
  const QString Fifo = CsvPath("pipe.csv");
  ASSERT_EQ(::mkfifo(Fifo.toLocal8Bit().constData(), 0600), 0);
  const struct {
    QString Path;
    QString Detail;
  } Cases[] = {
      {Zip, "not a CSV file: save it as CSV first."},
      {Fifo, "not a file but a folder, a pipe or a device."},
  };
  for (const auto& Case : Cases) {
    TAnswers Answers({"OK"});
    EXPECT_FALSE(PreviewAndImportCsvFile(*Form, Case.Path, Form2).Done);
    EXPECT_EQ(Answers.Seen, (std::vector<QString>{"CsvImportRefused"}));
    ASSERT_EQ(Answers.Texts.size(), 1u);
    EXPECT_TRUE(Answers.Texts[0].endsWith(Case.Detail)) << Answers.Texts[0].toStdString();
  }
}

TEST_F(CsvTransferTest, NamesASpreadsheetWouldRunAsFormulasAreExportedAfterAnApostrophe) {
  Start({{0, "=SUM(A1)", "-5,007"}, {1, "@x", "+1"}, {2, "'t Hooft", "'=y"}});
  const QString Path = CsvPath("safe.csv");
  Answering([&] { ExportCsvFile(*Form, Path, Form2, 500, ';'); });
  EXPECT_EQ(ReadCsv(Path),
            "\xEF\xBB\xBFID;LastName;FirstName\r\n0;'=SUM(A1);\"'-5,007\"\r\n1;'@x;'+1\r\n"
            "2;'t Hooft;''=y\r\n");
  Answering([&] { ImportCsvFile(*Form, Path, Form2); });
  EXPECT_EQ(AllSlots(), (std::vector<TNameRecord>{{0, "=SUM(A1)", "-5,007"},
                                                  {1, "@x", "+1"},
                                                  {2, "'t Hooft", "'=y"},
                                                  {3, "=SUM(A1)", "-5,007"},
                                                  {4, "@x", "+1"},
                                                  {5, "'t Hooft", "'=y"}}));
}

TEST_F(CsvTransferTest, TheExportMessageCountsInTheLocalesWords) {
  const QLocale Before;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(ExportedWords(1), "1 record exported.");
  EXPECT_EQ(ExportedWords(1234567), "1.234.567 records exported.");
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(ExportedWords(0), "0 records exported.");
  EXPECT_EQ(ExportedWords(4598463), "4,598,463 records exported.");
  QLocale::setDefault(Before);
}

// The export's file dialog (Qt's own, as under the tests): both kinds of CSV,
// the semicolon chosen first in a decimal-comma locale, ".csv" added.
TEST_F(CsvTransferTest, TheExportDialogOffersBothSeparatorsAndAddsTheExtension) {
  Start(Three());
  const QLocale Before;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  QString Filter;
  QStringList Filters;
  QTimer::singleShot(100, [&] {
    auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(Dialog, nullptr);
    Filters = Dialog->nameFilters();
    Filter = Dialog->selectedNameFilter();
    Dialog->setDirectory(QString::fromStdString(Folder()));
    // Typed as a user types it, without an extension.
    auto* Name = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(Name, nullptr);
    Name->setText(QStringLiteral("typed"));
    static_cast<QDialog*>(Dialog)->accept();  // QFileDialog's own, behind QDialog's
  });
  TCsvOutcome Outcome;
  Answering([&] { Outcome = ExportCsvCommand(*Form, Form2); });
  QLocale::setDefault(Before);
  EXPECT_EQ(Filters,
            (QStringList{"CSV, comma-separated (*.csv)", "CSV, semicolon-separated (*.csv)"}));
  EXPECT_EQ(Filter, "CSV, semicolon-separated (*.csv)");
  EXPECT_TRUE(Outcome.Done);
  EXPECT_EQ(ReadCsv(CsvPath("typed.csv")).substr(0, 26), "\xEF\xBB\xBFID;LastName;FirstName\r\n");
}
