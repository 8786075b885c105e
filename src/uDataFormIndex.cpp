// TDataForm: the form's side of the sort index, which the engine holds
// (TSortIndex): the cursor's positions go through it while a sort field is
// set, and long work on it shows in the window while the window waits.
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "uDataForm.h"

namespace {

// Only A to Z change. Bytes above 127 pass through, so accented letters that differ in case stay
// different in CompareRecords.
uint8_t AsciiLower(uint8_t Ch) {
  return (Ch >= 'A' && Ch <= 'Z') ? Ch + ('a' - 'A') : Ch;
}

std::string Lowered(std::string Text) {
  for (char& Ch : Text) Ch = static_cast<char>(AsciiLower(static_cast<uint8_t>(Ch)));
  return Text;
}

}  // namespace

// The window is made at the first long work and kept for later ones. Show and End use it
// unchecked, so Begin must come first.
void TDataForm::TIndexWork::Begin(int64_t Total) {
  if (!FForm.FWorkProgress) FForm.FWorkProgress = FForm.CreateWorkProgress();
  FForm.FIndexBusy = true;
  FForm.FWorkProgress->Begin(Total);
}

void TDataForm::TIndexWork::Show(int64_t Done) {
  FForm.FWorkProgress->Show(Done);
}

// The held messages are posted again in the order they were held, once the busy mark is off. The
// list is emptied before the loop, so nothing that happens during it can alter what is being
// walked.
void TDataForm::TIndexWork::End() {
  FForm.FWorkProgress->End();
  FForm.FIndexBusy = false;
  for (const TMessage& Held : std::exchange(FForm.FHeldMessages, {}))
    FForm.PostMessage(Held.Msg, Held.WParam, Held.LParam);
}

int32_t TDataForm::SlotBeneath(int32_t Position) const {
  if (FSortField < 0) return Position;
  return FEngine->Index().RecordSlot(Position);
}

// The reverse of SlotBeneath. With a sort field set it walks the entries one by one, so its cost
// grows with the table.
int32_t TDataForm::PositionBeneath(int32_t Slot) const {
  if (FSortField < 0) return Slot;
  const TSortIndex& Index = FEngine->Index();
  // The entries hold slots 0 to Size() - 1 once each: a slot past them, such
  // as a record just appended, is not looked for.
  if (Slot >= Index.Size()) return Slot;
  for (int32_t Position = 0; Position < Index.Size(); ++Position)
    if (Index.Entries()[Position].RecNo == Slot) return Position;
  return Slot;
}

// Two steps lead from a shown position to a slot: the filter gives the position in the unfiltered
// order, and the index gives the slot there. If shown position 2 lies over position 7, and entry 7
// has RecNo 4, the result is 4.
int32_t TDataForm::RecordSlot(int32_t Position) const {
  const TRecordFilter& Filter = FEngine->Filter();
  if (!Filter.Active()) return SlotBeneath(Position);
  if (Position < 0 || Position >= Filter.Count()) return std::numeric_limits<int32_t>::max();
  return SlotBeneath(Filter.Beneath(Position));
}

int32_t TDataForm::PositionOfSlot(int32_t Slot) const {
  const TRecordFilter& Filter = FEngine->Filter();
  if (!Filter.Active()) return PositionBeneath(Slot);
  // A negative answer from the filter becomes 0, so the cursor lands on the first shown position.
  return std::max(Filter.PositionOf(PositionBeneath(Slot)), 0);
}

int32_t TDataForm::ShownCount() {
  if (Filtered()) return FEngine->Filter().Count();
  return GetRecordCount();
}

// With a sort field set, the order points into the index's own entries, so it must be used before
// the index changes again.
TSearchOrder TDataForm::UnfilteredOrder() {
  const int32_t Count = GetRecordCount();
  if (FSortField < 0) return {Count, nullptr, 0, 0};
  const TSortIndex& Index = FEngine->Index();
  return {Count, Index.Entries(), Index.Size(), static_cast<int32_t>(sizeof(TIndexEntry))};
}

// Under a filter the order points into Slots, which the caller must keep alive and unchanged while
// using it. Without one, Slots is left untouched.
TSearchOrder TDataForm::ShownOrder(std::vector<int32_t>& Slots) {
  if (!Filtered()) return UnfilteredOrder();
  const int32_t Count = ShownCount();
  Slots.resize(static_cast<size_t>(Count));
  for (int32_t Position = 0; Position < Count; ++Position)
    Slots[static_cast<size_t>(Position)] = RecordSlot(Position);
  return {Count, Slots.data(), Count, static_cast<int32_t>(sizeof(int32_t))};
}

