// The print preview: one page at a time, drawn when it is looked at, so that
// it opens at once on a table of any size (the page count is a division, see
// TListPrinter). Page Up, Page Down, Home and End (wherever the focus is in
// the preview), the arrows beside the page number, or the number typed and
// Enter, go to a page; Page Setup lays the list out again for another paper
// or orientation; Print opens the system's print dialog and prints. It fits
// the screen it opens on.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "commands/uListPrinter.h"

class QLabel;
class QPrinter;
class QSpinBox;

class TPrintPreview final : public QDialog {
  Q_OBJECT

 public:
  // MakeList lays the list out for the printer's page as it is then; Print
  // prints (after the print dialog), on Printer.
  TPrintPreview(QPrinter& Printer, TListRows& Rows,
                std::function<std::unique_ptr<TListPrinter>()> MakeList,
                std::function<void()> Print, QWidget* Owner);
  ~TPrintPreview() override;

  int64_t Page() const { return FPage; }
  int64_t PageCount() const { return FPages; }
  void ShowPage(int64_t Page);

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  class TPageView;
  void FitScreen();
  // Goes to the page a page key names; false for any other key.
  bool TurnPage(int Key);
  void LayOut();
  void PageSetup();

  QPrinter& FPrinter;
  TListRows& FRows;
  std::function<std::unique_ptr<TListPrinter>()> FMakeList;
  std::unique_ptr<TListPrinter> FList;
  int64_t FPage = 0;
  int64_t FPages = 1;
  TPageView* FView = nullptr;
  QSpinBox* FPageBox = nullptr;
  QLabel* FOfPages = nullptr;
};
