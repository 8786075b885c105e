// TShownRecords: the mapping between the cursor's positions and the table's
// slots, over file order or the sort index, and through the filter.
#include "form/uShownRecords.h"

#include <algorithm>
#include <limits>

#include "form/uDataForm.h"

int32_t TShownRecords::SlotBeneath(int32_t Position) const {
  // A negative sort field means file order, where position and slot are the same number.
  if (FForm.SortField() < 0) return Position;
  return FForm.Engine().Index().RecordSlot(Position);
}

int32_t TShownRecords::PositionBeneath(int32_t Slot) const {
  if (FForm.SortField() < 0) return Slot;
  const TSortIndex& Index = FForm.Engine().Index();
  // The entries hold slots 0 to Size() - 1 once each: a slot past them, such
  // as a record just appended, is not looked for.
  if (Slot >= Index.Size()) return Slot;
  // The entries run in key order, not slot order, so finding a slot means walking them: the cost
  // grows with the table.
  for (int32_t Position = 0; Position < Index.Size(); ++Position)
    if (Index.Entries()[Position].RecNo == Slot) return Position;
  return Slot;
}

int32_t TShownRecords::SlotAt(int32_t Position) const {
  const TRecordFilter& Filter = FForm.Engine().Filter();
  if (!Filter.Active()) return SlotBeneath(Position);
  if (Position < 0 || Position >= Filter.Count()) return std::numeric_limits<int32_t>::max();
  return SlotBeneath(Filter.Beneath(Position));
}

int32_t TShownRecords::PositionOf(int32_t Slot) const {
  const TRecordFilter& Filter = FForm.Engine().Filter();
  if (!Filter.Active()) return PositionBeneath(Slot);
  // The filter counts in positions of the order beneath, so the slot is turned into one first. A
  // negative answer, for a record it does not show, becomes 0.
  return std::max(Filter.PositionOf(PositionBeneath(Slot)), 0);
}

bool TShownRecords::Filtered() const {
  return FForm.Engine().Filter().Active();
}

int32_t TShownRecords::Count() {
  if (Filtered()) return FForm.Engine().Filter().Count();
  return FForm.GetRecordCount();
}

TSearchOrder TShownRecords::UnfilteredOrder() {
  const int32_t Count = FForm.GetRecordCount();
  if (FForm.SortField() < 0) return {Count, nullptr, 0, 0};
  const TSortIndex& Index = FForm.Engine().Index();
  // The last number is the step in bytes from one entry to the next. Count and Index.Size() are
  // given apart, as a record just appended may not be in the index yet.
  return {Count, Index.Entries(), Index.Size(), static_cast<int32_t>(sizeof(TIndexEntry))};
}

TSearchOrder TShownRecords::Order(std::vector<int32_t>& Slots) {
  if (!Filtered()) return UnfilteredOrder();
  const int32_t Shown = Count();
  // The returned order points into Slots, so the caller must keep the vector alive and unresized
  // while using it.
  Slots.resize(static_cast<size_t>(Shown));
  for (int32_t Position = 0; Position < Shown; ++Position)
    Slots[static_cast<size_t>(Position)] = SlotAt(Position);
  return {Shown, Slots.data(), Shown, static_cast<int32_t>(sizeof(int32_t))};
}

void TShownRecords::TableChanged(const TSlotSet& Shown, bool Switched) {
  // The index is sorted before the filter is touched, because both branches below work over
  // UnfilteredOrder, which hands out the index's entries.
  SortIndexOnly();
  if (!Filtered()) return;
  if (Switched)
    ReapplyFilter();
  else
    RefreshFilter(Shown);
}

void TShownRecords::RefreshFilter(const TSlotSet& Kept) {
  if (!Filtered()) return;
  TTableEngine& Engine = FForm.Engine();
  // Any outcome but Applied drops the filter, so the form goes back to showing the whole table,
  // with its read error set.
  if (Engine.RefreshFilter(UnfilteredOrder(), Kept) == TFilterOutcome::Applied) return;
  Engine.Filter().Clear();
  FForm.SetReadError(true);
}

void TShownRecords::ReapplyFilter() {
  if (!Filtered()) return;
  TTableEngine& Engine = FForm.Engine();
  // A copy, so that the text does not depend on the filter that ApplyFilter works on.
  const std::string Text = Engine.Filter().Text();
  if (Engine.ApplyFilter(UnfilteredOrder(), Text) == TFilterOutcome::Applied) return;
  Engine.Filter().Clear();
  FForm.SetReadError(true);
}

TSlotSet TShownRecords::FilterSlots() {
  if (!Filtered()) return {};
  return FForm.Engine().Filter().Slots(UnfilteredOrder());
}

void TShownRecords::ShowFilterSlots(const TSlotSet& Shown) {
  FForm.Engine().Filter().Reorder(Shown, UnfilteredOrder());
}

int32_t TShownRecords::KeyField() const {
  return FForm.SortField() >= 0 ? FForm.SortField() : 0;
}

TIndexSource TShownRecords::IndexSource() {
  // The count is asked of the form at each call, not fixed here. The source captures this object
  // and must not outlive it.
  return FForm.Engine().IndexSource(KeyField(), [this] { return FForm.GetRecordCount(); });
}

void TShownRecords::SortIndexOnly() {
  if (FForm.SortField() < 0) return;
  if (!FForm.Engine().Index().Sort(IndexSource())) FForm.SetReadError(true);
}
