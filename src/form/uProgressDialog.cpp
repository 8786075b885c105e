#include "form/uProgressDialog.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QProgressDialog>
#include <algorithm>

namespace {

// The dialog counts in thousands of steps beyond this, as its range is an int.
constexpr int64_t kMostSteps = 1 << 30;

// Keeps the dialog up while the work runs: it cannot be stopped halfway, so
// neither the window's close button nor Escape may take the dialog away.
class TKeepOpen final : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::Close) {
      Event->ignore();
      return true;
    }
    return Event->type() == QEvent::KeyPress &&
           static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape;
  }
};

int Scaled(int64_t Steps, int64_t Total) {
  return static_cast<int>(Total > kMostSteps ? Steps / 1024 : Steps);
}

}  // namespace

TProgressDialog::TProgressDialog(QWidget* Owner, int ShowAfterMs)
    : FOwner(Owner), FShowAfterMs(ShowAfterMs) {}

TProgressDialog::~TProgressDialog() {
  End();
}

void TProgressDialog::Begin(int64_t Total) {
  FTotal = std::max<int64_t>(Total, 0);
  FSince.start();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  FCursorSet = true;
}

void TProgressDialog::Show(int64_t Done) {
  if (!FDialog && FOwner && FSince.elapsed() >= FShowAfterMs) {
    FDialog =
        new QProgressDialog(FOwner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    FDialog->installEventFilter(new TKeepOpen(FDialog));
    FDialog->setWindowModality(Qt::WindowModal);
    FDialog->setCancelButton(nullptr);
    FDialog->setAutoClose(false);
    FDialog->setAutoReset(false);
    FDialog->setMinimumDuration(0);
    FDialog->setLabelText(QObject::tr("Sorting records..."));
    // A range of 0 to 0 shows work whose steps are not counted.
    FDialog->setRange(0, Scaled(FTotal, FTotal));
    FDialog->show();
  }
  if (FDialog) FDialog->setValue(Scaled(std::min(Done, FTotal), FTotal));
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TProgressDialog::End() {
  if (FDialog) {
    FDialog->hide();
    delete FDialog;
    FDialog = nullptr;
  }
  if (FCursorSet) QApplication::restoreOverrideCursor();
  FCursorSet = false;
}
