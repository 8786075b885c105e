// The records as a list on pages: the page count is a division that holds
// for the pages drawn, File > Export as PDF… writes one page per share of
// rows in the order the form shows, a cancel leaves no file and no temporary
// one, and the print preview opens on a table of the largest size without
// drawing more than the page looked at.
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPicture>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>

#include "commands/uCsvTransfer.h"
#include "commands/uFormRows.h"
#include "commands/uListOutput.h"
#include "commands/uListPrinter.h"
#include "commands/uPrintPreview.h"
#include "engine/NameTableLayout.h"
#include "support/CountedRows.h"
#include "support/MainWindowFixture.h"

namespace {

QPageLayout A4(QPageLayout::Orientation Orientation = QPageLayout::Portrait) {
  return QPageLayout(QPageSize(QPageSize::A4), Orientation, QMarginsF(15, 15, 15, 15),
                     QPageLayout::Millimeter);
}

// The pages of a PDF Qt wrote: its page objects, which it writes uncompressed.
int PdfPages(const QByteArray& Pdf) {
  return static_cast<int>(Pdf.count("/Type /Page\n"));
}

}  // namespace

TEST(ListPrinterTest, PageCountIsRowsDividedByRowsPerPageRoundedUp) {
  const TListPrinter List(A4(), "MyInfo.dat", "today");
  const int64_t Rows = List.RowsPerPage();
  // Some forty to eighty rows of a nine-point font fit an A4 page.
  EXPECT_GT(Rows, 40);
  EXPECT_LT(Rows, 80);
  const struct {
    int64_t Records;
    int64_t Pages;
  } Cases[] = {{0, 1},
               {1, 1},
               {Rows, 1},
               {Rows + 1, 2},
               {10 * Rows, 10},
               {10 * Rows + 1, 11},
               {NameTable::kMaxRecords, (NameTable::kMaxRecords + Rows - 1) / Rows}};
  for (const auto& Case : Cases)
    EXPECT_EQ(List.PageCount(Case.Records), Case.Pages) << Case.Records;
  EXPECT_LT(TListPrinter(A4(QPageLayout::Landscape), "", "").RowsPerPage(), Rows);
}

// The last page holds what the division leaves, and every row drawn lies
// above the page number and inside the printable area.
TEST(ListPrinterTest, EachPageDrawsItsShareOfRowsInsideThePage) {
  const TListPrinter List(A4(), "MyInfo.dat", "today");
  const int64_t PerPage = List.RowsPerPage();
  TCountedRows Rows(2 * PerPage + 3);
  const QSizeF Area = A4().paintRect(QPageLayout::Point).size();
  for (const auto& [Page, Drawn] : {std::pair<int64_t, int64_t>{0, PerPage}, {2, 3}}) {
    Rows.Fetches = 0;
    QPicture Picture;
    QPainter Painter(&Picture);
    ASSERT_TRUE(List.DrawPage(Painter, Rows, Page, 3));
    Painter.end();
    EXPECT_EQ(Rows.Fetches, Drawn);
    EXPECT_GE(Picture.boundingRect().top(), 0);
    EXPECT_LE(Picture.boundingRect().bottom(), Area.height());
    EXPECT_LE(Picture.boundingRect().right(), Area.width() + 1);
  }
}

class ListOutputTest : public TMainWindowTest {
 protected:
  // Runs Command, choosing Name in the folder in its file dialog, and notes
  // the name of every box it shows, answered with its accept button (Yes to
  // a "replace it?").
  QStringList ChoosingFile(const QString& Name, const std::function<void()>& Command) {
    QStringList Seen;
    bool Chosen = false;
    QTimer Poll;
    Poll.setInterval(10);
    QObject::connect(&Poll, &QTimer::timeout, [&] {
      QWidget* Modal = QApplication::activeModalWidget();
      if (auto* Dialog = qobject_cast<QFileDialog*>(Modal); Dialog && !Chosen) {
        Chosen = true;
        Dialog->setDirectory(QString::fromStdString(Folder()));
        Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(Name);
        static_cast<QDialog*>(Dialog)->accept();  // QFileDialog's own, behind QDialog's
      } else if (auto* Box = qobject_cast<QMessageBox*>(Modal)) {
        Seen << Box->objectName();
        if (QAbstractButton* Yes = Box->button(QMessageBox::Yes))
          Yes->click();
        else
          Box->accept();
      }
    });
    Poll.start();
    Command();
    Poll.stop();
    ProcessEvents();
    return Seen;
  }
  QString InFolder(const char* Name) const { return QString::fromStdString(Folder()) + "/" + Name; }
  static QByteArray ReadAll(const QString& Path) {
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
  }
  static std::vector<TNameRecord> Numbered(int32_t Count) {
    std::vector<TNameRecord> Records;
    for (int32_t Id = 0; Id < Count; ++Id)
      Records.push_back({Id, "Name" + std::to_string(Count - Id), "F"});
    return Records;
  }
};

TEST_F(ListOutputTest, TheFileMenuOffersPdfPreviewAndPrintWithCtrlP) {
  Start(Three());
  QStringList Texts;
  QKeySequence PrintKey;
  for (QAction* Item : Form2->FileMenu->actions()) {
    Texts << QString(Item->text()).remove('&');
    if (Texts.last() == "Print…") PrintKey = Item->shortcut();
  }
  EXPECT_EQ(Texts, (QStringList{"Export…", "Export as vCard…", "Import…", "", "Export as PDF…",
                                "Print Preview…", "Print…", "", "Exit"}));
  EXPECT_EQ(PrintKey, QKeySequence(Qt::CTRL | Qt::Key_P));
}

