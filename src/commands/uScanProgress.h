// TScanProgress: the window side of a long pass over the table (a find, a
// filter): nothing at all for the first moment, so that a short pass costs no
// event processing; then a progress dialog whose Stop button, close button or
// Esc stops the pass, while the windows keep painting and the keys the user
// types meanwhile wait until it is over.
#pragma once

#include <QString>
#include <memory>

#include "commands/uStepDialog.h"
#include "engine/TStepProgress.h"

class QProgressDialog;
class QWidget;
class TInputHold;

class TScanProgress final : public TStepProgress {
 public:
  // Label says what runs; the dialog is named ObjectName.
  TScanProgress(QWidget* Owner, int ShowAfterMs, QString Label, QString ObjectName);
  ~TScanProgress() override;
  TScanProgress(const TScanProgress&) = delete;
  TScanProgress& operator=(const TScanProgress&) = delete;

  bool Step(int64_t Done, int64_t Total) override;

 private:
  TStepDialogPlan FPlan;
  QProgressDialog* FDialog = nullptr;
  std::unique_ptr<TInputHold> FHold;
  bool FStopAsked = false;
};
