/*
 * Shows how far long work on the GUI thread has come and lets the user cancel it: a wait cursor
 * from the start, then a modal dialog, raised by the first Step after the delay.
 */
#include "uCancelProgress.h"

#include <QApplication>
#include <QProgressDialog>

TCancelProgress::TCancelProgress(QWidget* Owner, QString Label, QString Name, int ShowAfterMs)
    : FOwner(Owner), FLabel(std::move(Label)), FName(std::move(Name)), FShowAfterMs(ShowAfterMs) {
  FSince.start();
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

TCancelProgress::~TCancelProgress() {
  delete FDialog;
  // Step swaps the cursor instead of stacking a second one, so one override is left to take back.
  QApplication::restoreOverrideCursor();
}

bool TCancelProgress::Step(int64_t Done, int64_t Total) {
  if (!FDialog && FSince.elapsed() >= FShowAfterMs) {
    FDialog = new QProgressDialog(FLabel, QObject::tr("Cancel"), 0, kRange, FOwner);
    FDialog->setObjectName(FName);
    FDialog->setWindowModality(Qt::WindowModal);
    FDialog->setAutoClose(false);
    FDialog->setAutoReset(false);
    FDialog->setMinimumDuration(0);
    QApplication::restoreOverrideCursor();  // the dialog's button takes clicks
    QApplication::setOverrideCursor(Qt::BusyCursor);
    FDialog->show();
  }
  if (!FDialog) return true;
  FDialog->setValue(Total > 0 ? static_cast<int>(Done * kRange / Total) : 0);
  QCoreApplication::processEvents();
  return !FDialog->wasCanceled();
}
