// TDataForm: a form bound to one table of fixed-size records in a file beside
// the executable. It learns the record's shape from a few virtual questions
// that a concrete form answers, keeps the current record in a buffer, moves a
// cursor over the records in file order or in the order of a sort index, saves
// an edited record before every move, and shows the records either in the
// concrete form's own controls (form view) or in a grid (list view).
//
// Saving never reports success for a record that did not reach the disk: a
// failed save keeps the record pending and marked modified and says so in the
// caption, and the move that asked for it is abandoned. A save changes only
// what this copy changed: a record it did not read from the file is always a
// new record, and an edit writes only the fields edited since the read, over
// the record as it stands on the disk then. The table itself (its file, codec,
// saves and sort index) is the engine's (engine/TableEngine.h): this class is
// the window side around it. What is neither the cursor, the views nor the
// virtual questions lives in classes the form owns (the positions shown, long
// index work) or in the commands that take the form from outside (the find,
// the delete, the undo steps: commands/uFormCommands.h), which learn of its
// saves through its signals.
//
// A key in the list view crosses between the grid and the form several times,
// in this order:
//   TDataGrid::ChildKey  the grid hands a navigation key to the form
//   GoToRecord           the cursor's move; it saves a pending edit first
//   Post                 reads the current row's cells back into FRecord and
//                        has the engine save it (TTableEngine::Save)
//   RefreshGrid          the page is read again around the new position
//   PlaceGridCursor      moves the grid's current cell: TStringGrid::SetRow
//   GridSelectCell       the grid asks the form before the move; FSelecting
//                        stops the nested GoToRecord this would start
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/FieldCodec.h"
#include "engine/LongWork.h"
#include "engine/SortIndex.h"
#include "engine/TableEngine.h"
#include "engine/TableError.h"
#include "engine/TableFormat.h"
#include "form/uDataGrid.h"
#include "form/uShownRecords.h"
#include "widgets/TForm.h"

enum TViewMode : uint8_t { vmForm = 0, vmList = 1 };

constexpr int cmViewAsList = 1;
constexpr int cmViewAsForm = 2;
// Keys of the two view commands, numbered like the view modes of file managers.
inline const QKeySequence kViewAsFormKey{Qt::CTRL | Qt::Key_1};
inline const QKeySequence kViewAsListKey{Qt::CTRL | Qt::Key_2};
constexpr int UM_OPEN = WM_USER + 1;  // 1025

class TIndexWork;

class TDataForm : public TForm {
  Q_OBJECT

 public:
  // Creates a concrete form and runs the opening sequence once the object is
  // complete, so that every virtual question reaches the concrete form's
  // answer. Forms are made only this way.
  template <class TConcrete, class... TArgs>
  static TConcrete* Create(TArgs&&... Args) {
    return CreateOn<TConcrete>(TEngineOptions{}, std::forward<TArgs>(Args)...);
  }
  // The same on a file system and with a lock wait of the caller's choice
  // (Create takes the POSIX files and a 2 s wait).
  template <class TConcrete, class... TArgs>
  static TConcrete* CreateOn(const TEngineOptions& Options, TArgs&&... Args) {
    auto* Form = new TConcrete(std::forward<TArgs>(Args)...);
    Form->Open(Options);
    return Form;
  }
  // Saves a modified record, then destroys the form. False, with the form kept,
  // when the save failed; Destroy(true) destroys it anyway.
  bool Destroy(bool Force = false);

  // The form's virtual questions and the two copies between its controls and
  // the record buffer, in their historical order.
  // CompareRecords is part of the design's interface for concrete forms; the
  // program sorts by index keys and never calls it.
  virtual bool CompareRecords(const uint8_t* RecA, const uint8_t* RecB, int32_t FieldNo);
  // Writes the buffer into the file if it was modified. True when nothing
  // needed saving or the record and, for a new record, the header reached the
  // disk; false when the save failed, in which case the record stays modified.
  virtual bool Post();
  virtual int32_t GetFieldCount();
  virtual std::string GetFieldName(int32_t FieldNo);
  virtual int32_t GetRecordCount();
  virtual void GetFieldDesc(int32_t FieldNo, TFieldDesc& Desc);
  virtual void FormToRecord();
  virtual std::string GetFileName();
  virtual void RecordToForm();
  virtual int32_t GetRecordSize();

  // Field codec on record buffers of GetRecordSize bytes (see TFieldCodec).
  TFieldValue GetFieldValue(int32_t FieldNo, const uint8_t* Buffer);
  void SetFieldValue(int32_t FieldNo, const void* Data, int32_t Length);
  int32_t FieldColumn(int32_t FieldNo);

