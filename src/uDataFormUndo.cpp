// TDataForm: deleting a record, giving up unsaved changes, and the undo steps
// that take a delete or a saved edit back. Each step keeps the record's bytes
// and its slot, and the engine checks under the table's lock that the table
// still holds what the step expects, so that an undo never overwrites what
// another copy of the program changed since.
#include <QKeyEvent>
#include <cstring>
#include <vector>

#include "uDataForm.h"

namespace {

std::vector<uint8_t> Bytes(const uint8_t* Record, int32_t Size) {
  return {Record, Record + Size};
}

bool SameFields(const TFieldCodec& Codec, const uint8_t* A, const uint8_t* B) {
  for (int32_t i = 0; Codec.ValidFieldNo(i); ++i)
    if (Codec.Get(i, A) != Codec.Get(i, B)) return false;
  return true;
}

}  // namespace

// A delete: undo puts the record back, with its ID, as the file held it when
// it was deleted, before the record that followed it then.
class TDataForm::TDeleteCommand final : public QUndoCommand {
 public:
  TDeleteCommand(TDataForm& Form, TTableEngine::TDeleted Deleted)
      : QUndoCommand(QStringLiteral("Delete Record")), FForm(Form), FDeleted(std::move(Deleted)) {}
  void undo() override {
    if (FForm.SkipStep()) return;
    FForm.StepDone(this, FForm.PutBackSlot(FDeleted),
                   QStringLiteral("The record could not be put back: "));
  }
  void redo() override {
    if (FForm.SkipStep()) return;
    TTableEngine::TDeleted Again;
    const TTableError Error = FForm.RemoveSlot(FDeleted.Slot, FDeleted.Record.data(), Again);
    if (Error == TTableError::None) FDeleted = std::move(Again);
    FForm.StepDone(this, Error, QStringLiteral("The record could not be deleted again: "));
  }

 private:
  TDataForm& FForm;
  TTableEngine::TDeleted FDeleted;
};

// A saved edit: undo writes the fields as they were before it, redo as it
// left them, each only while the record still holds what the other left.
class TDataForm::TEditCommand final : public QUndoCommand {
 public:
  TEditCommand(TDataForm& Form, int32_t Slot, std::vector<uint8_t> Before,
               std::vector<uint8_t> After)
      : QUndoCommand(QStringLiteral("Edit")),
        FForm(Form),
        FSlot(Slot),
        FBefore(std::move(Before)),
        FAfter(std::move(After)) {}
  void undo() override {
    if (FForm.SkipStep()) return;
    // The slot follows the record when another copy's delete moved it.
    FForm.StepDone(this, FForm.RewriteSlot(FSlot, FAfter.data(), FBefore.data()),
                   QStringLiteral("The edit could not be taken back: "));
  }
  void redo() override {
    if (FForm.SkipStep()) return;
    FForm.StepDone(this, FForm.RewriteSlot(FSlot, FBefore.data(), FAfter.data()),
                   QStringLiteral("The edit could not be made again: "));
  }

 private:
  TDataForm& FForm;
  int32_t FSlot;
  std::vector<uint8_t> FBefore;
  std::vector<uint8_t> FAfter;
};

void TDataForm::DeleteRecord() {
  if (!FFileOpen) return;
  if (FInserting) return RevertRecord();
  // A pending edit is saved first, so that an undo brings the record back
  // with it; when that save fails, nothing is deleted.
  if (FModified && !Post()) return;
  if (GetRecordCount() == 0 || !FEngine->HoldsFileRecord()) return;
  const int32_t Slot = RecordSlot(FCurrent);
  const std::vector<uint8_t> Record = Bytes(FRecord.get(), GetRecordSize());
  TTableEngine::TDeleted Taken;
  if (const TTableError Error = RemoveSlot(Slot, Record.data(), Taken); Error != TTableError::None)
    return Refuse(QStringLiteral("The record could not be deleted: "), Error);
  // The push runs the step; the delete is done already.
  FSkipStep = true;
  FUndo->push(new TDeleteCommand(*this, std::move(Taken)));
}