TEST_F(ListOutputTest, APdfHasOnePagePerShareOfRowsInTheOrderShown) {
  const int32_t Count = 150;
  Start(Numbered(Count));
  const QString Path = InFolder("names.pdf");
  const TListOutcome Outcome = ExportPdfFile(*Form, Path, Form2);
  ASSERT_TRUE(Outcome.Done);
  const QByteArray Pdf = ReadAll(Path);
  EXPECT_TRUE(Pdf.startsWith("%PDF-"));
  EXPECT_TRUE(Pdf.trimmed().endsWith("%%EOF"));
  EXPECT_EQ(PdfPages(Pdf), Outcome.Pages);
  EXPECT_GE(Outcome.Pages, 2);

  // The rows follow the form's order: here sorted by LastName, which runs
  // against the IDs.
  Form->SetSortField(1);
  TNameLayout Layout;
  TFormRows Rows(*Form, Layout);
  ASSERT_EQ(Rows.Count(), Count);
  TListRow First;
  ASSERT_TRUE(Rows.Fetch(0, First));
  EXPECT_EQ(First.LastName, "Name1");
  EXPECT_EQ(First.Id, QString::number(Count - 1));
  TListRow Last;
  ASSERT_TRUE(Rows.Fetch(Count - 1, Last));
  EXPECT_EQ(Last.LastName, "Name99");
  EXPECT_FALSE(Rows.Fetch(Count, Last));
}

TEST_F(ListOutputTest, CancelLeavesTheOldFileAndNoTemporaryOne) {
  Start(Numbered(20000));
  const QString Path = InFolder("names.pdf");
  { std::ofstream(Path.toStdString()) << "old"; }
  bool Shown = false;
  QTimer::singleShot(0, [&] {
    auto* Dialog = Form2->findChild<QProgressDialog*>(QStringLiteral("PdfProgress"));
    ASSERT_NE(Dialog, nullptr);
    Shown = Dialog->isVisible();
    QTest::mouseClick(Dialog->findChild<QPushButton*>(), Qt::LeftButton);
  });
  const TListOutcome Outcome = ExportPdfFile(*Form, Path, Form2, 0);
  EXPECT_TRUE(Shown);
  EXPECT_TRUE(Outcome.Cancelled);
  EXPECT_FALSE(Outcome.Done);
  EXPECT_EQ(ReadAll(Path), "old");
  EXPECT_EQ(QDir(QString::fromStdString(Folder())).entryList(QDir::Files | QDir::Hidden),
            (QStringList{"MyInfo.dat", "names.pdf"}));
}

// Export as PDF… over the open table once replaced it with the PDF. Every
// output refuses the table by its own path, a symbolic link or a hard link,
// before it asks whether to replace the file; the table stays as it was.
TEST_F(ListOutputTest, EveryExportRefusesTheOpenTableByAnyPathBeforeAnyQuestion) {
  Start(Three());
  ASSERT_EQ(::symlink(TablePath().c_str(), (Folder() + "/link.pdf").c_str()), 0);
  ASSERT_EQ(::link(TablePath().c_str(), (Folder() + "/hard.pdf").c_str()), 0);
  const std::string Before = FileBytes();
  const struct {
    QString Prefix;
    std::function<void()> Command;
  } Commands[] = {{"Pdf", [&] { ExportPdfCommand(*Form, Form2); }},
                  {"Csv", [&] { ExportCsvCommand(*Form, Form2); }}};
  for (const auto& Command : Commands)
    for (const QString Target : {"MyInfo.dat", "link.pdf", "hard.pdf"}) {
      EXPECT_EQ(ChoosingFile(Target, Command.Command), QStringList{Command.Prefix + "ExportFailed"})
          << Command.Prefix.toStdString() << " " << Target.toStdString();
      EXPECT_EQ(FileBytes(), Before);
    }
  // Called with the file chosen, the PDF's export refuses it as well.
  EXPECT_FALSE(
      ChoosingFile({}, [&] { ExportPdfFile(*Form, InFolder("hard.pdf"), Form2); }).isEmpty());
  EXPECT_EQ(FileBytes(), Before);
}

// A table of the most records the format allows (a sparse file: every record
// empty): the preview counts its pages without drawing them, and draws only
// the page looked at.
TEST_F(ListOutputTest, ThePreviewOfTheLargestTableOpensOnItsFirstPageAndGoesToAnyPage) {
  WriteTable({}, 0);
  std::filesystem::resize_file(TablePath(),
                               kNameHeaderSize + NameTable::kMaxRecords * kNameRecordSize);
  Form2 = new TForm2;
  Form = TDataForm::CreateOn<TForm1>(EngineOptions, Form2);
  Form1 = Form;
  Form2->show();
  ProcessEvents();

  int64_t Pages = 0;
  QString OfPages;
  int LastShown = 0;
  QTimer::singleShot(0, [&] {
    auto* Preview = qobject_cast<TPrintPreview*>(QApplication::activeModalWidget());
    ASSERT_NE(Preview, nullptr);
    Pages = Preview->PageCount();
    OfPages = Preview->findChild<QLabel*>("PreviewPages")->text();
    QTest::keyClick(Preview, Qt::Key_End);
    Preview->grab();  // paints the page shown
    LastShown = Preview->findChild<QSpinBox*>("PreviewPage")->value();
    Preview->reject();
  });
  PrintPreviewCommand(*Form, Form2);
  EXPECT_GT(Pages, NameTable::kMaxRecords / 100);
  EXPECT_EQ(LastShown, Pages);
  EXPECT_TRUE(OfPages.contains(QLocale().toString(static_cast<qlonglong>(Pages))))
      << OfPages.toStdString();
}