  // Sort index. The cursor's positions run over the records shown
  // (TShownRecords): every record, in file order or in the sort index's, or,
  // while a filter is applied, only the records it shows.
  // The slot shown at Position; a slot past the table for a position past
  // the filter's records.
  int32_t RecordSlot(int32_t Position) const;
  // The key of the record at the cursor's Position changed to the buffer's.
  void RefreshKey(int32_t Position);
  // Named by the design; the program itself never calls it, as SortIndex
  // builds what it needs. Left for a concrete form that wants the index early.
  void BuildIndex();
  void SortIndex();
  const TIndexEntry* GetIndex() const { return FEngine->Index().Entries(); }

  // Cursor.
  void GoToRecord(int32_t Position);
  void First();
  void Last();
  void Next();
  void Prior();
  void Append();
  void SetSortField(int32_t FieldNo);

  // Views.
  void SetView(TViewMode Mode);
  void UpdateViewMenu();
  // Puts the focus where the shown view takes input: the grid's current cell
  // in list view, else the form's first control.
  void FocusView();

  // List view.
  void RefreshGrid();
  void PlaceGridCursor();
  void DrawGridCell(TStringGrid* Sender, QPainter& Canvas, int ACol, int ARow, const QRect& Rect);
  void GridSelectCell(TStringGrid* Sender, int ACol, int ARow, bool& CanSelect);
  void GridSetEditText(TStringGrid* Sender, int ACol, int ARow, const QString& Value);

  // Read access for the grid, the main window and tests.
  bool FileOpen() const { return FFileOpen; }
  int32_t Current() const { return FCurrent; }
  int32_t TopRec() const { return FTopRec; }
  int32_t BottomRec() const { return FBottomRec; }
  int32_t RowsFilled() const { return FRowsFilled; }
  bool Bof() const { return FBof; }
  bool Eof() const { return FEof; }
  bool Inserting() const { return FInserting; }
  // Set while the user is asked what becomes of an edit whose record another
  // copy removed: the cursor's position then names no record.
  bool RecordGone() const { return FRecordGone; }
  bool Modified() const { return FModified; }
  int32_t SortField() const { return FSortField; }
  int32_t IndexSize() const { return FEngine->Index().Size(); }
  bool IndexValid() const { return FEngine->Index().Valid(); }
  int32_t FormWidth() const { return FFormWidth; }
  const uint8_t* Record() const { return FRecord.get(); }
  const TFieldDesc& FieldDesc(int32_t FieldNo) const {
    return Fields()[static_cast<size_t>(FieldNo)];
  }
  const std::vector<TFieldDesc>& Fields() const { return FEngine->Codec().Fields(); }
  TDataGrid* Grid() const { return FGrid; }
  // The engine that holds the table, for what the window does not decide.
  TTableEngine& Engine() { return *FEngine; }

  // The caption's error marks. Whether "Read Error " and "Save Error " show.
  bool ReadFailed() const { return FReadError; }
  bool SaveFailed() const { return FSaveError; }
  // Why the last save failed; None after one that succeeded.
  TTableError LastSaveError() const { return FLastSaveError; }
  // Why the last save failed, in words for the user; empty while the last
  // save went through. Read by the close dialog and the recovery file.
  QString SaveErrorReason() const { return FSaveErrorReason; }
  // Why the table could not be opened ("Load Error "), in words for the
  // user; empty while it is open.
  QString LoadErrorReason() const { return FLoadErrorReason; }

  // The parts the form owns, each a class of its own.
  // The cursor's positions over file order, the index and the filter.
  TShownRecords& ShownRecords() { return *FShownRecords; }
  // How long work on the index shows in the window (uIndexWork.h).
  TIndexWork& IndexWork() { return *FIndexWork; }

  // Shows the table as it now stands after a change of it (a delete, an
  // undo, another copy's change): the cursor on Slot when it is one, else
  // where it was; Changed when the table or the file did; Shown, the records
  // a filter shows, as they stand after the change. A save this move makes
  // is no step of its own: RecordEditSaved and RecordAdded stay silent.
  void ShowTableAfterChange(int32_t Slot, bool Changed, const TSlotSet& Shown, bool Switched);

  // Hooks for the classes that work on the form from outside it.
  // Shows or clears "Read Error " in the caption.
  void SetReadError(bool Failed);
  // Reads the shown view's values into the record buffer.
  void FillRecordFromView(bool WasInserting);
  // Gives up the current record's unsaved changes and shows it as stored; a
  // new record is abandoned, and the cursor goes back to the record it was
  // started from.
  void RevertRecord();
  // Gives up the pending edit: the form no longer counts it as modified, so
  // nothing of it is saved, also not when the form is destroyed.
  void DiscardEdit();
  // Empties the record buffer, after the table lost its last record.
  void ClearRecord();