// The index is sorted first, because the filter's positions are worked out against the order
// beneath it. After a switch the slots in Shown no longer apply, so the filter's text is run
// again.
void TDataForm::TableChanged(const TSlotSet& Shown, bool Switched) {
  SortIndexOnly();
  if (!Filtered()) return;
  if (Switched)
    ReapplyFilter();
  else
    ShowFilterSlots(Shown);
}

void TDataForm::ReapplyFilter() {
  if (!Filtered()) return;
  const std::string Text = FEngine->Filter().Text();
  if (FEngine->ApplyFilter(UnfilteredOrder(), Text) == TFilterOutcome::Applied) return;
  // A filter that could not be applied again is dropped: the form then shows the whole table, with
  // the read error in its caption.
  FEngine->Filter().Clear();
  SetReadError(true);
}

TSlotSet TDataForm::FilterSlots() {
  if (!Filtered()) return {};
  return FEngine->Filter().Slots(UnfilteredOrder());
}

void TDataForm::ShowFilterSlots(const TSlotSet& Shown) {
  FEngine->Filter().Reorder(Shown, UnfilteredOrder());
}

TIndexSource TDataForm::IndexSource() {
  return FEngine->IndexSource(KeyField(), [this] { return GetRecordCount(); });
}

TWorkProgress& TDataForm::IndexWork() {
  if (!FIndexWork) FIndexWork = std::make_unique<TIndexWork>(*this);
  return *FIndexWork;
}

// Position counts in the shown order and is turned into the index's own. The key comes from
// FRecord, which must already hold the record at that position.
void TDataForm::RefreshKey(int32_t Position) {
  const TRecordFilter& Filter = FEngine->Filter();
  if (Filter.Active()) {
    if (Position < 0 || Position >= Filter.Count()) return;
    Position = Filter.Beneath(Position);
  }
  FEngine->Index().RefreshKey(Position, FRecord.get(), KeySourceOf(KeyField()));
}

void TDataForm::BuildIndex() {
  if (FEngine->Index().Valid()) return;
  if (!FEngine->Index().Build(IndexSource(), false)) SetReadError(true);
}

void TDataForm::SetFewestRecordsPerThread(int32_t Records) {
  FEngine->Index().SetFewestRecordsPerThread(Records);
}

// TIndexWork looks up FWorkProgress at each call, so replacing it here also serves an existing
// wrapper. A null one makes Begin create the form's own.
void TDataForm::SetWorkProgress(std::unique_ptr<TWorkProgress> Progress, int32_t FromRecords) {
  FWorkProgress = std::move(Progress);
  FEngine->Index().SetWorkProgress(&IndexWork(), FromRecords);
}

// File order needs no index, so none is built for it. The filter shows the
// same records in the new order.
void TDataForm::SortIndex() {
  if (FSortField < 0) return;
  // Taken before the sort, while positions still lead to the old slots; slots stay the same when
  // the order changes.
  const TSlotSet Shown = FilterSlots();
  SortIndexOnly();
  ShowFilterSlots(Shown);
}

void TDataForm::SortIndexOnly() {
  if (FSortField < 0) return;
  if (!FEngine->Index().Sort(IndexSource())) SetReadError(true);
}

// True also for equal values, so this is not the strict less-than that std::sort requires. Both
// values come from the same field and so have the same type, which lets the text branch call
// std::get unchecked.
bool TDataForm::CompareRecords(const uint8_t* RecA, const uint8_t* RecB, int32_t FieldNo) {
  const TFieldValue A = GetFieldValue(FieldNo, RecA);
  const TFieldValue B = GetFieldValue(FieldNo, RecB);
  if (std::holds_alternative<int32_t>(A) && std::holds_alternative<int32_t>(B))
    return std::get<int32_t>(A) <= std::get<int32_t>(B);
  // Unsigned byte order; a prefix sorts before the longer text.
  const std::string LowA = Lowered(std::get<std::string>(A));
  const std::string LowB = Lowered(std::get<std::string>(B));
  const size_t Common = std::min(LowA.size(), LowB.size());
  const int Order = std::memcmp(LowA.data(), LowB.data(), Common);
  if (Order != 0) return Order < 0;
  // For "Ann" and "anna" the first 3 bytes match, and 3 <= 4 gives true; swapped, 4 <= 3 gives
  // false.
  return LowA.size() <= LowB.size();
}
