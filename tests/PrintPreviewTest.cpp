// The print preview as the keyboard and the screen meet it: Page Up, Page
// Down, Home and End turn pages wherever the focus is, a page number typed
// and Enter go to that page and print nothing, and the window fits the
// screen it opens on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPrinter>
#include <QScreen>
#include <QSpinBox>
#include <QTest>

#include "commands/uPrintPreview.h"
#include "support/CountedRows.h"

namespace {

class PrintPreviewTest : public ::testing::Test {
 protected:
  PrintPreviewTest()
      : Rows(100000),
        Preview(
            Printer, Rows,
            [] {
              return std::make_unique<TListPrinter>(
                  QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                              QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter),
                  "MyInfo.dat", "today");
            },
            [this] { ++Prints; }, nullptr) {
    Preview.show();
    QApplication::setActiveWindow(&Preview);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&Preview));
  }
  QSpinBox* PageBox() const { return Preview.findChild<QSpinBox*>("PreviewPage"); }

  QPrinter Printer;
  TCountedRows Rows;
  TPrintPreview Preview;
  int Prints = 0;
};

TEST_F(PrintPreviewTest, PageKeysTurnPagesFromThePageNumberBox) {
  PageBox()->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), PageBox());
  const int64_t Last = Preview.PageCount() - 1;
  const struct {
    Qt::Key Key;
    int64_t Page;
  } Steps[] = {{Qt::Key_PageDown, 1}, {Qt::Key_PageDown, 2},      {Qt::Key_PageUp, 1},
               {Qt::Key_End, Last},   {Qt::Key_PageUp, Last - 1}, {Qt::Key_Home, 0}};
  for (const auto& Step : Steps) {
    QTest::keyClick(QApplication::focusWidget(), Step.Key);
    EXPECT_EQ(Preview.Page(), Step.Page) << QTest::toString(Step.Key);
    EXPECT_EQ(PageBox()->value(), Step.Page + 1);
  }
}

TEST_F(PrintPreviewTest, AnEnteredPageNumberGoesToThatPageAndPrintsNothing) {
  PageBox()->setFocus();
  PageBox()->selectAll();
  QTest::keyClicks(QApplication::focusWidget(), "7");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(Preview.Page(), 6);
  EXPECT_TRUE(Preview.isVisible());
  EXPECT_EQ(Prints, 0);
}

TEST_F(PrintPreviewTest, TheWindowFitsTheScreenItOpensOn) {
  const QRect Screen = Preview.screen()->availableGeometry();
  EXPECT_LE(Preview.frameGeometry().height(), Screen.height());
  EXPECT_LE(Preview.frameGeometry().width(), Screen.width());
}

}  // namespace
