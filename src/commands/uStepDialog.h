// The dialog that long work of counted steps shows once it has lasted a
// moment, for the user to follow and stop it: a bar over kStepDialogRange
// steps that neither closes nor resets itself when full, as only the caller
// knows when the work is over. TCancelProgress and TScanProgress show one,
// each with its own way of keeping the user's hands off meanwhile.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <Qt>
#include <cstdint>

class QProgressDialog;
class QWidget;

constexpr int kStepDialogRange = 1000;

// Over Owner's window, saying Label, with a button that says StopText; named
// Name (for tests).
QProgressDialog* NewStepDialog(QWidget* Owner, const QString& Label, const QString& StopText,
                               const QString& Name, Qt::WindowFlags Flags = {});
// Moves the bar to Done of Total steps (to its start for work of no steps).
void ShowSteps(QProgressDialog& Dialog, int64_t Done, int64_t Total);

// The step dialog a piece of long work would show: over Owner's window,
// saying Label, named Name (for tests), and due once the work has lasted
// ShowAfterMs from the plan's making.
class TStepDialogPlan {
 public:
  TStepDialogPlan(QWidget* Owner, QString Label, QString Name, int ShowAfterMs);
  bool Due() const { return FSince.elapsed() >= FShowAfterMs; }
  QProgressDialog* Make(const QString& StopText, Qt::WindowFlags Flags = {}) const {
    return NewStepDialog(FOwner, FLabel, StopText, FName, Flags);
  }

 private:
  QWidget* FOwner;
  QString FLabel;
  QString FName;
  int FShowAfterMs;
  QElapsedTimer FSince;
};
