// TEditHistory: the saved changes of a data form (deletes, edits, new records,
// imports) that can be taken back and made again, on a QUndoStack: a saved
// change is a step of its own, so Undo never reaches past it to an older one,
// and it ends what could be redone. Each step keeps the record's bytes and
// its slot; the changes of the table themselves are TRecordDelete's. The
// form's commands (uFormCommands.h) own one; it hears of every saved edit and
// new record through the form's signals, and of every delete from
// TRecordDelete.
#pragma once

#include <QString>
#include <QUndoStack>
#include <cstdint>
#include <vector>

#include "engine/RecordPrints.h"
#include "engine/TableEngine.h"
#include "engine/TableError.h"

class TDataForm;
class TFormCommands;

class TEditHistory {
 public:
  TEditHistory(TDataForm& Form, TFormCommands& Commands);
  // The stack is the form's child and outlives this: it is silenced here, so
  // that its clearing at the form's end reaches no one who would read the
  // half-destroyed form.
  ~TEditHistory();
  TEditHistory(const TEditHistory&) = delete;
  TEditHistory& operator=(const TEditHistory&) = delete;

  // Undo first gives up unsaved changes, as RevertRecord; with none, it takes
  // back the last delete or saved edit. Redo makes the last undone step
  // again; it does nothing while a change is pending, whose save would end
  // what can be redone. A step that another copy's later change makes
  // impossible is refused with Refused and dropped; nothing is written then.
  void UndoStep();
  void RedoStep();
  // The deletes and saved edits that can be taken back, in order.
  QUndoStack* UndoStack() const { return FUndo; }

  // Called by every save of an edit in place.
  void RecordEditSaved(int32_t Slot, const uint8_t* Before, const uint8_t* After);
  // Called by a delete that is done already, with the record it removed.
  void RecordDeleted(TTableEngine::TDeleted Deleted);
  // Called by the save of a new record, with the record as saved: undo takes
  // it off again, redo puts it back with its ID.
  void RecordAdded(const uint8_t* Record);
  // Called by an import that is done already, of Count records with IDs
  // from FirstId on, Saved noting each as written: undo takes them all off in
  // one step, but for those another copy changed since.
  void RecordsImported(int32_t FirstId, int64_t Count, TRecordPrints Saved);

 private:
  class TDeleteCommand;
  class TEditCommand;
  class TAddedCommand;

  bool SkipStep();
  void RunStep(bool Back);
  void StepDone(QUndoCommand* Step, TTableError Error, const QString& What);
  // What a step did, for the status bar; after a failure, nothing.
  void Tell(TTableError Error, const QString& Message);
  int32_t IdOf(const uint8_t* Record) const;

  TDataForm& FForm;
  TFormCommands& FCommands;
  QUndoStack* FUndo;
  // The next undo or redo of a step is only the stack's bookkeeping: the step
  // was done already (at its push) or failed and stays where it was.
  bool FSkipStep = false;
  bool FStepFailed = false;
};
