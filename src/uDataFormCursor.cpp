// TDataForm: the record cursor. Every move ends in GoToRecord and every save in
// Post; a move saves an edited record first and is abandoned when that save,
// or the read of the target, fails, so the user's edit is never dropped and a
// stale buffer is never shown as a record.
#include <algorithm>
#include <cstring>

#include "platform/Cp1252.h"
#include "uDataForm.h"
#include "uStrUtils.h"

void TDataForm::GoToRecord(int32_t Position) {
  if (!FFileOpen) return;
  if (Position < 0) Position = 0;
  if (FModified && !Post()) return;

  // Never past the last record: a save from there would write a duplicate of
  // a shown record into a new slot, or leave a gap of empty records.
  const int32_t Count = GetRecordCount();
  Position = std::min(Position, std::max(Count - 1, 0));

  // Read before touching the cursor, so that a failed read leaves it as it was.
  // Position 0 of an empty table has no slot yet: nothing is read there.
  const int32_t Slot = RecordSlot(Position);
  int32_t Got = 0;
  if (Slot < Count) {
    Got = ReadSlot(Slot, FScratch.get());
    if (Got != GetRecordSize()) {
      SetReadError(true);
      return;
    }
  }
  SetReadError(false);

  FInserting = false;
  const int32_t Rows = std::max(GridPageRows(FGrid), 1);
  if (Position < FCurrent && Position < FTopRec) FTopRec = Position;
  if (Position > FCurrent && Position > FTopRec && Position >= FTopRec + Rows)
    FTopRec = Position - Rows + 1;
  FCurrent = Position;
  if (Got > 0) std::memcpy(FRecord.get(), FScratch.get(), static_cast<size_t>(Got));

  FBof = FCurrent == 0;
  FEof = FCurrent >= Count - 1;
  RecordToForm();
  FModified = false;  // the controls' change events while showing are no edits
  if (ListViewShown()) {
    RefreshGrid();
    PlaceGridCursor();
  }
}

void TDataForm::First() {
  GoToRecord(0);
}

void TDataForm::Last() {
  if (!FEof) GoToRecord(GetRecordCount() - 1);
}

void TDataForm::Next() {
  if (!FEof) GoToRecord(FCurrent + 1);
}

void TDataForm::Prior() {
  if (!FBof) GoToRecord(FCurrent - 1);
}

void TDataForm::Append() {
  if (!FFileOpen) return;
  // An edit is saved before the buffer is cleared; when that save fails the
  // edit stays and no new record is started.
  if (FModified && !Post()) return;
  const bool ListView = ListViewShown();
  if (ListView) {
    Last();
    if (FModified) return;  // the save on the way failed: the edit stays
  }
  FCurrent = GetRecordCount();
  FInserting = true;
  if (ListView) {
    // The page gets a row for the new record, kept on the page also when the
    // last record stood on its bottom row; the grid's current cell moves onto
    // it without moving the cursor, as its position lies past the records.
    RefreshGrid();
    const int NewRow = FCurrent - FTopRec + 1;
    for (int Col = 0; Col < FGrid->ColCount(); ++Col) FGrid->SetCell(Col, NewRow, QString());
    FGrid->SetRow(NewRow);
    FGrid->Repaint();
  }
  std::memset(FRecord.get(), 0, static_cast<size_t>(GetRecordSize()));
  FIndexValid = false;
  RecordToForm();
  FModified = false;
}

bool TDataForm::Post() {
  const bool WasInserting = FInserting;
  FInserting = false;
  if (FCurrent < 0 || !FFileOpen || !FModified) return true;
  if (!SaveRecord(WasInserting)) {
    FInserting = WasInserting;  // still the same pending record, to be tried again
    SetSaveError(true);
    return false;
  }
  SetSaveError(false);
  FModified = false;
  RefreshKey(FCurrent);
  return true;
}

