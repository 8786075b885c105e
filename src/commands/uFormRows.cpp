#include "commands/uFormRows.h"

#include <algorithm>

#include "form/uDataForm.h"
#include "os/LittleEndian.h"
#include "widgets/Cp1252.h"

TFormRows::TFormRows(TDataForm& Form, const TNameLayout& Layout, bool All)
    : FForm(Form),
      FLayout(Layout),
      FAll(All || !Form.ShownRecords().Filtered()),
      FRecord(std::make_unique<uint8_t[]>(Layout.RecordSize)) {
  if (Form.SortField() >= 0) {
    const int32_t Shown = Form.Current() >= 0 ? Form.RecordSlot(Form.Current()) : -1;
    Form.SortIndex();
    if (Shown >= 0) Form.GoToRecord(Form.ShownRecords().PositionOf(Shown));
    FCount = Form.IndexSize();
  } else {
    FCount = Form.GetRecordCount();
  }
  // A filter shows only its records, in the same order.
  if (!FAll) FCount = Form.ShownRecords().Count();
}

bool TFormRows::Fetch(int64_t Position, TListRow& Row) {
  if (Position < 0 || Position >= FCount) return false;
  const auto At = static_cast<int32_t>(Position);
  // Past a filter, the order beneath it: the index's, or the file's.
  const int32_t Slot = !FAll                    ? FForm.RecordSlot(At)
                       : FForm.SortField() >= 0 ? FForm.Engine().Index().RecordSlot(At)
                                                : At;
  if (FForm.Engine().ReadSlot(Slot, FRecord.get()) < FLayout.RecordSize) return false;
  const uint8_t* Record = FRecord.get();
  // A length byte, then the characters; one past the record's end is cut.
  const auto Name = [&](int32_t Offset) {
    const int32_t Room = FLayout.RecordSize - Offset - 1;
    const int32_t Length = std::min<int32_t>(Record[Offset], Room);
    return FromCp1252(std::string_view(reinterpret_cast<const char*>(Record + Offset + 1), Length));
  };
  Row.Id = QString::number(LoadLittleInt32(Record + FLayout.IdOffset));
  Row.LastName = Name(FLayout.LastNameOffset);
  Row.FirstName = Name(FLayout.FirstNameOffset);
  return true;
}
