// TDataForm: the record cursor. Every move ends in GoToRecord and every save in
// Post; a move saves an edited record first and is abandoned when that save,
// or the read of the target, fails, so the user's edit is never dropped and a
// stale buffer is never shown as a record.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/Cp1252.h"
#include "platform/LittleEndian.h"
#include "platform/TBusyWait.h"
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
  if (Got > 0) {
    std::memcpy(FRecord.get(), FScratch.get(), static_cast<size_t>(Got));
    std::memcpy(FOriginal.get(), FScratch.get(), static_cast<size_t>(Got));
  }
  // Where the read found no record, whatever the buffer is saved as will be a
  // record of its own: it must never land on a slot another copy has filled.
  FFromFile = Got > 0;
  FSlotUnsure = false;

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
    const int NewRow = CurrentRow();
    for (int Col = 0; Col < FGrid->ColCount(); ++Col) FGrid->SetCell(Col, NewRow, QString());
    FGrid->SetRow(NewRow);
    FGrid->Repaint();
  }
  std::memset(FRecord.get(), 0, static_cast<size_t>(GetRecordSize()));
  FFromFile = false;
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
  const int Row = CurrentRow();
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

// Writes the buffer, under the file's lock, each write flushed to the disk.
// The lock is taken first on the file the table's path names at this moment:
// when another program has renamed a new table over it or deleted it, the save
// goes to the table the user now has at that path (see SwitchTable), never
// into the old file nobody will read again.
bool TDataForm::SaveRecord(bool WasInserting) {
  if (FFile->Size() < 0) return false;  // no save on a file we cannot even measure
  bool Switched = false;
  bool Ok = false;
  if (LockTable(Switched)) {
    // A record that was not read from the file is a new one, also when it was
    // typed into an empty table without Append. After a switch, an edit whose
    // slot holds another record (or none) in the new table is one as well.
    Ok = WasInserting || !FFromFile ? SaveNewRecord() : SaveEdit();
    FFile->Unlock();
  }
  // The old file's order says nothing about the new one. The key of the
  // record just saved is not known to be right in it either (RefreshKey
  // updates the position's entry), so the next sort reads the file again.
  if (Switched && FSortField >= 0) {
    SortIndex();
    FIndexValid = false;
  }
  return Ok;
}

// Takes the lock on the file at the table's path. The path is checked under
// the lock, so that the check and the write that follows see the same file
// for any program that locks the table as this one does; a rename by one that
// does not lock can still land in the moment between the two. While the lock
// is awaited the window stays painted, under a busy cursor.
bool TDataForm::LockTable(bool& Switched) {
  const auto Lock = [this] { return WaitShowingBusy([this] { return FFile->Lock(); }); };
  if (!Lock()) return false;
  if (FFile->IsAt(FPath)) return true;
  FFile->Unlock();
  if (!SwitchTable()) return false;
  Switched = true;
  return Lock();
}

// The path now names another file, or none: the user's table is whatever the
// path names, so the form carries on with that file, creating it with a zero
// header as at start-up when it is gone. A file there that is no table is
// left alone, and the save fails.
bool TDataForm::SwitchTable() {
  std::unique_ptr<TTableFile> File = FileSystem().OpenOrCreate(FPath);
  if (!File) return false;
  const int64_t Size = File->Size();
  if (Size < 0 || (Size > 0 && Size < HeaderSize)) return false;
  if (Size == 0 && !GiveHeader(*File)) return false;
  FFile = std::move(File);
  FLastRecordCount = 0;
  FIndexValid = false;
  FSlotUnsure = true;
  return true;
}

// An edit of a record read from the file. The record is read again under the
// lock, and only the fields this copy changed since its own read are written
// over it: another copy's saved change of another field, and the bytes that
// belong to no field, stay as the disk has them. With one copy, the disk
// holds what was read, and the bytes written are the buffer's.
bool TDataForm::SaveEdit() {
  const int32_t RecordSize = GetRecordSize();
  const int32_t Slot = RecordSlot(FCurrent);
  const int64_t Offset = SlotOffset(Slot);
  if (Offset + RecordSize >= kMaxFileSize) return false;
  // Kept aside, too, so that a write that fails half way can be undone.
  const int32_t Got = FFile->ReadAt(Offset, FScratch.get(), RecordSize);
  if (FSlotUnsure && Got >= 0 && (Got != RecordSize || !HoldsSameRecord(FScratch.get())))
    return SaveNewRecord();
  if (Got != RecordSize) return false;
  FillRecordFromView(false, 0);
  std::vector<uint8_t> Merged(static_cast<size_t>(RecordSize));
  MergeEdit(FScratch.get(), Merged.data());
  if (!FFile->WriteAt(Offset, Merged.data(), RecordSize) || !FFile->Sync()) {
    FFile->WriteAt(Offset, FScratch.get(), RecordSize);
    return false;
  }
  std::memcpy(FRecord.get(), Merged.data(), Merged.size());
  std::memcpy(FOriginal.get(), Merged.data(), Merged.size());
  FSlotUnsure = false;
  return true;
}

