// TDataForm: deleting a record, putting one back, and giving up unsaved
// changes. The undo steps that call on these are the edit history's
// (uEditHistory.cpp).
#include <QKeyEvent>
#include <cstring>
#include <vector>

#include "uDataForm.h"
#include "uEditHistory.h"

namespace {

std::vector<uint8_t> Bytes(const uint8_t* Record, int32_t Size) {
  return {Record, Record + Size};
}

}  // namespace

void TDataForm::DeleteRecord() {
  if (!FFileOpen) return;
  if (FInserting) return RevertRecord();
  // A pending edit is saved first, so that an undo brings the record back
  // with it; when that save fails, nothing is deleted.
  if (FModified && !Post()) return;
  if (GetRecordCount() == 0 || !FEngine->HoldsFileRecord()) return;
  const int32_t Slot = RecordSlot(FCurrent);
  std::vector<uint8_t> Record = Bytes(FRecord.get(), GetRecordSize());
  if (const TTableError Error = RemoveSlot(Slot, Record.data()); Error != TTableError::None)
    return Refuse(QStringLiteral("The record could not be deleted: "), Error);
  FHistory->RecordDeleted(Slot, std::move(Record));
}

void TDataForm::RevertRecord() {
  if (!FFileOpen) return;
  const bool WasInserting = FInserting;
  FModified = false;
  FInserting = false;
  GoToRecord(WasInserting ? GetRecordCount() - 1 : FCurrent);
}

TWorkProgress* TDataForm::RewriteProgress() {
  if (GetRecordCount() < kLongWorkRecords) return nullptr;
  return &IndexWork();
}

// The cursor keeps its position: it now shows the record that followed.
TTableError TDataForm::RemoveSlot(int32_t Slot, const uint8_t* Record) {
  bool Switched = false;
  const TTableError Error = FEngine->DeleteRecord(Slot, Record, RewriteProgress(), Switched);
  ShowTableAfterChange(-1, Error == TTableError::None || Switched);
  return Error;
}

TTableError TDataForm::PutBackSlot(int32_t Slot, const uint8_t* Record) {
  bool Switched = false;
  const TTableError Error = FEngine->RestoreRecord(Slot, Record, RewriteProgress(), Switched);
  const bool Ok = Error == TTableError::None;
  ShowTableAfterChange(Ok ? Slot : -1, Ok || Switched);
  return Error;
}

TTableError TDataForm::RewriteSlot(int32_t Slot, const uint8_t* Expected, const uint8_t* Wanted) {
  bool Switched = false;
  const TTableError Error = FEngine->RewriteRecord(Slot, Expected, Wanted, Switched);
  const bool Ok = Error == TTableError::None;
  if (FSortField >= 0) {
    // One record changed in place: its key moves in the index, as after a
    // save. After a refusal or on another table the index is read anew.
    if (Ok && !Switched)
      FEngine->Index().RefreshKey(PositionOfSlot(Slot), Wanted, KeySourceOf(KeyField()));
    else
      FEngine->Index().Invalidate();
  }
  ShowTableAfterChange(Ok ? Slot : -1, true);
  return Error;
}

// After the table changed under the cursor: the sort index follows it, and
// the record in Slot is shown (-1: the cursor's position), or the last record
// where the table now ends before it.
void TDataForm::ShowTableAfterChange(int32_t Slot, bool Changed) {
  if (Changed && FSortField >= 0) SortIndex();
  const int32_t Position = Slot >= 0 ? PositionOfSlot(Slot) : FCurrent;
  // An emptied table has no record to read: the buffer must not go on
  // showing the one just deleted.
  if (GetRecordCount() == 0) {
    std::memset(FRecord.get(), 0, static_cast<size_t>(GetRecordSize()));
    FEngine->RecordCleared();
  }
  FHistory->SetReplaying(true);
  GoToRecord(Position);
  FHistory->SetReplaying(false);
}

void TDataForm::Refuse(const QString& What, TTableError Error) {
  QString Reason = QString::fromUtf8(TableErrorReason(Error));
  emit Refused(What + Reason + u'.');
}

// Esc gives up the current record's unsaved changes. In list view the grid
// sees it first: there, an open cell editor takes it back alone.
void TDataForm::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier && !ListViewShown()) {
    RevertRecord();
    Event->accept();
    return;
  }
  TForm::keyPressEvent(Event);
}
