// The dialog that long work of counted steps shows once it has lasted a
// moment, for the user to follow and stop it: a bar over kStepDialogRange
// steps that neither closes nor resets itself when full, as only the caller
// knows when the work is over. TCancelProgress and TScanProgress show one,
// each with its own way of keeping the user's hands off meanwhile.
#pragma once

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