// Copies the shown values into the buffer. A new record's counter fields take
// Counter, whatever the view shows.
void TDataForm::FillRecordFromView(bool WasInserting, int32_t Counter) {
  if (!ListViewShown()) {
    FormToRecord();
    if (WasInserting) {
      for (int32_t i = 0; ValidFieldNo(i); ++i) {
        const TFieldDesc& Desc = FFieldDescs[static_cast<size_t>(i)];
        if (Desc.Kind == fkCounter && Desc.Visible) SetFieldValue(i, &Counter, 4);
      }
    }
    return;
  }
  const int Row = FCurrent - FTopRec + 1;
  for (int32_t i = 0; i < GetFieldCount() && ValidFieldNo(i); ++i) {
    const TFieldDesc& Desc = FFieldDescs[static_cast<size_t>(i)];
    if (!Desc.Visible) continue;
    const std::string Text = ToCp1252(FGrid->Cell(FieldColumn(i) - 1, Row));
    switch (Desc.Kind) {
      case fkCounter:
        if (WasInserting) {
          SetFieldValue(i, &Counter, 4);
          break;
        }
        [[fallthrough]];
      case fkInteger:
        if (const auto Value = StrToInt32(Text)) SetFieldValue(i, &*Value, 4);
        break;
      case fkString:
        SetFieldValue(i, Text.data(), static_cast<int32_t>(Text.size()));
        break;
      default:
        break;
    }
  }
}

// Writes the buffer. An existing record goes back into its own slot. A new
// record goes into the slot after the last one the file holds at this moment
// and takes the header's Counter: the header is read, counted up and written,
// each write flushed to the disk, all under the file's lock so that another
// copy of the program appending at the same time takes neither the same number
// nor the same slot. The header is on disk before the record, so a crash
// between the two costs a number, never a duplicate.
bool TDataForm::SaveRecord(bool WasInserting) {
  const int32_t RecordSize = GetRecordSize();
  if (FFile->Size() < 0) return false;  // no save on a file we cannot even measure
  int32_t Slot = RecordSlot(FCurrent);
  // A record that would take a slot of its own is a new one, also when it was
  // typed into an empty table without Append.
  const bool IsNew = WasInserting || Slot >= GetRecordCount();

  if (!IsNew) {
    // The slot's old bytes are kept aside so that a write that fails half way
    // can put the record back as it was saved before.
    const int64_t Offset = SlotOffset(Slot);
    if (Offset + RecordSize >= kMaxFileSize) return false;
    if (FFile->ReadAt(Offset, FScratch.get(), RecordSize) != RecordSize) return false;
    FillRecordFromView(false, 0);
    if (!FFile->WriteAt(Offset, FRecord.get(), RecordSize) || !FFile->Sync()) {
      FFile->WriteAt(Offset, FScratch.get(), RecordSize);
      return false;
    }
    return true;
  }

  if (!FFile->Lock()) return false;
  bool Ok = false;
  do {
    // The slot follows from the size measured here, under the lock: a count
    // remembered from before (as GetRecordCount gives when it cannot measure)
    // may be short of what another copy has appended since, and would put the
    // record over theirs.
    const int64_t Size = FFile->Size();
    if (Size < 0) break;
    Slot =
        static_cast<int32_t>(std::clamp<int64_t>((Size - HeaderSize) / RecordSize, 0, INT32_MAX));
    if (SlotOffset(Slot) + RecordSize >= kMaxFileSize) break;

    uint8_t Header[HeaderSize];
    if (FFile->ReadAt(0, Header, HeaderSize) != HeaderSize) break;
    int32_t Counter;
    std::memcpy(&Counter, Header, sizeof Counter);
    FillRecordFromView(true, Counter);

    uint8_t Updated[HeaderSize];
    std::memcpy(Updated, Header, HeaderSize);
    const int32_t Next = static_cast<int32_t>(static_cast<uint32_t>(Counter) + 1);
    std::memcpy(Updated, &Next, sizeof Next);
    if (!FFile->WriteAt(0, Updated, HeaderSize) || !FFile->Sync()) {
      // Put back what was there, should part of the header have changed.
      FFile->WriteAt(0, Header, HeaderSize);
      break;
    }
    // A record that did not reach the disk whole is taken off again, so that
    // trying once more cannot leave it in the file twice.
    Ok = FFile->WriteAt(SlotOffset(Slot), FRecord.get(), RecordSize) && FFile->Sync();
    if (!Ok) FFile->Truncate(SlotOffset(Slot));
  } while (false);
  FFile->Unlock();
  if (Ok) {
    FCurrent = Slot;
    // The file now holds this slot: a move that cannot measure the file falls
    // back on this count, and must still reach the record just saved.
    FLastRecordCount = std::max(FLastRecordCount, Slot + 1);
  }
  return Ok;
}

void TDataForm::SetSortField(int32_t FieldNo) {
  if (!FFileOpen) return;
  if (FModified && !Post()) return;
  if (FieldNo != FSortField) FIndexValid = false;
  FSortField = FieldNo;
  SortIndex();
  GoToRecord(FCurrent);
}
