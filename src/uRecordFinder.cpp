// TRecordFinder: finding a record. The engine looks for the match in the
// order the user sees; the form then moves there as every move goes, through
// GoToRecord, so a pending edit is saved first and the list view's page
// follows the cursor.
#include "uRecordFinder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPointer>
#include <QProgressDialog>
#include <QWindow>
#include <memory>
#include <utility>
#include <vector>

#include "uDataForm.h"
#include "widgets/Cp1252.h"

namespace {

// What the user does while a long search runs. Keys are held and delivered
// once it is over, so that typing on into the find bar loses nothing; Esc
// stops the search; clicks and a window's close go only to the progress
// dialog, as the form's commands could close the table or re-sort the index
// the search still reads. A modal dialog would keep the hands off as well,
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
    // Posted, not sent: they arrive after the search has returned.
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

// The window side of a long search: nothing at all for the first moment, so
// that a short search costs no event processing; then a progress dialog
// whose Stop button, close button or Esc stops the search, while the
// windows keep painting and the user's keys wait (TInputHold).
class TFindProgress final : public TStepProgress {
 public:
  TFindProgress(QWidget* Owner, int ShowAfterMs) : FOwner(Owner), FShowAfterMs(ShowAfterMs) {
    FSince.start();
  }
  ~TFindProgress() override {
    FHold.reset();
    delete FDialog;
  }

  bool Step(int64_t Done, int64_t Total) override {
    if (!FDialog) {
      if (FSince.elapsed() < FShowAfterMs) return true;
      QWidget* Focus = QApplication::focusWidget();
      FDialog = new QProgressDialog(
          QObject::tr("Finding records..."), QObject::tr("Stop"), 0, kSteps, FOwner,
          Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
      FDialog->setObjectName(QStringLiteral("FindProgress"));
      FDialog->setAutoClose(false);
      FDialog->setAutoReset(false);
      FDialog->setMinimumDuration(0);
      QObject::connect(FDialog, &QProgressDialog::canceled, [this] { FStopAsked = true; });
      FHold = std::make_unique<TInputHold>(FDialog, Focus);
      // The focus stays where the user types.
      FDialog->setAttribute(Qt::WA_ShowWithoutActivating);
      FDialog->show();
    }
    FDialog->setValue(Total > 0 ? static_cast<int>(Done * kSteps / Total) : 0);
    // A request to end from outside arrives through a socket notifier: it
    // waits until the search is over.
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
    return !FStopAsked && !FHold->StopAsked();
  }

 private:
  static constexpr int kSteps = 1000;
  QWidget* FOwner;
  int FShowAfterMs;
  QElapsedTimer FSince;
  QProgressDialog* FDialog = nullptr;
  std::unique_ptr<TInputHold> FHold;
  bool FStopAsked = false;
};

}  // namespace

TRecordFinder::TRecordFinder(TDataForm& Form) : FForm(Form) {}

TRecordFinder::~TRecordFinder() = default;

TFindOutcome TRecordFinder::FindRecord(const QString& Text, TSearchDirection Direction,
                                       bool FromCurrent) {
  // A key that arrives while the progress shows must not start a second
  // search inside the first.
  if (!FForm.FileOpen() || FFinding) return TFindOutcome::Stopped;
  // A character the code page cannot hold is in no record: encoding it
  // would turn it into '?' and find records that hold a real '?'.
  if (Text.isEmpty() || !IsCp1252Text(Text)) return TFindOutcome::NotFound;
  // Saved first, so that the search sees the edit as the file holds it, and
  // stops here when it cannot be saved.
  if (FForm.Modified() && !FForm.Post()) return TFindOutcome::Failed;

  if (!FSearch) FSearch = std::make_unique<TRecordSearch>(SearchLayoutOf(FForm.Engine().Codec()));
  const int32_t Count = FForm.GetRecordCount();
  TSearchOrder Order{Count, nullptr, 0, 0};
  if (FForm.SortField() >= 0)
    Order = {Count, FForm.Engine().Index().Entries(), FForm.Engine().Index().Size(),
             static_cast<int32_t>(sizeof(TIndexEntry))};
  // A new record not yet saved stands past the last position: the search
  // starts from the first (or the last) one.
  const bool Forward = Direction == TSearchDirection::Forward;
  int32_t Start = FForm.Current();
  if (!FromCurrent) Start += Forward ? 1 : -1;
  if (Start >= Count) Start = Forward ? 0 : Count - 1;

  TFindProgress Progress(&FForm, FFindProgressAfterMs);
  FFinding = true;
  const TSearchResult Result =
      FSearch->Find(*FForm.Engine().File(), Order, Start, Direction, ToCp1252(Text), &Progress);
  FFinding = false;

  switch (Result.Outcome) {
    case TSearchOutcome::NotFound:
      return TFindOutcome::NotFound;
    case TSearchOutcome::Stopped:
      return TFindOutcome::Stopped;
    case TSearchOutcome::ReadFailed:
      FForm.SetReadError(true);
      return TFindOutcome::Failed;
    case TSearchOutcome::Found:
      break;
  }
  // Past the end (or the start) of the order from where the cursor stood;
  // the record it stood on, found again, took a whole turn.
  const int32_t From = FForm.Current();
  const int32_t Position = Result.Position;
  // A new record stands past the last position: from there nothing wraps.
  const bool Wrapped = From < Count && ((Forward ? Position < From : Position > From) ||
                                        (Position == From && !FromCurrent));
  FForm.GoToRecord(Position);
  if (FForm.Current() != Position || FForm.Inserting() || FForm.ReadFailed())
    return TFindOutcome::Failed;
  return Wrapped ? TFindOutcome::FoundWrapped : TFindOutcome::Found;
}
