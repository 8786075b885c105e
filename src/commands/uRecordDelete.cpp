// TRecordDelete: deleting a record and putting one back. The undo steps that
// call on these are the edit history's (uEditHistory.cpp).
#include "commands/uRecordDelete.h"

#include <QApplication>
#include <vector>

#include "commands/uEditHistory.h"
#include "commands/uFormCommands.h"
#include "commands/uKeptRecords.h"
#include "form/uDataForm.h"

namespace {

std::vector<uint8_t> Bytes(const uint8_t* Record, int32_t Size) {
  return {Record, Record + Size};
}

// A rewrite copies the table, which is no sort: no progress dialog, only the
// busy cursor while it lasts.
struct TRewriteCursor {
  TRewriteCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TRewriteCursor() { QApplication::restoreOverrideCursor(); }
  TRewriteCursor(const TRewriteCursor&) = delete;
  TRewriteCursor& operator=(const TRewriteCursor&) = delete;
};

}  // namespace

void TRecordDelete::DeleteRecord() {
  if (!FForm.FileOpen()) return;
  // An open cell editor's text was never confirmed: it is given up rather
  // than saved into the copy an undo brings back, and the focus goes to the
  // grid's current cell, where the editor was.
  if (TDataGrid* Grid = FForm.Grid(); Grid && Grid->isVisible() && Grid->Editing()) {
    Grid->CancelEditor();
    FForm.FocusView();
  }
  if (FForm.Inserting()) return FForm.RevertRecord();
  // A pending edit is saved first, so that an undo brings the record back
  // with it; when that save fails, nothing is deleted.
  if (FForm.Modified() && !FForm.Post()) return;
  if (FForm.ShownRecords().Count() == 0 || !FForm.Engine().HoldsFileRecord()) return;
  const int32_t Slot = FForm.RecordSlot(FForm.Current());
  const std::vector<uint8_t> Record = Bytes(FForm.Record(), FForm.GetRecordSize());
  TTableEngine::TDeleted Taken;
  if (const TTableError Error = RemoveSlot(Slot, Record.data(), Taken); Error != TTableError::None)
    return Refuse(QStringLiteral("The record could not be deleted: "), Error);
  FCommands.History().RecordDeleted(std::move(Taken));
}

// The cursor keeps its position: it now shows the record that followed.
TTableError TRecordDelete::RemoveSlot(int32_t Slot, const uint8_t* Record,
                                      TTableEngine::TDeleted& Taken, const uint8_t* Expected) {
  bool Switched = false;
  const TRewriteCursor Busy;
  TSlotSet Shown = FForm.ShownRecords().FilterSlots();
  const TTableError Error =
      FForm.Engine().DeleteRecord(Slot, Record, nullptr, Switched, &Taken, Expected);
  // The engine found the record by its ID: Taken.Slot is where it stood.
  if (Error == TTableError::None) Shown.RemoveSlot(Taken.Slot >= 0 ? Taken.Slot : Slot);
  FForm.ShowTableAfterChange(-1, Error == TTableError::None || Switched, Shown, Switched);
  return Error;
}

TTableError TRecordDelete::PutBackSlot(const TTableEngine::TDeleted& Deleted) {
  bool Switched = false;
  int32_t PutAt = -1;
  const TRewriteCursor Busy;
  TSlotSet Shown = FForm.ShownRecords().FilterSlots();
  const TTableError Error = FForm.Engine().RestoreRecord(
      Deleted.Slot, Deleted.Record.data(), Deleted.Next.empty() ? nullptr : Deleted.Next.data(),
      nullptr, Switched, &PutAt);
  const bool Ok = Error == TTableError::None;
  // The record put back was deleted where it was shown: it is shown again.
  if (Ok) Shown.InsertSlot(PutAt, true);
  FForm.ShowTableAfterChange(Ok ? PutAt : -1, Ok || Switched, Shown, Switched);
  return Error;
}

TTableError TRecordDelete::RewriteSlot(int32_t& Slot, const uint8_t* Expected,
                                       const uint8_t* Wanted) {
  bool Switched = false;
  const TSlotSet Shown = FForm.ShownRecords().FilterSlots();
  int32_t Found = -1;
  const TTableError Error = FForm.Engine().RewriteRecord(Slot, Expected, Wanted, Switched, &Found);
  const bool Ok = Error == TTableError::None;
  if (Ok) Slot = Found;
  if (FForm.SortField() >= 0) {
    // One record changed in place: its key moves in the index, as after a
    // save. After a refusal or on another table the index is read anew.
    if (Ok && !Switched)
      FForm.Engine().Index().RefreshKey(
          FForm.ShownRecords().PositionBeneath(Slot), Wanted,
          FForm.Engine().KeySourceOf(FForm.ShownRecords().KeyField()));
    else
      FForm.Engine().Index().Invalidate();
  }
  FForm.ShowTableAfterChange(Ok ? Slot : -1, true, Shown, Switched);
  return Error;
}

TTableError TRecordDelete::RemoveIds(int32_t FirstId, int32_t Count, TKeptRecords& Kept,
                                     const TRecordPrints& Saved, std::vector<int32_t>& Changed) {
  Kept.Clear();
  bool Switched = false;
  int32_t Removed = 0;
  const TRewriteCursor Busy;
  TSlotSet Shown = FForm.ShownRecords().FilterSlots();
  std::vector<int32_t> Slots;
  const TTableError Error = FForm.Engine().RemoveIdRange(
      FirstId, Count, [&Kept](const uint8_t* Records, int32_t N) { return Kept.Add(Records, N); },
      nullptr, Removed, Switched, &Slots, &Saved, &Changed);
  if (Error == TTableError::None)
    Shown.RemoveSlots(Slots);  // the records taken off leave the filter's with them
  else
    Kept.Clear();
  FForm.ShowTableAfterChange(-1, Error == TTableError::None || Switched, Shown, Switched);
  return Error;
}

TTableError TRecordDelete::PutBackIds(TKeptRecords& Kept, bool ShowThem) {
  bool Switched = false;
  int32_t FirstSlot = -1;
  const TRewriteCursor Busy;
  TSlotSet Shown = FForm.ShownRecords().FilterSlots();
  const TTableError Error = FForm.Engine().PutBackRecords(
      Kept.Count(),
      [&Kept](int64_t First, int32_t N, uint8_t* Out) { return Kept.Read(First, N, Out); },
      FirstSlot, Switched);
  const bool Ok = Error == TTableError::None;
  // They went after the last slot: no other slot moved.
  if (Ok && ShowThem)
    for (int64_t i = 0; i < Kept.Count(); ++i) Shown.Add(FirstSlot + static_cast<int32_t>(i));
  // Records the filter does not show are not gone to: the cursor stays.
  const bool GoTo = Ok && (ShowThem || !FForm.ShownRecords().Filtered());
  FForm.ShowTableAfterChange(GoTo ? FirstSlot : -1, Ok || Switched, Shown, Switched);
  return Error;
}

void TRecordDelete::Refuse(const QString& What, TTableError Error) {
  QString Reason = QString::fromUtf8(TableErrorReason(Error));
  emit FForm.Refused(What + Reason + u'.');
}
