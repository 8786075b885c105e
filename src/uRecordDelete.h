// TRecordDelete: deleting a data form's current record, and the changes of
// the table that the edit history's steps make (putting a deleted record back,
// writing an edit's fields back or again). Each change is the engine's, under
// the table's lock; afterwards the form shows the table as it now stands. The
// form owns one.
#pragma once

#include <QString>
#include <cstdint>

#include "engine/TRecordFilter.h"
#include "engine/TableError.h"

class TDataForm;
class TKeptRecords;

class TRecordDelete {
 public:
  explicit TRecordDelete(TDataForm& Form) : FForm(Form) {}
  TRecordDelete(const TRecordDelete&) = delete;
  TRecordDelete& operator=(const TRecordDelete&) = delete;

  // Deletes the current record at once, after saving a pending edit of it;
  // the cursor keeps its position, which then shows the next record (or the
  // last). On a new record, gives it up instead: nothing is written.
  void DeleteRecord();

  // The steps' changes of the table, each showing the table afterwards.
  TTableError RemoveSlot(int32_t Slot, const uint8_t* Record);
  TTableError PutBackSlot(int32_t Slot, const uint8_t* Record);
  TTableError RewriteSlot(int32_t Slot, const uint8_t* Expected, const uint8_t* Wanted);
  // Takes the records of IDs [FirstId, FirstId + Count) off the table in one
  // rewrite (a new record, an import), their bytes into Kept.
  TTableError RemoveIds(int32_t FirstId, int32_t Count, TKeptRecords& Kept);
  // Puts Kept's records back with their IDs, and shows the first of them.
  // Under a filter they are among the records shown when Shown (a new
  // record, which was shown when it was typed), else not (an import's).
  TTableError PutBackIds(TKeptRecords& Kept, bool Shown);
  // Reports a refused change through the form's Refused.
  void Refuse(const QString& What, TTableError Error);

 private:
  void ShowTableAfterChange(int32_t Slot, bool Changed, const TSlotSet& Shown, bool Switched);

  TDataForm& FForm;
};
