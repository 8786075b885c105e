/*
 * Builds the step dialog and moves its bar; a plan starts its clock when made, so Due counts from
 * that moment.
 */
#include "commands/uStepDialog.h"

#include <QProgressDialog>

QProgressDialog* NewStepDialog(QWidget* Owner, const QString& Label, const QString& StopText,
                               const QString& Name, Qt::WindowFlags Flags) {
  auto* Dialog = new QProgressDialog(Label, StopText, 0, kStepDialogRange, Owner, Flags);
  Dialog->setObjectName(Name);
  Dialog->setAutoClose(false);
  Dialog->setAutoReset(false);
  Dialog->setMinimumDuration(0);
  return Dialog;
}

void ShowSteps(QProgressDialog& Dialog, int64_t Done, int64_t Total) {
  // Multiplied before dividing, since Done / Total alone would stay 0 until the end: 512 of 2048
  // gives 250.
  Dialog.setValue(Total > 0 ? static_cast<int>(Done * kStepDialogRange / Total) : 0);
}

TStepDialogPlan::TStepDialogPlan(QWidget* Owner, QString Label, QString Name, int ShowAfterMs)
    : FOwner(Owner), FLabel(std::move(Label)), FName(std::move(Name)), FShowAfterMs(ShowAfterMs) {
  FSince.start();
}
