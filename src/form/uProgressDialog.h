// The window side of long work: a busy cursor from the start and, once the
// work has lasted a moment, a progress dialog over the form that moves with
// the steps done. The dialog has no cancel button and is window-modal, so
// the user cannot act on the form while the work runs; windows keep
// repainting meanwhile.
#pragma once

#include <QElapsedTimer>
#include <QPointer>

#include "engine/LongWork.h"

class QProgressDialog;
class QWidget;

class TProgressDialog final : public TWorkProgress {
 public:
  // Over Owner's window, shown once the work has lasted ShowAfterMs.
  explicit TProgressDialog(QWidget* Owner, int ShowAfterMs = 500);
  ~TProgressDialog() override;

  void Begin(int64_t Total) override;
  void Show(int64_t Done) override;
  void End() override;

 private:
  QPointer<QWidget> FOwner;
  int FShowAfterMs;
  int64_t FTotal = 0;
  QElapsedTimer FSince;
  QProgressDialog* FDialog = nullptr;
  bool FCursorSet = false;
};
