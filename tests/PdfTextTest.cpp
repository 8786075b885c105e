// A PDF's text as a reader's search and copy find it: the names come out of
// the file as they were typed, letter for letter, with no ligature glyph in
// place of "ff" or "fi".
#include <QProcess>
#include <QStandardPaths>

#include "commands/uListOutput.h"
#include "support/MainWindowFixture.h"

namespace {

class PdfTextTest : public TMainWindowTest {};

TEST_F(PdfTextTest, NamesExtractAsTyped) {
  const QString PdfToText = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
  if (PdfToText.isEmpty()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  Start({{0, "Dorff", "Steffi"}, {1, "Schaffer", "Fiona"}, {2, "Wolff", "Raffael"}});
  const QString Path = QString::fromStdString(Folder()) + "/names.pdf";
  ASSERT_TRUE(ExportPdfFile(*Form, Path, Form2).Done);

  QProcess Extract;
  Extract.start(PdfToText, {Path, QStringLiteral("-")});
  ASSERT_TRUE(Extract.waitForFinished(20000));
  const QString Text = QString::fromUtf8(Extract.readAllStandardOutput());
  for (const char* Name : {"Dorff", "Steffi", "Schaffer", "Fiona", "Wolff", "Raffael"})
    EXPECT_TRUE(Text.contains(QLatin1String(Name))) << Name << " in:\n" << Text.toStdString();
}

}  // namespace
