// TRecordDelete: deleting a data form's current record, and the changes of
// the table that the edit history's steps make (putting a deleted record back,
// writing an edit's fields back or again). Each change is the engine's, under
// the table's lock; afterwards the form shows the table as it now stands. The
// form's commands (uFormCommands.h) own one.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "engine/TRecordFilter.h"
#include "engine/TableEngine.h"
#include "engine/TableError.h"

class TDataForm;
class TFormCommands;
class TKeptRecords;

class TRecordDelete {
 public:
  TRecordDelete(TDataForm& Form, TFormCommands& Commands) : FForm(Form), FCommands(Commands) {}
  TRecordDelete(const TRecordDelete&) = delete;
  TRecordDelete& operator=(const TRecordDelete&) = delete;

  // Deletes the current record at once, after saving a pending edit of it;
  // the cursor keeps its position, which then shows the next record (or the
  // last). On a new record, gives it up instead: nothing is written.
  void DeleteRecord();

  // The steps' changes of the table, each showing the table afterwards. Each
  // gives the step what the engine found under the lock: the record as
  // deleted, the slot the edited record is in now (another copy's delete may
  // have moved it).
  // Expected, when given: the record as this copy put it back, which another
  // copy may have changed since (the record then stays, RecordChanged).
  TTableError RemoveSlot(int32_t Slot, const uint8_t* Record, TTableEngine::TDeleted& Taken,
                         const uint8_t* Expected = nullptr);
  TTableError PutBackSlot(const TTableEngine::TDeleted& Deleted);
  TTableError RewriteSlot(int32_t& Slot, const uint8_t* Expected, const uint8_t* Wanted);
  // Takes the records of IDs [FirstId, FirstId + Count) off the table in one
  // rewrite (a new record, an import), their bytes into Kept: those Saved
  // noted and no other copy changed since; the IDs of the changed ones, which
  // stay, go into Changed.
  TTableError RemoveIds(int32_t FirstId, int32_t Count, TKeptRecords& Kept,
                        const TRecordPrints& Saved, std::vector<int32_t>& Changed);
  // Puts Kept's records back with their IDs, and shows the first of them.
  // Under a filter they are among the records shown when Shown (a new
  // record, which was shown when it was typed), else not (an import's).
  TTableError PutBackIds(TKeptRecords& Kept, bool Shown);
  // Reports a refused change through the form's Refused.
  void Refuse(const QString& What, TTableError Error);

 private:
  TDataForm& FForm;
  TFormCommands& FCommands;
};
