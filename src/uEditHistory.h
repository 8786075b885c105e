// TEditHistory: the deletes and saved edits of a data form that can be taken
// back and made again, on a QUndoStack. Each step keeps the record's bytes and
// its slot; the changes of the table themselves are TRecordDelete's. The form
// owns one and tells it of every delete and saved edit.
#pragma once

#include <QString>
#include <QUndoStack>
#include <cstdint>
#include <vector>

#include "engine/TableError.h"

class TDataForm;

class TEditHistory {
 public:
  explicit TEditHistory(TDataForm& Form);
  TEditHistory(const TEditHistory&) = delete;
  TEditHistory& operator=(const TEditHistory&) = delete;

  // Undo first gives up unsaved changes, as RevertRecord; with none, it takes
  // back the last delete or saved edit. Redo saves a pending edit first (which
  // ends what can be redone) and makes the last undone step again. A step
  // that another copy's later change makes impossible is refused with
  // Refused and dropped; nothing is written then.
  void UndoStep();
  void RedoStep();
  // The deletes and saved edits that can be taken back, in order.
  QUndoStack* UndoStack() const { return FUndo; }

  // Called by every save of an edit in place.
  void RecordEditSaved(int32_t Slot, const uint8_t* Before, const uint8_t* After);
  // Called by a delete that is done already, with the record it removed.
  void RecordDeleted(int32_t Slot, std::vector<uint8_t> Record);
  // Set while a step runs, so that the saves and moves it makes push nothing.
  void SetReplaying(bool Replaying) { FReplaying = Replaying; }

 private:
  class TDeleteCommand;
  class TEditCommand;

  bool SkipStep();
  void RunStep(bool Back);
  void StepDone(QUndoCommand* Step, TTableError Error, const QString& What);

  TDataForm& FForm;
  QUndoStack* FUndo;
  bool FReplaying = false;
  // The next undo or redo of a step is only the stack's bookkeeping: the step
  // was done already (at its push) or failed and stays where it was.
  bool FSkipStep = false;
  bool FStepFailed = false;
};
