// TDataForm: finding a record. The engine looks for the match in the order
// the user sees; the form then moves there as every move goes, through
// GoToRecord, so a pending edit is saved first and the list view's page
// follows the cursor.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <utility>

#include "platform/Cp1252.h"
#include "uDataForm.h"

namespace {

// The window side of a long search: nothing at all for the first moment, so
// that a short search costs no event processing; then a window-modal
// progress dialog whose Stop button, Esc or close button stops the search.
class TFindProgress final : public TSearchProgress {
 public:
  TFindProgress(QWidget* Owner, int ShowAfterMs) : FOwner(Owner), FShowAfterMs(ShowAfterMs) {
    FSince.start();
  }
  ~TFindProgress() override { delete FDialog; }

  bool Continue(int64_t Done, int64_t Total) override {
    if (!FDialog) {
      if (FSince.elapsed() < FShowAfterMs) return true;
      FDialog = new QProgressDialog(QObject::tr("Finding records..."), QObject::tr("Stop"), 0,
                                    kSteps, FOwner);
      FDialog->setObjectName(QStringLiteral("FindProgress"));
      FDialog->setWindowModality(Qt::WindowModal);
      FDialog->setAutoClose(false);
      FDialog->setAutoReset(false);
      FDialog->setMinimumDuration(0);
      // Esc rejects the dialog without its cancel signal: either stops.
      QObject::connect(FDialog, &QProgressDialog::canceled, [this] { FStopAsked = true; });
      QObject::connect(FDialog, &QDialog::rejected, [this] { FStopAsked = true; });
      FDialog->show();
    }
    FDialog->setValue(Total > 0 ? static_cast<int>(Done * kSteps / Total) : 0);
    // The modal dialog keeps the user's hands off the form and the window,
    // whose commands could close the table or re-sort the index the search
    // still reads. A request to end from outside arrives through a socket
    // notifier: it waits until the search is over.
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
    return !FStopAsked;
  }

 private:
  static constexpr int kSteps = 1000;
  QWidget* FOwner;
  int FShowAfterMs;
  QElapsedTimer FSince;
  QProgressDialog* FDialog = nullptr;
  bool FStopAsked = false;
};

}  // namespace

TFindOutcome TDataForm::FindRecord(const QString& Text, TSearchDirection Direction,
                                   bool FromCurrent) {
  // A key that arrives while the progress shows must not start a second
  // search inside the first.
  if (!FFileOpen || FFinding) return TFindOutcome::Stopped;
  // A character the code page cannot hold is in no record: encoding it
  // would turn it into '?' and find records that hold a real '?'.
  if (Text.isEmpty() || !IsCp1252Text(Text)) return TFindOutcome::NotFound;
  // Saved first, so that the search sees the edit as the file holds it, and
  // stops here when it cannot be saved.
  if (FModified && !Post()) return TFindOutcome::Failed;

  if (!FSearch) FSearch = std::make_unique<TRecordSearch>(SearchLayoutOf(FEngine->Codec()));
  const int32_t Count = GetRecordCount();
  TSearchOrder Order{Count, nullptr, 0, 0};
  if (FSortField >= 0)
    Order = {Count, FEngine->Index().Entries(), FEngine->Index().Size(),
             static_cast<int32_t>(sizeof(TIndexEntry))};
  // A new record not yet saved stands past the last position: the search
  // starts from the first (or the last) one.
  const bool Forward = Direction == TSearchDirection::Forward;
  int32_t Start = FCurrent;
  if (!FromCurrent) Start += Forward ? 1 : -1;
  if (Start >= Count) Start = Forward ? 0 : Count - 1;

  TFindProgress Progress(this, FFindProgressAfterMs);
  FFinding = true;
  const TSearchResult Result =
      FSearch->Find(*FEngine->File(), Order, Start, Direction, ToCp1252(Text), &Progress);
  FFinding = false;

  switch (Result.Outcome) {
    case TSearchOutcome::NotFound:
      return TFindOutcome::NotFound;
    case TSearchOutcome::Stopped:
      return TFindOutcome::Stopped;
    case TSearchOutcome::ReadFailed:
      SetReadError(true);
      return TFindOutcome::Failed;
    case TSearchOutcome::Found:
      break;
  }
  // Past the end (or the start) of the order from where the cursor stood;
  // the record it stood on, found again, took a whole turn.
  const int32_t From = FCurrent;
  const int32_t Position = Result.Position;
  // A new record stands past the last position: from there nothing wraps.
  const bool Wrapped = From < Count && ((Forward ? Position < From : Position > From) ||
                                        (Position == From && !FromCurrent));
  GoToRecord(Position);
  if (FCurrent != Position || FInserting || FReadError) return TFindOutcome::Failed;
  return Wrapped ? TFindOutcome::FoundWrapped : TFindOutcome::Found;
}
