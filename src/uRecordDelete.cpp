// TRecordDelete: deleting a record and putting one back. The undo steps that
// call on these are the edit history's (uEditHistory.cpp).
#include "uRecordDelete.h"

#include <vector>

#include "uDataForm.h"
#include "uEditHistory.h"

namespace {

std::vector<uint8_t> Bytes(const uint8_t* Record, int32_t Size) {
  return {Record, Record + Size};
}

}  // namespace

void TRecordDelete::DeleteRecord() {
  if (!FForm.FileOpen()) return;
  if (FForm.Inserting()) return FForm.RevertRecord();
  // A pending edit is saved first, so that an undo brings the record back
  // with it; when that save fails, nothing is deleted.
  if (FForm.Modified() && !FForm.Post()) return;
  if (FForm.ShownCount() == 0 || !FForm.Engine().HoldsFileRecord()) return;
  const int32_t Slot = FForm.RecordSlot(FForm.Current());
  std::vector<uint8_t> Record = Bytes(FForm.Record(), FForm.GetRecordSize());
  if (const TTableError Error = RemoveSlot(Slot, Record.data()); Error != TTableError::None)
    return Refuse(QStringLiteral("The record could not be deleted: "), Error);
  FForm.History().RecordDeleted(Slot, std::move(Record));
}

TWorkProgress* TRecordDelete::RewriteProgress() {
  if (FForm.GetRecordCount() < kLongWorkRecords) return nullptr;
  return &FForm.IndexWork();
}

// The cursor keeps its position: it now shows the record that followed.
TTableError TRecordDelete::RemoveSlot(int32_t Slot, const uint8_t* Record) {
  bool Switched = false;
  TSlotSet Shown = FForm.FilterSlots();
  const TTableError Error = FForm.Engine().DeleteRecord(Slot, Record, RewriteProgress(), Switched);
  if (Error == TTableError::None) Shown.RemoveSlot(Slot);
  ShowTableAfterChange(-1, Error == TTableError::None || Switched, Shown, Switched);
  return Error;
}

TTableError TRecordDelete::PutBackSlot(int32_t Slot, const uint8_t* Record) {
  bool Switched = false;
  TSlotSet Shown = FForm.FilterSlots();
  const TTableError Error = FForm.Engine().RestoreRecord(Slot, Record, RewriteProgress(), Switched);
  const bool Ok = Error == TTableError::None;
  // The record put back was deleted where it was shown: it is shown again.
  if (Ok) Shown.InsertSlot(Slot, true);
  ShowTableAfterChange(Ok ? Slot : -1, Ok || Switched, Shown, Switched);
  return Error;
}

TTableError TRecordDelete::RewriteSlot(int32_t Slot, const uint8_t* Expected,
                                       const uint8_t* Wanted) {
  bool Switched = false;
  const TSlotSet Shown = FForm.FilterSlots();
  const TTableError Error = FForm.Engine().RewriteRecord(Slot, Expected, Wanted, Switched);
  const bool Ok = Error == TTableError::None;
  if (FForm.SortField() >= 0) {
    // One record changed in place: its key moves in the index, as after a
    // save. After a refusal or on another table the index is read anew.
    if (Ok && !Switched)
      FForm.Engine().Index().RefreshKey(FForm.PositionBeneath(Slot), Wanted,
                                        FForm.KeySourceOf(FForm.KeyField()));
    else
      FForm.Engine().Index().Invalidate();
  }
  ShowTableAfterChange(Ok ? Slot : -1, true, Shown, Switched);
  return Error;
}

// After the table changed under the cursor: the sort index and a filter
// follow it (Shown: the filter's records, as slots of the table now), and the
// record in Slot is shown (-1: the cursor's position), or the last record
// where the table now ends before it.
void TRecordDelete::ShowTableAfterChange(int32_t Slot, bool Changed, const TSlotSet& Shown,
                                         bool Switched) {
  if (Changed) FForm.TableChanged(Shown, Switched);
  const int32_t Position = Slot >= 0 ? FForm.PositionOfSlot(Slot) : FForm.Current();
  // An emptied table has no record to read: the buffer must not go on
  // showing the one just deleted.
  if (FForm.GetRecordCount() == 0) {
    FForm.ClearRecord();
  }
  FForm.History().SetReplaying(true);
  FForm.GoToRecord(Position);
  FForm.History().SetReplaying(false);
}

void TRecordDelete::Refuse(const QString& What, TTableError Error) {
  QString Reason = QString::fromUtf8(TableErrorReason(Error));
  emit FForm.Refused(What + Reason + u'.');
}
