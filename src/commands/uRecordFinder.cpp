// TRecordFinder: finding a record. The engine looks for the match in the
// order the user sees; the form then moves there as every move goes, through
// GoToRecord, so a pending edit is saved first and the list view's page
// follows the cursor.
#include "commands/uRecordFinder.h"

#include <memory>
#include <vector>

#include "commands/uScanProgress.h"
#include "form/uDataForm.h"
#include "widgets/Cp1252.h"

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
  // Among the records shown: with a filter, only those it shows.
  std::vector<int32_t> Slots;
  const TSearchOrder Order = FForm.ShownRecords().Order(Slots);
  const int32_t Count = Order.Count;
  // A new record not yet saved stands past the last position: the search
  // starts from the first (or the last) one.
  const bool Forward = Direction == TSearchDirection::Forward;
  int32_t Start = FForm.Current();
  if (!FromCurrent) Start += Forward ? 1 : -1;
  if (Start >= Count) Start = Forward ? 0 : Count - 1;

  TScanProgress Progress(&FForm, FFindProgressAfterMs, QObject::tr("Finding records..."),
                         QStringLiteral("FindProgress"));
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
