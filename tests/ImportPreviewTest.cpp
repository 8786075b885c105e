// The import preview as the keyboard and the eye meet it: Tab moves between
// its controls and never through the cells of its tables, which a screen
// reader names; Store Nearest Letters is offered only where it changes a
// name; an empty file says so and offers no import; a large file's row count
// is as rough as its estimate.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "commands/uImportPreview.h"

namespace {

class ImportPreviewTest : public ::testing::Test {
 protected:
  // A preview of a file holding Bytes, shown.
  std::unique_ptr<TImportPreview> Preview(const QByteArray& Bytes) {
    const QString Path = Folder.filePath(QStringLiteral("names.csv"));
    QFile File(Path);
    EXPECT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(Bytes);
    File.close();
    auto Made =
        std::make_unique<TImportPreview>(Path, ReadCsvFileHead(Path.toStdString()), 0, nullptr);
    Made->show();
    QApplication::setActiveWindow(Made.get());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(Made.get()));
    return Made;
  }
  static bool Enabled(TImportPreview& Shown, const char* Button) {
    return Shown.findChild<QPushButton*>(Button)->isEnabled();
  }
  QTemporaryDir Folder;
};

TEST_F(ImportPreviewTest, TabLeavesEachTableForTheNextControlAndTheTablesHaveNames) {
  auto Shown = Preview("LastName,FirstName\r\nDvo\xC5\x99\xC3\xA1k,Anton\r\nSmith,Ann\r\n");
  for (const char* Name : {"PreviewRows", "Problems"}) {
    auto* Table = Shown->findChild<QTableWidget*>(Name);
    EXPECT_FALSE(Table->accessibleName().isEmpty()) << Name;
    Table->setFocus();
    QTest::keyClick(Table, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), Table) << Name;
  }
}

TEST_F(ImportPreviewTest, NearestLettersAreOfferedOnlyWhereTheyChangeAName) {
  const struct {
    const char* File;
    bool Offered;
  } Cases[] = {
      {"LastName,FirstName\r\nDvo\xC5\x99\xC3\xA1k,Anton\r\n", true},  // "ř" has no byte
      {"LastName,FirstName\r\nSmith,Ann,extra\r\nLee,Bo\r\n", false},  // a field too many
      {"LastName,FirstName\r\nM\xFCller,J\r\n\xFF\xFE,x\r\n", false},  // bytes, not letters
  };
  for (const auto& Case : Cases) {
    auto Shown = Preview(Case.File);
    EXPECT_EQ(Enabled(*Shown, "NearestLetters"), Case.Offered) << Case.File;
  }
}

TEST_F(ImportPreviewTest, AnEmptyFileSaysSoAndOffersNoImport) {
  for (const char* File : {"", "LastName,FirstName\r\n"}) {
    auto Shown = Preview(File);
    EXPECT_EQ(Shown->findChild<QLabel*>("RowCount")->text(), "The file holds no rows.") << File;
    EXPECT_FALSE(Enabled(*Shown, "Import")) << File;
    EXPECT_TRUE(Shown->findChild<QPushButton*>("Cancel")->isDefault());
  }
}

TEST(RoughCountTest, AnEstimateShowsTwoSignificantDigits) {
  const QLocale English(QLocale::English, QLocale::UnitedStates);
  const struct {
    double Count;
    const char* Text;
  } Cases[] = {{7, "7"},
               {93.4, "93"},
               {1234, "1,200"},
               {16120, "16,000"},
               {999400, "1,000,000"},
               {1612294, "1.6 million"},
               {1500000, "1.5 million"},
               {4598000, "4.6 million"}};
  for (const auto& Case : Cases) EXPECT_EQ(RoughCount(Case.Count, English), Case.Text);
}

}  // namespace
