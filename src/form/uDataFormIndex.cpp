// TDataForm: the form's side of the sort index, which the engine holds
// (TSortIndex): the cursor's positions go through it while a sort field is
// set (TShownRecords), and a saved record's key moves in it.
#include <algorithm>
#include <cstring>
#include <string>

#include "form/uDataForm.h"

namespace {

uint8_t AsciiLower(uint8_t Ch) {
  return (Ch >= 'A' && Ch <= 'Z') ? Ch + ('a' - 'A') : Ch;
}

std::string Lowered(std::string Text) {
  for (char& Ch : Text) Ch = static_cast<char>(AsciiLower(static_cast<uint8_t>(Ch)));
  return Text;
}

}  // namespace

int32_t TDataForm::RecordSlot(int32_t Position) const {
  return FShownRecords->SlotAt(Position);
}

void TDataForm::RefreshKey(int32_t Position) {
  const TRecordFilter& Filter = FEngine->Filter();
  if (Filter.Active()) {
    if (Position < 0 || Position >= Filter.Count()) return;
    Position = Filter.Beneath(Position);
  }
  FEngine->Index().RefreshKey(Position, FRecord.get(),
                              FEngine->KeySourceOf(FShownRecords->KeyField()));
}

void TDataForm::BuildIndex() {
  if (FEngine->Index().Valid()) return;
  if (!FEngine->Index().Build(FShownRecords->IndexSource(), false)) SetReadError(true);
}

// File order needs no index, so none is built for it. The filter shows the
// same records in the new order.
void TDataForm::SortIndex() {
  if (FSortField < 0) return;
  const TSlotSet Shown = FShownRecords->FilterSlots();
  FShownRecords->SortIndexOnly();
  FShownRecords->ShowFilterSlots(Shown);
}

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
  return LowA.size() <= LowB.size();
}
