// TEditHistory: the undo steps that take a delete or a saved edit back. Each
// step keeps the record's bytes and its slot, and the engine checks under the
// table's lock that the table still holds what the step expects, so that an
// undo never overwrites what another copy of the program changed since.
#include "uEditHistory.h"

#include <utility>
#include <vector>

#include "uDataForm.h"
#include "uRecordDelete.h"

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

// A delete: undo puts the record back into its slot with its ID.
class TEditHistory::TDeleteCommand final : public QUndoCommand {
 public:
  TDeleteCommand(TDataForm& Form, TEditHistory& History, int32_t Slot, std::vector<uint8_t> Record)
      : QUndoCommand(QStringLiteral("Delete Record")),
        FForm(Form),
        FHistory(History),
        FSlot(Slot),
        FRecord(std::move(Record)) {}
  void undo() override {
    if (FHistory.SkipStep()) return;
    FHistory.StepDone(this, FForm.RecordDelete().PutBackSlot(FSlot, FRecord.data()),
                      QStringLiteral("The record could not be put back: "));
  }
  void redo() override {
    if (FHistory.SkipStep()) return;
    FHistory.StepDone(this, FForm.RecordDelete().RemoveSlot(FSlot, FRecord.data()),
                      QStringLiteral("The record could not be deleted again: "));
  }

 private:
  TDataForm& FForm;
  TEditHistory& FHistory;
  int32_t FSlot;
  std::vector<uint8_t> FRecord;
};

// A saved edit: undo writes the fields as they were before it, redo as it
// left them, each only while the record still holds what the other left.
class TEditHistory::TEditCommand final : public QUndoCommand {
 public:
  TEditCommand(TDataForm& Form, TEditHistory& History, int32_t Slot, std::vector<uint8_t> Before,
               std::vector<uint8_t> After)
      : QUndoCommand(QStringLiteral("Edit")),
        FForm(Form),
        FHistory(History),
        FSlot(Slot),
        FBefore(std::move(Before)),
        FAfter(std::move(After)) {}
  void undo() override {
    if (FHistory.SkipStep()) return;
    FHistory.StepDone(this, FForm.RecordDelete().RewriteSlot(FSlot, FAfter.data(), FBefore.data()),
                      QStringLiteral("The edit could not be taken back: "));
  }
  void redo() override {
    if (FHistory.SkipStep()) return;
    FHistory.StepDone(this, FForm.RecordDelete().RewriteSlot(FSlot, FBefore.data(), FAfter.data()),
                      QStringLiteral("The edit could not be made again: "));
  }

 private:
  TDataForm& FForm;
  TEditHistory& FHistory;
  int32_t FSlot;
  std::vector<uint8_t> FBefore;
  std::vector<uint8_t> FAfter;
};

TEditHistory::TEditHistory(TDataForm& Form) : FForm(Form), FUndo(new QUndoStack(&Form)) {}

void TEditHistory::UndoStep() {
  if (!FForm.FileOpen()) return;
  // Typing undone in the field leaves the record marked modified although
  // it shows as stored: the key then goes on to the last step at once.
  if (FForm.Modified() && !FForm.Inserting() && FForm.Engine().HoldsFileRecord()) {
    FForm.FillRecordFromView(false);
    if (SameFields(FForm.Engine().Codec(), FForm.Record(), FForm.Engine().OriginalRecord()))
      FForm.DiscardEdit();
  }
  if (FForm.Modified() || FForm.Inserting()) return FForm.RevertRecord();
  RunStep(true);
}

void TEditHistory::RedoStep() {
  if (!FForm.FileOpen()) return;
  if (FForm.Modified() && !FForm.Post()) return;
  RunStep(false);
}

// Runs the stack's undo (Back) or redo. A step that failed for a cause of the
// moment (a held lock, a full disk) is put back where it stood, unrun, so
// that the same key tries it again.
void TEditHistory::RunStep(bool Back) {
  FStepFailed = false;
  Back ? FUndo->undo() : FUndo->redo();
  if (!std::exchange(FStepFailed, false)) return;
  FSkipStep = true;
  Back ? FUndo->redo() : FUndo->undo();
}

bool TEditHistory::SkipStep() {
  return std::exchange(FSkipStep, false);
}

// A step another copy's change made impossible is dropped, so that the next
// Undo goes on to the one before; a step that merely failed stays.
void TEditHistory::StepDone(QUndoCommand* Step, TTableError Error, const QString& What) {
  if (Error == TTableError::None) return;
  FForm.RecordDelete().Refuse(What, Error);
  if (Error == TTableError::RecordChanged || Error == TTableError::IdTaken ||
      Error == TTableError::PlaceGone)
    Step->setObsolete(true);
  else
    FStepFailed = true;
}

// Called by every save of an edit in place. An edit that changed no field is
// no step: Undo would seem to do nothing.
void TEditHistory::RecordEditSaved(int32_t Slot, const uint8_t* Before, const uint8_t* After) {
  if (FReplaying) return;
  if (SameFields(FForm.Engine().Codec(), Before, After)) return;
  const int32_t Size = FForm.GetRecordSize();
  FSkipStep = true;
  FUndo->push(new TEditCommand(FForm, *this, Slot, Bytes(Before, Size), Bytes(After, Size)));
}

void TEditHistory::RecordDeleted(int32_t Slot, std::vector<uint8_t> Record) {
  // The push runs the step; the delete is done already.
  FSkipStep = true;
  FUndo->push(new TDeleteCommand(FForm, *this, Slot, std::move(Record)));
}
