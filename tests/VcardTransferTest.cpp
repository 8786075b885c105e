// vCard files in the running program: File > Import… takes a file that
// begins with BEGIN:VCARD, whatever its name, through the import's preview
// (its problems naming the property), buttons, question and undo step; File >
// Export as vCard… writes a card per record in the order the form shows,
// which an import reads back.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>
#include <QTimer>
#include <fstream>

#include "app/uRecordStatus.h"
#include "commands/uCsvTransfer.h"
#include "commands/uImportPreview.h"
#include "exchange/VcardImport.h"
#include "support/MainWindowFixture.h"
#include "support/ModalAnswers.h"

namespace {

QString CellText(QTableWidget* Table, int Row, int Column) {
  QTableWidgetItem* Item = Table->item(Row, Column);
  return Item ? Item->text() : QString();
}

// What the preview showed before a button was pressed.
struct TSeenPreview {
  bool Shown = false;
  bool SeparatorShown = true;
  bool EncodingShown = false;
  QString ProblemColumn;
  QStringList Rows;      // "LastName, FirstName"
  QStringList Problems;  // "line | property | value | reason"
  QString Count;
};

}  // namespace

class VcardTransferTest : public TMainWindowTest {
 protected:
  QString PathOf(const char* Name) const {
    return QDir::cleanPath(QString::fromStdString(Folder()) + "/" + Name);
  }
  static void WriteFile(const QString& Path, const std::string& Bytes) {
    std::ofstream(Path.toStdString(), std::ios::binary) << Bytes;
  }
  QAction* FileItem(const QString& Text) const {
    for (QAction* Item : Form2->FileMenu->actions())
      if (QString(Item->text()).remove('&') == Text) return Item;
    return nullptr;
  }
  // Answers the preview with Button once, noting what it showed, and every
  // message box after it with OK, noting its name and words.
  TCsvOutcome ImportAnswering(const QString& Path, const QString& Button, TSeenPreview& Seen,
                              QStringList& Boxes) {
    QTimer Poll;
    Poll.setInterval(10);
    QObject::connect(&Poll, &QTimer::timeout, [&] {
      QWidget* Modal = QApplication::activeModalWidget();
      if (auto* Preview = qobject_cast<TImportPreview*>(Modal);
          Preview && Preview->isVisible() && !Seen.Shown) {
        Seen.Shown = true;
        Seen.SeparatorShown = Preview->findChild<QComboBox*>("Separator")->isVisibleTo(Preview);
        Seen.EncodingShown = Preview->findChild<QComboBox*>("Encoding")->isVisibleTo(Preview);
        auto* Rows = Preview->findChild<QTableWidget*>("PreviewRows");
        for (int Row = 0; Row < Rows->rowCount(); ++Row)
          Seen.Rows << CellText(Rows, Row, 0) + ", " + CellText(Rows, Row, 1);
        auto* Problems = Preview->findChild<QTableWidget*>("Problems");
        Seen.ProblemColumn = Problems->horizontalHeaderItem(1)->text();
        for (int Row = 0; Row < Problems->rowCount(); ++Row)
          Seen.Problems << QStringList{CellText(Problems, Row, 0), CellText(Problems, Row, 1),
                                       CellText(Problems, Row, 2), CellText(Problems, Row, 3)}
                               .join(" | ");
        Seen.Count = Preview->findChild<QLabel*>("RowCount")->text();
        Preview->findChild<QPushButton*>(Button)->click();
      } else if (auto* Box = qobject_cast<QMessageBox*>(Modal)) {
        Boxes << Box->objectName() + ": " + Box->text() + " | " + Box->informativeText();
        Box->accept();
      }
    });
    Poll.start();
    const TCsvOutcome Outcome = PreviewAndImportCsvFile(*Form, Path, Form2);
    Poll.stop();
    QApplication::setActiveWindow(Form2);
    Form->FocusView();
    ProcessEvents();
    return Outcome;
  }
};

// A phone's export under a name that says nothing of vCard: its second card
// holds a letter the table lacks. The preview lists it by line and property,
// Skip Rows with Problems imports the other two, and one Undo takes both back.
TEST_F(VcardTransferTest, AVcardFileIsPreviewedItsProblemCardSkippedAndOneUndoTakesItBack) {
  Start(Three());
  const QString Path = PathOf("contacts.txt");
  WriteFile(Path,
            "BEGIN:VCARD\r\nVERSION:3.0\r\nN:M\xC3\xBCller;Hans;;;\r\nFN:Hans M\xC3\xBCller\r\n"
            "END:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Dvo\xC5\x99\xC3\xA1k;Anton\xC3\xADn;;;\r\n"
            "END:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Acme Corp\r\nORG:Acme Corp;Sales\r\nN:;;;;\r\n"
            "END:VCARD\r\n");
  TSeenPreview Seen;
  QStringList Boxes;
  const TCsvOutcome Outcome = ImportAnswering(Path, "SkipRows", Seen, Boxes);

  ASSERT_TRUE(Seen.Shown);
  EXPECT_FALSE(Seen.SeparatorShown) << "a vCard file has no separator to choose";
  EXPECT_TRUE(Seen.EncodingShown);
  EXPECT_EQ(Seen.ProblemColumn, "Property");
  EXPECT_EQ(Seen.Rows, (QStringList{"M\u00FCller, Hans", "Corp, Acme"}));
  EXPECT_EQ(Seen.Count, "3 rows. 1 row has a problem.");
  ASSERT_EQ(Seen.Problems.size(), 1);
  EXPECT_TRUE(Seen.Problems[0].startsWith("8 | N | Dvo\u0159\u00E1k"));
  EXPECT_TRUE(Seen.Problems[0].endsWith("the table cannot store \"\u0159\" (U+0159)"))
      << Seen.Problems[0].toStdString();

  EXPECT_TRUE(Outcome.Done);
  EXPECT_EQ(Outcome.Records, 2);
  ASSERT_EQ(Boxes.size(), 1);
  EXPECT_EQ(Boxes[0], "CsvImported: 2 records were imported from " + Path +
                          ". | 1 row with a problem was left out.");
  EXPECT_EQ(AllSlots(), (std::vector<TNameRecord>{{0, "Ann", "A"},
                                                  {1, "Bob", "B"},
                                                  {2, "Cid", "C"},
                                                  {3, "M\xFCller", "Hans"},
                                                  {4, "Corp", "Acme"}}));

  Press(kUndoKey);
  bool CountFailed = false;
  EXPECT_EQ(Form->Engine().RecordCount(CountFailed), 3) << "the whole import is one step";
  EXPECT_EQ(Form2->RecordStatus->currentMessage(), "Import of 2 records taken back");
}

