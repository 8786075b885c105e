#include "commands/uCancelProgress.h"

#include <QApplication>
#include <QProgressDialog>

#include "commands/uStepDialog.h"

TCancelProgress::TCancelProgress(QWidget* Owner, QString Label, QString Name, int ShowAfterMs)
    : FOwner(Owner), FLabel(std::move(Label)), FName(std::move(Name)), FShowAfterMs(ShowAfterMs) {
  FSince.start();
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

TCancelProgress::~TCancelProgress() {
  delete FDialog;
  QApplication::restoreOverrideCursor();
}

bool TCancelProgress::Step(int64_t Done, int64_t Total) {
  if (!FDialog && FSince.elapsed() >= FShowAfterMs) {
    FDialog = NewStepDialog(FOwner, FLabel, QObject::tr("Cancel"), FName);
    FDialog->setWindowModality(Qt::WindowModal);
    QApplication::restoreOverrideCursor();  // the dialog's button takes clicks
    QApplication::setOverrideCursor(Qt::BusyCursor);
    FDialog->show();
  }
  if (!FDialog) return true;
  ShowSteps(*FDialog, Done, Total);
  QCoreApplication::processEvents();
  return !FDialog->wasCanceled();
}