 signals:
  // What the window around the form shows of the cursor may have changed: a
  // move, a new record, another order, the other view, or an error shown or
  // cleared. Emitted after the change is complete.
  void StateChanged();
  // A delete or an undo step was refused or failed, a save refused what was
  // typed (an ID another record holds), or the table just opened holds an
  // unfinished save that does not fit it; Message says why, in words for
  // the user. Nothing was written.
  void Refused(const QString& Message);
  // A delete or an undo step is done; Message says what it did ("ID 17 put
  // back"), for the status bar.
  void Told(const QString& Message);
  // A save of an edit in place went through: the record in Slot held Before
  // and now holds After (each a record's bytes, valid during the call).
  void RecordEditSaved(int32_t Slot, const uint8_t* Before, const uint8_t* After);
  // A record new to the table was saved with its number in Record.
  void RecordAdded(const uint8_t* Record);

 protected:
  explicit TDataForm(QWidget* Owner);
  ~TDataForm() override;

  void WndProc(TMessage& Message) override;
  // The first change of a record tells the window, whose Undo then has
  // something to give up.
  void MarkModified() {
    if (std::exchange(FModified, true)) return;
    emit StateChanged();
  }

  bool FBof = false;
  bool FEof = false;
  int32_t FCurrent = 0;
  int32_t FTopRec = 0;
  int32_t FBottomRec = 0;
  int32_t FRowsFilled = 0;
  // The table, its codec, its saves and its sort index.
  std::unique_ptr<TTableEngine> FEngine;
  bool FInserting = false;
  bool FFileOpen = false;
  int32_t FFormWidth = 0;
  bool FSelecting = false;
  TDataGrid* FGrid = nullptr;
  int32_t FSortField = -1;
  std::unique_ptr<uint8_t[]> FRecord;
  bool FModified = false;

 private:
  friend class TDataGrid;

  // The form is in list view exactly when its grid is shown.
  bool ListViewShown() const { return FGrid && FGrid->isVisible(); }
  // The grid row that shows the current position (row 0 holds the titles).
  int CurrentRow() const { return FCurrent - FTopRec + 1; }
  // A field number that names one of the table's descriptors.
  bool ValidFieldNo(int32_t FieldNo) const { return FEngine->Codec().ValidFieldNo(FieldNo); }
  // Whether the cursor stands on the last record (FEof), measured again when
  // the flag is set.
  bool AtLastRecord();
  // The position the cursor had when a new record was started.
  int32_t FBeforeAppend = 0;

  // The opening sequence, run by Create once the concrete form is complete.
  void Open(const TEngineOptions& Options);
  bool OpenTable();
  void CreateGrid();

  int32_t ReadSlot(int32_t Slot, uint8_t* Buffer) { return FEngine->ReadSlot(Slot, Buffer); }
  bool SaveRecord(bool WasInserting);
  // Why SaveRecord refused what was typed, in words for the user (a number
  // cell without a number, an ID another record holds); empty when the
  // engine's error says why, or nothing failed.
  QString FSaveRefusal;
  int32_t FieldNotANumber(bool WasInserting);
  QString IdHolderWords();
  // Asked when another copy deleted the record whose edit is being saved:
  // true to save the edit as a new record, false to give it up. A question
  // to the user (a message box named "RecordDeletedElsewhere").
  bool SaveDeletedRecordAsNew();
  // Set by SaveRecord when the user gave up an edit whose record was gone.
  bool FEditDiscarded = false;
  bool FRecordGone = false;

  // The grid's other questions: an edit taken back in a cell, and the text a
  // screen reader says for a cell of the indicator column.
  void GridCancelEdit(TStringGrid* Sender, int ACol, int ARow);
  QString GridAccessibleText(int ACol, int ARow);
  // The grid column of the first visible field that typing fills in a new
  // record (not a counter).
  int FirstTypedColumn();
  // The grid column whose title carries the sort mark, or -1 in file order.
  int SortMarkColumn();
  enum class TRowMark : uint8_t { None, Current, New };
  TRowMark RowMark(int ARow) const;
  bool RowShowsStoredRecord(int ARow);

  void FocusFirstControl();
  void ShowListView();
  void ShowFormView();
  void HideControls();
  void ShowControls();
  void HandleOpen();

  // Reason: why the save failed, in words for the user (see SaveErrorReason).
  void SetSaveError(bool Failed, const QString& Reason = {});
  void UpdateCaption();

  QString FBaseCaption;
  bool FLoadError = false;
  QString FLoadErrorReason;
  bool FSaveError = false;
  QString FSaveErrorReason;
  bool FReadError = false;
  TTableError FLastSaveError = TTableError::None;
  std::unique_ptr<uint8_t[]> FScratch;  // one record, for reads that may fail

  std::unique_ptr<TShownRecords> FShownRecords;
  std::unique_ptr<TIndexWork> FIndexWork;
  bool FShowingChange = false;  // ShowTableAfterChange's move runs

  // Esc in form view gives up the current record's unsaved changes.
  void keyPressEvent(QKeyEvent* Event) override;
};
