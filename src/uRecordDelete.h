// TRecordDelete: deleting a data form's current record, and the changes of
// the table that the edit history's steps make (putting a deleted record back,
// writing an edit's fields back or again). Each change is the engine's, under
// the table's lock; afterwards the form shows the table as it now stands. The
// form owns one.
#pragma once

#include <QString>
#include <cstdint>

#include "engine/LongWork.h"
#include "engine/TRecordFilter.h"
#include "engine/TableError.h"

class TDataForm;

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
  // Reports a refused change through the form's Refused.
  void Refuse(const QString& What, TTableError Error);

 private:
  void ShowTableAfterChange(int32_t Slot, bool Changed, const TSlotSet& Shown, bool Switched);
  TWorkProgress* RewriteProgress();

  TDataForm& FForm;
};