// Merged = OnDisk, but for each field whose bytes in the buffer differ from
// the record as this copy read it: that field comes whole from the buffer.
void TDataForm::MergeEdit(const uint8_t* OnDisk, uint8_t* Merged) {
  const auto RecordSize = static_cast<size_t>(GetRecordSize());
  std::memcpy(Merged, OnDisk, RecordSize);
  size_t Offset = 0;
  for (const TFieldDesc& Desc : FFieldDescs) {
    const auto Width = static_cast<size_t>(FieldWidth(Desc));
    if (std::memcmp(FRecord.get() + Offset, FOriginal.get() + Offset, Width) != 0)
      std::memcpy(Merged + Offset, FRecord.get() + Offset, Width);
    Offset += Width;
  }
}

// Whether the slot still holds the record this copy read: the same values in
// its counter fields, which no two records share. A form without one cannot
// tell, and treats the slot as another record's.
bool TDataForm::HoldsSameRecord(const uint8_t* OnDisk) {
  bool Any = false;
  size_t Offset = 0;
  for (const TFieldDesc& Desc : FFieldDescs) {
    if (Desc.Kind == fkCounter) {
      if (std::memcmp(OnDisk + Offset, FOriginal.get() + Offset, 4) != 0) return false;
      Any = true;
    }
    Offset += static_cast<size_t>(FieldWidth(Desc));
  }
  return Any;
}

// A new record goes into the slot after the last one the file holds at this
// moment and takes the header's Counter: the header is read, counted up and
// written before the record, so that another copy of the program appending at
// the same time takes neither the same number nor the same slot, and a crash
// between the two costs a number, never a duplicate.
bool TDataForm::SaveNewRecord() {
  const int32_t RecordSize = GetRecordSize();
  // The slot follows from the size measured here, under the lock: a count
  // remembered from before (as GetRecordCount gives when it cannot measure)
  // may be short of what another copy has appended since, and would put the
  // record over theirs.
  const int64_t Size = FFile->Size();
  if (Size < 0) return false;
  const auto Slot =
      static_cast<int32_t>(std::clamp<int64_t>((Size - HeaderSize) / RecordSize, 0, INT32_MAX));
  if (SlotOffset(Slot) + RecordSize >= kMaxFileSize) return false;

  uint8_t Header[HeaderSize];
  if (FFile->ReadAt(0, Header, HeaderSize) != HeaderSize) return false;
  const int32_t Counter = LoadLittleInt32(Header);
  FillRecordFromView(true, Counter);

  uint8_t Updated[HeaderSize];
  std::memcpy(Updated, Header, HeaderSize);
  StoreLittleInt32(Updated, static_cast<int32_t>(static_cast<uint32_t>(Counter) + 1));
  if (!FFile->WriteAt(0, Updated, HeaderSize) || !FFile->Sync()) {
    // Put back what was there, should part of the header have changed.
    FFile->WriteAt(0, Header, HeaderSize);
    return false;
  }
  // A record that did not reach the disk whole is taken off again, so that
  // trying once more cannot leave it in the file twice.
  if (!FFile->WriteAt(SlotOffset(Slot), FRecord.get(), RecordSize) || !FFile->Sync()) {
    FFile->Truncate(SlotOffset(Slot));
    return false;
  }
  FCurrent = Slot;
  // The file now holds this slot: a move that cannot measure the file falls
  // back on this count, and must still reach the record just saved.
  FLastRecordCount = std::max(FLastRecordCount, Slot + 1);
  // From now on the buffer is that record, and a later save an edit of it.
  std::memcpy(FOriginal.get(), FRecord.get(), static_cast<size_t>(RecordSize));
  FFromFile = true;
  FSlotUnsure = false;
  return true;
}

void TDataForm::SetSortField(int32_t FieldNo) {
  if (!FFileOpen) return;
  if (FModified && !Post()) return;
  if (FieldNo != FSortField) FIndexValid = false;
  FSortField = FieldNo;
  SortIndex();
  GoToRecord(FCurrent);
}
