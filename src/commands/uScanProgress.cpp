#include "commands/uScanProgress.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QProgressDialog>
#include <QWindow>
#include <utility>
#include <vector>

#include "commands/uStepDialog.h"

// What the user does while a long pass runs. Keys are held and delivered
// once it is over, so that typing on into the find or filter bar loses nothing; Esc
// stops the pass; clicks and a window's close go only to the progress
// dialog, as the form's commands could close the table or re-sort the index
// the pass still reads. A modal dialog would keep the hands off as well,
// but it drops the keys typed meanwhile.
class TInputHold final : public QObject {
 public:
  // Keys that reach the dialog are held for KeysFor, which had the focus
  // before it came.
  TInputHold(QWidget* Dialog, QWidget* KeysFor) : FDialog(Dialog), FKeysFor(KeysFor) {
    qApp->installEventFilter(this);
  }
  ~TInputHold() override {
    qApp->removeEventFilter(this);
    // Posted, not sent: they arrive after the pass has returned.
    for (auto& [Receiver, Event] : FHeld)
      if (Receiver) QCoreApplication::postEvent(Receiver, Event.release());
  }
  bool StopAsked() const { return FStopAsked; }

  bool eventFilter(QObject* Receiver, QEvent* Event) override {
    switch (Event->type()) {
      case QEvent::ShortcutOverride:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::InputMethod:
        return HoldKey(Receiver, Event);
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::Close:
        if (InDialog(Receiver)) return false;
        Event->ignore();  // a close event left accepted would close the window
        return true;
      default:
        return false;
    }
  }

 private:
  bool InDialog(QObject* Receiver) const {
    if (auto* Widget = qobject_cast<QWidget*>(Receiver)) return Widget->window() == FDialog;
    return Receiver == static_cast<QObject*>(FDialog->windowHandle());
  }
  bool HoldKey(QObject* Receiver, QEvent* Event) {
    const bool Key = Event->type() != QEvent::InputMethod;
    if (Key && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape) {
      if (Event->type() == QEvent::KeyPress) FStopAsked = true;
      Event->accept();
      return true;
    }
    // Accepted, so that no shortcut fires: the key press itself comes next.
    if (Event->type() == QEvent::ShortcutOverride) {
      Event->accept();
      return true;
    }
    if (InDialog(Receiver)) Receiver = FKeysFor;
    if (Receiver && Event->type() != QEvent::KeyRelease)
      FHeld.emplace_back(Receiver, std::unique_ptr<QEvent>(Event->clone()));
    return true;
  }

  QWidget* FDialog;
  QPointer<QWidget> FKeysFor;
  std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> FHeld;
  bool FStopAsked = false;
};

TScanProgress::TScanProgress(QWidget* Owner, int ShowAfterMs, QString Label, QString ObjectName)
    : FPlan(Owner, std::move(Label), std::move(ObjectName), ShowAfterMs) {}

TScanProgress::~TScanProgress() {
  FHold.reset();
  delete FDialog;
}

bool TScanProgress::Step(int64_t Done, int64_t Total) {
  if (!FDialog) {
    if (!FPlan.Due()) return true;
    QWidget* Focus = QApplication::focusWidget();
    FDialog = FPlan.Make(QObject::tr("Stop"), Qt::Dialog | Qt::CustomizeWindowHint |
                                                  Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QObject::connect(FDialog, &QProgressDialog::canceled, [this] { FStopAsked = true; });
    FHold = std::make_unique<TInputHold>(FDialog, Focus);
    // The focus stays where the user types.
    FDialog->setAttribute(Qt::WA_ShowWithoutActivating);
    FDialog->show();
  }
  ShowSteps(*FDialog, Done, Total);
  // A request to end from outside arrives through a socket notifier: it
  // waits until the pass is over.
  QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
  return !FStopAsked && !FHold->StopAsked();
}