void TDataForm::RevertRecord() {
  if (!FFileOpen) return;
  const bool WasInserting = FInserting;
  FModified = false;
  FInserting = false;
  GoToRecord(WasInserting ? GetRecordCount() - 1 : FCurrent);
}

void TDataForm::UndoStep() {
  if (!FFileOpen) return;
  // Typing undone in the field leaves the record marked modified although
  // it shows as stored: the key then goes on to the last step at once.
  if (FModified && !FInserting && FEngine->HoldsFileRecord()) {
    FillRecordFromView(false);
    if (SameFields(FEngine->Codec(), FRecord.get(), FEngine->OriginalRecord())) FModified = false;
  }
  if (FModified || FInserting) return RevertRecord();
  RunStep(true);
}

void TDataForm::RedoStep() {
  if (!FFileOpen) return;
  if (FModified && !Post()) return;
  RunStep(false);
}

// Runs the stack's undo (Back) or redo. A step that failed for a cause of the
// moment (a held lock, a full disk) is put back where it stood, unrun, so
// that the same key tries it again.
void TDataForm::RunStep(bool Back) {
  FStepFailed = false;
  Back ? FUndo->undo() : FUndo->redo();
  if (!std::exchange(FStepFailed, false)) return;
  FSkipStep = true;
  Back ? FUndo->redo() : FUndo->undo();
}

bool TDataForm::SkipStep() {
  return std::exchange(FSkipStep, false);
}

// A step another copy's change made impossible is dropped, so that the next
// Undo goes on to the one before; a step that merely failed stays.
void TDataForm::StepDone(QUndoCommand* Step, TTableError Error, const QString& What) {
  if (Error == TTableError::None) return;
  Refuse(What, Error);
  if (Error == TTableError::RecordChanged || Error == TTableError::IdTaken ||
      Error == TTableError::PlaceGone)
    Step->setObsolete(true);
  else
    FStepFailed = true;
}

// Called by every save of an edit in place. An edit that changed no field is
// no step: Undo would seem to do nothing.
void TDataForm::RecordEditSaved(int32_t Slot, const uint8_t* Before, const uint8_t* After) {
  if (FReplaying) return;
  if (SameFields(FEngine->Codec(), Before, After)) return;
  const int32_t Size = GetRecordSize();
  FSkipStep = true;
  FUndo->push(new TEditCommand(*this, Slot, Bytes(Before, Size), Bytes(After, Size)));
}

TWorkProgress* TDataForm::RewriteProgress() {
  if (GetRecordCount() < kLongWorkRecords) return nullptr;
  return &IndexWork();
}

// The cursor keeps its position: it now shows the record that followed.
TTableError TDataForm::RemoveSlot(int32_t Slot, const uint8_t* Record,
                                  TTableEngine::TDeleted& Taken) {
  bool Switched = false;
  const TTableError Error =
      FEngine->DeleteRecord(Slot, Record, RewriteProgress(), Switched, &Taken);
  ShowTableAfterChange(-1, Error == TTableError::None || Switched);
  return Error;
}

TTableError TDataForm::PutBackSlot(const TTableEngine::TDeleted& Deleted) {
  bool Switched = false;
  int32_t PutAt = -1;
  const TTableError Error = FEngine->RestoreRecord(
      Deleted.Slot, Deleted.Record.data(), Deleted.Next.empty() ? nullptr : Deleted.Next.data(),
      RewriteProgress(), Switched, &PutAt);
  const bool Ok = Error == TTableError::None;
  ShowTableAfterChange(Ok ? PutAt : -1, Ok || Switched);
  return Error;
}

TTableError TDataForm::RewriteSlot(int32_t& Slot, const uint8_t* Expected, const uint8_t* Wanted) {
  bool Switched = false;
  int32_t Found = -1;
  const TTableError Error = FEngine->RewriteRecord(Slot, Expected, Wanted, Switched, &Found);
  const bool Ok = Error == TTableError::None;
  if (Ok) Slot = Found;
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
  FReplaying = true;
  GoToRecord(Position);
  FReplaying = false;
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
