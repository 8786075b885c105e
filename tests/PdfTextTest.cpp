// A PDF's text as a reader's search and copy find it: the names come out of
// the file as they were typed, letter for letter, with no ligature glyph in
// place of "ff" or "fi"; an empty table's page says it holds no records.
#include <QProcess>
#include <QStandardPaths>

#include "commands/uListOutput.h"
#include "support/MainWindowFixture.h"

namespace {

class PdfTextTest : public TMainWindowTest {
 protected:
  // The text of the table's PDF as pdftotext reads it; empty when it cannot.
  QString ExportedText() {
    const QString PdfToText = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    const QString Path = QString::fromStdString(Folder()) + "/names.pdf";
    if (PdfToText.isEmpty() || !ExportPdfFile(*Form, Path, Form2).Done) return {};
    QProcess Extract;
    Extract.start(PdfToText, {Path, QStringLiteral("-")});
    return Extract.waitForFinished(20000) ? QString::fromUtf8(Extract.readAllStandardOutput())
                                          : QString();
  }
  void SetUp() override {
    TMainWindowTest::SetUp();
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
      GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  }
};

TEST_F(PdfTextTest, NamesExtractAsTyped) {
  Start({{0, "Dorff", "Steffi"}, {1, "Schaffer", "Fiona"}, {2, "Wolff", "Raffael"}});
  const QString Text = ExportedText();
  for (const char* Name : {"Dorff", "Steffi", "Schaffer", "Fiona", "Wolff", "Raffael"})
    EXPECT_TRUE(Text.contains(QLatin1String(Name))) << Name << " in:\n" << Text.toStdString();
}

TEST_F(PdfTextTest, AnEmptyTablesPageSaysItHoldsNoRecords) {
  Start({});
  EXPECT_TRUE(ExportedText().contains(QStringLiteral("No records")));
}

}  // namespace
