// TShownRecords: which records a data form's cursor positions show, and in
// which order. Position p is the p-th record in file order or in the sort
// index's order (the order "beneath"), or, while a filter is applied (the
// engine's TRecordFilter), the p-th of the records the filter shows, in the
// same order. A change of the table's slots (a delete, a put-back, a save to
// another slot, a table replaced by another copy) moves the filter's records
// with it and keeps the index sorted. The form owns one; it reaches the form
// only through its engine, its sort field, its record count and its read
// error.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/SortIndex.h"
#include "engine/TRecordFilter.h"
#include "engine/TRecordSearch.h"

class TDataForm;

class TShownRecords {
 public:
  explicit TShownRecords(TDataForm& Form) : FForm(Form) {}
  TShownRecords(const TShownRecords&) = delete;
  TShownRecords& operator=(const TShownRecords&) = delete;

  // The slot shown at Position; a slot past the table for a position past
  // the filter's records.
  int32_t SlotAt(int32_t Position) const;
  // The position that shows Slot: the index entry's that holds it, or Slot
  // itself outside the index and in file order; with a filter, its place
  // among the records shown (0 when it shows no such record).
  int32_t PositionOf(int32_t Slot) const;
  // The positions the cursor moves over: the records the table holds, or the
  // records the filter shows.
  int32_t Count();
  bool Filtered() const;

  // The order the positions run in without the filter, which a filter is
  // applied over (TTableEngine::ApplyFilter).
  TSearchOrder UnfilteredOrder();
  // The order the cursor's positions run in, as a search takes it: file
  // order or the index's; with a filter, the slots of the records it shows,
  // put into Slots, which the order then points into.
  TSearchOrder Order(std::vector<int32_t>& Slots);
  // The position of Slot in the order beneath the filter: the index entry's
  // that holds it, or Slot itself (as PositionOf without a filter).
  int32_t PositionBeneath(int32_t Slot) const;

  // The filter's records across a change of the table's slots or of the
  // order (a delete, a put-back, an edit written back, another sort field):
  // taken as slots before the change (nothing without a filter), moved as
  // the change moved the slots, and shown again by ShowFilterSlots or
  // TableChanged after it.
  TSlotSet FilterSlots();
  // Shows the records Shown (slots) over the order beneath as it stands now.
  void ShowFilterSlots(const TSlotSet& Shown);
  // After a change of the table: the index, which the engine kept up with
  // the change, has any entries it appended merged in (a sort of a few), and
  // a filter shows Shown over the order as it now stands together with the
  // records that match now (RefreshFilter), or, after a switch to another
  // table (Switched), applies its text to that one again.
  void TableChanged(const TSlotSet& Shown, bool Switched);
  // The filter's rule over the table as it stands after a change (records
  // added, taken off, changed, by this window or another copy): the records
  // that match are shown, and so are those in Kept (slots), shown before.
  // After a failed read the filter is cleared, as ReapplyFilter does.
  void RefreshFilter(const TSlotSet& Kept);
  // Applies the filter's text again, over the order as it stands now; after
  // a failed read the filter is cleared rather than show another table's
  // positions, and the form shows its read error.
  void ReapplyFilter();

  // The field the index is keyed on: the sort field, or the first field in
  // file order.
  int32_t KeyField() const;
  // The table's records as the index reads them, keyed on KeyField.
  TIndexSource IndexSource();
  // Sorts the index in the form's sort field, the filter left to the
  // caller; nothing in file order. A failed read shows as the form's read
  // error.
  void SortIndexOnly();

 private:
  // The slot at Position of the order beneath the filter.
  int32_t SlotBeneath(int32_t Position) const;

  TDataForm& FForm;
};