// The same file again: most of its names stand in the table, so the import
// asks first, as for CSV; a vCard file that is refused as a whole names the
// reason; the import dialog offers vCard files.
TEST_F(VcardTransferTest, AVcardFileImportedAgainAsksFirstAndABrokenOneIsRefused) {
  Start(Three());
  const QString Path = PathOf("same.vcf");
  WriteFile(Path,
            "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Ann;A;;;\r\nEND:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Bob;B;;;\r\nEND:VCARD\r\n");
  const std::string Before = FileBytes();
  {
    TAnswers Answers({"Import", "Cancel"});
    EXPECT_FALSE(PreviewAndImportCsvFile(*Form, Path, Form2).Done);
    EXPECT_EQ(Answers.Seen, (std::vector<QString>{"ImportPreview", "CsvAlreadyInTable"}));
  }
  EXPECT_EQ(FileBytes(), Before);

  // A card that never ends: the preview shows it, the import refuses it.
  WriteFile(Path, "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Dent;Arthur;;;\r\n");
  TSeenPreview Seen;
  QStringList Boxes;
  EXPECT_FALSE(ImportAnswering(Path, "Cancel", Seen, Boxes).Done);
  ASSERT_EQ(Seen.Problems.size(), 1);
  EXPECT_TRUE(Seen.Problems[0].startsWith("1 | BEGIN | "));
  EXPECT_TRUE(Seen.Problems[0].endsWith("the card is never closed (no END:VCARD)"));
  EXPECT_EQ(FileBytes(), Before);

  QStringList Filters;
  QTimer::singleShot(100, [&] {
    auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(Dialog, nullptr);
    Filters = Dialog->nameFilters();
    Dialog->reject();
  });
  ImportCsvCommand(*Form, Form2);
  EXPECT_EQ(Filters, (QStringList{"CSV and text files (*.csv *.txt *.tsv)", "vCard (*.vcf *.vcard)",
                                  "All files (*)"}));
}

// File > Export as vCard… with a name typed without an extension: the cards
// in the order the form shows, ".vcf" added, the status bar naming the count
// and the file; an import reads the same names back. The table itself is
// refused as the target.
TEST_F(VcardTransferTest, ExportAsVcardWritesTheOrderShownAndAnImportReadsItBack) {
  Start({{0, "M\xFCller", "Hans"}, {1, "Ann", "A"}, {2, "Bob, Jr.", "B"}});
  Form->SetSortField(1);
  QStringList Filters;
  QTimer::singleShot(100, [&] {
    auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(Dialog, nullptr);
    Filters = Dialog->nameFilters();
    Dialog->setDirectory(QString::fromStdString(Folder()));
    auto* Name = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(Name, nullptr);
    Name->setText(QStringLiteral("typed"));
    static_cast<QDialog*>(Dialog)->accept();
  });
  QAction* Item = FileItem("Export as vCard…");
  ASSERT_NE(Item, nullptr);
  EXPECT_TRUE(Item->shortcut().isEmpty());
  Item->trigger();
  ProcessEvents();
  EXPECT_EQ(Filters, (QStringList{"vCard (*.vcf *.vcard)"}));
  const QString Path = PathOf("typed.vcf");
  EXPECT_EQ(Form2->RecordStatus->currentMessage(), "3 records exported to " + Path);

  const TVcardImportResult Read = ReadVcardFile(Path.toStdString(), {}, 0);
  ASSERT_TRUE(Read.Ok());
  ASSERT_EQ(Read.Names.Count(), 3);
  EXPECT_EQ(Read.Names.LastName(0), "Ann");
  EXPECT_EQ(Read.Names.LastName(1), "Bob, Jr.");
  EXPECT_EQ(Read.Names.FirstName(1), "B");
  EXPECT_EQ(Read.Names.LastName(2), "M\xFCller");

  const std::string Before = FileBytes();
  TAnswers Answers({"OK"});
  EXPECT_FALSE(ExportVcardFile(*Form, QString::fromStdString(Form->Engine().Path()), Form2).Done);
  EXPECT_EQ(Answers.Seen, (std::vector<QString>{"CsvExportFailed"}));
  EXPECT_EQ(FileBytes(), Before);
}
