// TDataForm: the record cursor. Every move ends in GoToRecord and every save in
// Post; a move saves an edited record first and is abandoned when that save,
// or the read of the target, fails, so the user's edit is never dropped and a
// stale buffer is never shown as a record.
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <cstring>
#include <vector>

#include "form/uDataForm.h"
#include "form/uStrUtils.h"
#include "form/uTableWords.h"
#include "os/LittleEndian.h"
#include "widgets/Cp1252.h"

void TDataForm::GoToRecord(int32_t Position) {
  if (!FFileOpen) return;
  if (Position < 0) Position = 0;
  if (FModified && !Post()) return;

  // Never past the last record: a save from there would write a duplicate of
  // a shown record into a new slot, or leave a gap of empty records.
  // The file is measured once a move.
  const int32_t Records = GetRecordCount();
  const int32_t Count = FShownRecords->Filtered() ? FEngine->Filter().Count() : Records;
  Position = std::min(Position, std::max(Count - 1, 0));

  // Read before touching the cursor, so that a failed read leaves it as it was.
  // Position 0 of an empty table, or of a filter that shows no record, has no
  // slot: nothing is read there, and the form shows an empty record.
  const int32_t Slot = RecordSlot(Position);
  int32_t Got = 0;
  if (Slot < Records) {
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
  if (Got > 0)
    std::memcpy(FRecord.get(), FScratch.get(), static_cast<size_t>(Got));
  else
    std::memset(FRecord.get(), 0, static_cast<size_t>(GetRecordSize()));
  // Where the read found no record, whatever the buffer is saved as will be a
  // record of its own: it must never land on a slot another copy has filled.
  FEngine->RecordRead(FScratch.get(), Got);

  FBof = FCurrent == 0;
  FEof = FCurrent >= Count - 1;
  RecordToForm();
  FModified = false;  // the controls' change events while showing are no edits
  if (ListViewShown()) {
    RefreshGrid();
    PlaceGridCursor();
  }
  emit StateChanged();
}

void TDataForm::First() {
  GoToRecord(0);
}

void TDataForm::Last() {
  if (!AtLastRecord()) GoToRecord(FShownRecords->Count() - 1);
}

void TDataForm::Next() {
  if (!AtLastRecord()) GoToRecord(FCurrent + 1);
}

// The flag as the last move left it, unless another copy has appended since:
// the file is measured again only where that matters, at the end.
bool TDataForm::AtLastRecord() {
  if (FEof) GetRecordCount();
  return FEof;
}

void TDataForm::Prior() {
  if (!FBof) GoToRecord(FCurrent - 1);
}

void TDataForm::Append() {
  if (!FFileOpen) return;
  // An edit is saved before the buffer is cleared; when that save fails the
  // edit stays and no new record is started.
  if (FModified && !Post()) return;
  // Where a new record given up goes back to: the record the user was on.
  const int32_t Before = FCurrent;
  const bool ListView = ListViewShown();
  if (ListView) {
    Last();
    if (FModified) return;  // the save on the way failed: the edit stays
  }
  FBeforeAppend = Before;
  FCurrent = FShownRecords->Count();
  FInserting = true;
  if (ListView) {
    // The page gets a row for the new record, kept on the page also when the
    // last record stood on its bottom row; the grid's current cell moves onto
    // it without moving the cursor, as its position lies past the records.
    RefreshGrid();
    const int NewRow = CurrentRow();
    for (int Col = 0; Col < FGrid->ColCount(); ++Col) FGrid->SetCell(Col, NewRow, QString());
    FGrid->SetRow(NewRow);
    // Typing goes into the first cell the new record takes it in, never its
    // ID, whichever column the cursor stood in.
    FGrid->SetCol(FirstTypedColumn());
    FGrid->Repaint();
  }
  std::memset(FRecord.get(), 0, static_cast<size_t>(GetRecordSize()));
  FEngine->RecordCleared();
  FEngine->Index().Invalidate();
  RecordToForm();
  FModified = false;
  emit StateChanged();
}

bool TDataForm::Post() {
  const bool WasInserting = FInserting;
  FInserting = false;
  if (FCurrent < 0 || !FFileOpen || !FModified) return true;
  if (!SaveRecord(WasInserting)) {
    FInserting = WasInserting;  // still the same pending record, to be tried again
    // The one place that names why a save failed: what was typed that the
    // table cannot take, or the engine's words.
    const bool Refusal = !FSaveRefusal.isEmpty();
    SetSaveError(true, Refusal ? FSaveRefusal : TableErrorSentence(FLastSaveError));
    if (Refusal)
      emit Refused(FSaveRefusal +
                   QStringLiteral(" Correct it, or press Esc to give the change up."));
    return false;
  }
  FLastSaveError = TTableError::None;
  SetSaveError(false);
  FModified = false;
  if (std::exchange(FEditDiscarded, false)) {
    // The record is gone and so is the edit: the position shows what the
    // table holds there now.
    // Another copy changed the table: the filter is applied to it again.
    ShowTableAfterChange(-1, true, FShownRecords->FilterSlots(), true);
    return true;
  }
  RefreshKey(FCurrent);
  return true;
}

bool TDataForm::SaveDeletedRecordAsNew() {
  // The cursor's position names no record while the question shows.
  const bool Outer = std::exchange(FRecordGone, true);
  emit StateChanged();
  QMessageBox Box(QMessageBox::Question, Caption(),
                  QStringLiteral("This record is no longer in the table (another window or "
                                 "program removed it): save it as a new record, or discard the "
                                 "change?"),
                  QMessageBox::NoButton, this);
  Box.setObjectName(QStringLiteral("RecordDeletedElsewhere"));
  QPushButton* SaveNew = Box.addButton(QStringLiteral("Save as New"), QMessageBox::AcceptRole);
  Box.addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
  Box.setDefaultButton(SaveNew);
  Box.exec();
  FRecordGone = Outer;
  return Box.clickedButton() == SaveNew;
}

// Copies the shown values into the buffer. A new record's counter fields are
// left to the engine, which gives them Counter whatever the view shows.
void TDataForm::FillRecordFromView(bool WasInserting) {
  if (!ListViewShown()) {
    FormToRecord();
    return;
  }
  // A row off the page holds no typed text: the buffer keeps what it has
  // rather than take empty cells for the user's values.
  const int Row = CurrentRow();
  if (Row < 1 || Row >= FGrid->RowCount()) return;
  for (int32_t i = 0; i < GetFieldCount() && ValidFieldNo(i); ++i) {
    const TFieldDesc& Desc = FieldDesc(i);
    if (!Desc.Visible) continue;
    const std::string Text = ToCp1252(FGrid->Cell(FieldColumn(i) - 1, Row));
    switch (Desc.Kind) {
      case fkCounter:
        if (WasInserting) break;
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

// A number cell of the list view's current row that holds no whole number
// ("", or a lone minus sign, which typing lets through on the way to a
// number): the field's number, or -1. A new record's counter cells are not
// read, as it takes Counter; nor are those of a row where the read found no
// record (an empty table's), which is saved as a new record.
int32_t TDataForm::FieldNotANumber(bool WasInserting) {
  if (!ListViewShown()) return -1;
  const int Row = CurrentRow();
  if (Row < 1 || Row >= FGrid->RowCount()) return -1;
  const bool New = WasInserting || !FEngine->HoldsFileRecord();
  for (int32_t i = 0; i < GetFieldCount() && ValidFieldNo(i); ++i) {
    const TFieldDesc& Desc = FieldDesc(i);
    const bool Number = Desc.Kind == fkInteger || (Desc.Kind == fkCounter && !New);
    if (Desc.Visible && Number && !StrToInt32(ToCp1252(FGrid->Cell(FieldColumn(i) - 1, Row))))
      return i;
  }
  return -1;
}

// "ID 3 belongs to Clark, Cy.": the record that holds the ID an edit was
// refused, by its ID and its texts.
QString TDataForm::IdHolderWords() {
  const int32_t At = FEngine->Codec().IdOffset();
  const int32_t Id = At >= 0 ? LoadLittleInt32(FRecord.get() + At) : 0;
  QStringList Texts;
  if (ReadSlot(FEngine->IdHolder(), FScratch.get()) == GetRecordSize())
    for (int32_t i = 0; ValidFieldNo(i); ++i) {
      const TFieldValue Value = GetFieldValue(i, FScratch.get());
      if (const auto* Text = std::get_if<std::string>(&Value); Text && FieldDesc(i).Visible)
        Texts << FromCp1252(*Text);
    }
  if (Texts.isEmpty()) return QStringLiteral("ID %1 belongs to another record.").arg(Id);
  return QStringLiteral("ID %1 belongs to %2.").arg(Id).arg(Texts.join(QStringLiteral(", ")));
}

// The view's values go into the buffer, and the engine writes it under the
// file's lock (see TTableEngine::Save): a new record lands in a new slot and
// an edit over the record as the disk has it then. A record that went to a
// new slot is the cursor's from then on.
bool TDataForm::SaveRecord(bool WasInserting) {
  FSaveRefusal.clear();
  if (const int32_t Field = FieldNotANumber(WasInserting); Field >= 0) {
    FSaveRefusal =
        QStringLiteral("%1 must be a whole number.").arg(FromCp1252(FieldDesc(Field).Name));
    FLastSaveError = TTableError::None;  // nothing reached the engine
    return false;
  }
  FillRecordFromView(WasInserting);
  int32_t Moved = -1;
  bool Switched = false;
  // What an undo of an edit gives back: the record as this copy read it.
  const bool Edit = !WasInserting && FEngine->HoldsFileRecord();
  const int32_t Slot = RecordSlot(FCurrent);
  std::vector<uint8_t> Before;
  if (Edit) Before.assign(FEngine->OriginalRecord(), FEngine->OriginalRecord() + GetRecordSize());
  FLastSaveError = FEngine->Save(FRecord.get(), WasInserting, Slot, Moved, Switched);
  if (FLastSaveError == TTableError::RecordGone) {
    // Another copy deleted the record: the user says whether the edit lives
    // on as a new record; it never does so without a word.
    if (!SaveDeletedRecordAsNew()) {
      FEngine->RecordCleared();
      FEditDiscarded = true;
      FEngine->Index().Invalidate();
      FCurrent = std::min(FCurrent, std::max(GetRecordCount() - 1, 0));
      FLastSaveError = TTableError::None;
      return true;
    }
    bool SwitchedAgain = false;
    FLastSaveError = FEngine->Save(FRecord.get(), true, Slot, Moved, SwitchedAgain);
    Switched = Switched || SwitchedAgain;
  }
  if (FLastSaveError == TTableError::IdHeld) FSaveRefusal = IdHolderWords();
  const bool Ok = FLastSaveError == TTableError::None;
  if (Ok && Edit && Moved < 0 && !Switched && !FShowingChange)
    emit RecordEditSaved(Slot, Before.data(), FRecord.get());
  // A record that is new to the table (also an edit whose record another
  // copy deleted meanwhile): it carries a number of its own now.
  if (Ok && Moved >= 0 && !FShowingChange &&
      (!Edit || !FEngine->Codec().SameRecord(Before.data(), FRecord.get())))
    emit RecordAdded(FRecord.get());
  // The old file's order says nothing about the new one, nor does an index
  // with more entries than the table has records: another program cut the
  // table or copied a shorter one over it in place, and positions past its
  // end would be clamped onto other records. The key of the record just
  // saved is not known to be right either (RefreshKey updates the position's
  // entry), so the next sort reads the file again.
  const bool Shrunk = Ok && Moved >= 0 && FEngine->Index().Size() > FEngine->LastRecordCount();
  if ((Switched || Shrunk) && FSortField >= 0) {
    FEngine->Index().Invalidate();
    FShownRecords->SortIndexOnly();
    FEngine->Index().Invalidate();
  }
  // The filter's records were those of the old table: the same text picks
  // them from the new one. A record saved to a new slot, added or moved
  // there, is shown whether it matches or not: the user just typed it.
  if (Ok && FShownRecords->Filtered()) {
    if (Switched || Shrunk) FShownRecords->ReapplyFilter();
    if (Moved >= 0) FEngine->Filter().Show(FShownRecords->PositionBeneath(Moved));
    // The bar counts the records shown that still match, apart from those
    // shown because they were just saved.
    if (!Switched && !Shrunk)
      FEngine->Filter().Edited(Edit && FEngine->FilterMatches(Before.data()),
                               FEngine->FilterMatches(FRecord.get()));
  }
  // The cursor stays on the record it saved, by its slot, wherever the
  // record went and whatever order the table now has: the position it had
  // may show another record after a switch or when the record had moved.
  if (Ok && (Moved >= 0 || Switched))
    FCurrent = FShownRecords->PositionOf(Moved >= 0 ? Moved : Slot);
  return Ok;
}

void TDataForm::SetSortField(int32_t FieldNo) {
  if (!FFileOpen) return;
  if (FModified && !Post()) return;
  // Taken in the order that is about to go; shown again in the new one.
  const TSlotSet Shown = FShownRecords->FilterSlots();
  if (FieldNo != FSortField) FEngine->Index().Invalidate();
  FSortField = FieldNo;
  FShownRecords->SortIndexOnly();
  if (FShownRecords->Filtered()) FShownRecords->ShowFilterSlots(Shown);
  GoToRecord(FCurrent);
  UpdateViewMenu();
}

void TDataForm::RevertRecord() {
  if (!FFileOpen) return;
  const bool WasInserting = FInserting;
  FModified = false;
  FInserting = false;
  // Nothing is pending any more: a failed save of what was given up no
  // longer stands in the caption or the status bar.
  FLastSaveError = TTableError::None;
  SetSaveError(false);
  GoToRecord(WasInserting ? std::clamp(FBeforeAppend, 0, std::max(FShownRecords->Count() - 1, 0))
                          : FCurrent);
}

// An emptied table has no record to read: the buffer must not go on showing
// the one just deleted.
void TDataForm::ClearRecord() {
  std::memset(FRecord.get(), 0, static_cast<size_t>(GetRecordSize()));
  FEngine->RecordCleared();
}

// After the table changed under the cursor: the sort index and a filter
// follow it (Shown: the filter's records, as slots of the table now), and the
// record in Slot is shown (-1: the cursor's position), or the last record
// where the table now ends before it. The engine took the changed entries out
// of the index or put them in, so the sort at most merges a few back.
void TDataForm::ShowTableAfterChange(int32_t Slot, bool Changed, const TSlotSet& Shown,
                                     bool Switched) {
  if (Changed) ShownRecords().TableChanged(Shown, Switched);
  const int32_t Position = Slot >= 0 ? ShownRecords().PositionOf(Slot) : Current();
  // An emptied table has no record to read: the buffer must not go on
  // showing the one just deleted.
  if (GetRecordCount() == 0) {
    ClearRecord();
  }
  const bool Was = std::exchange(FShowingChange, true);
  GoToRecord(Position);
  FShowingChange = Was;
}
