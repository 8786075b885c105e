// The progress of long work the user may stop, done on the window's thread:
// a busy cursor at once, then, once the work has lasted a moment, a
// window-modal dialog whose bar moves with the steps and whose Cancel stops
// the work at its next step. Events are processed at each step so that the
// dialog paints and its button answers; the dialog's modality keeps the
// windows behind it out of reach meanwhile.
#pragma once

#include <QPointer>
#include <QString>

#include "commands/uStepDialog.h"
#include "engine/TStepProgress.h"

class QProgressDialog;
class QWidget;

class TCancelProgress final : public TStepProgress {
 public:
  // Over Owner's window, labelled Label, named Name (for tests), shown once
  // the work has lasted ShowAfterMs.
  TCancelProgress(QWidget* Owner, QString Label, QString Name, int ShowAfterMs);
  ~TCancelProgress() override;
  bool Step(int64_t Done, int64_t Total) override;

 private:
  TStepDialogPlan FPlan;
  QPointer<QProgressDialog> FDialog;
};
