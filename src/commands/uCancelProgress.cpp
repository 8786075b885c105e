/*
 * Until the plan is due a step only answers to go on; after that each step moves the bar, runs
 * pending events and reads the dialog's cancel state.
 */
#include "commands/uCancelProgress.h"

#include <QApplication>
#include <QProgressDialog>

#include "commands/uStepDialog.h"

TCancelProgress::TCancelProgress(QWidget* Owner, QString Label, QString Name, int ShowAfterMs)
    : FPlan(Owner, std::move(Label), std::move(Name), ShowAfterMs) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

TCancelProgress::~TCancelProgress() {
  delete FDialog;
  QApplication::restoreOverrideCursor();
}

bool TCancelProgress::Step(int64_t Done, int64_t Total) {
  if (!FDialog && FPlan.Due()) {
    FDialog = FPlan.Make(QObject::tr("Cancel"));
    FDialog->setWindowModality(Qt::WindowModal);
    // Override cursors stack: popping one before pushing the next leaves one for the destructor to
    // restore.
    QApplication::restoreOverrideCursor();  // the dialog's button takes clicks
    QApplication::setOverrideCursor(Qt::BusyCursor);
    FDialog->show();
  }
  if (!FDialog) return true;
  ShowSteps(*FDialog, Done, Total);
  QCoreApplication::processEvents();
  return !FDialog->wasCanceled();
}
