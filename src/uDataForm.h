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
// the record as it stands on the disk then.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/TForm.h"
#include "platform/TStringGrid.h"
#include "platform/TTableFile.h"
#include "uIndexSort.h"
#include "uLongWork.h"

// Field kinds, as stored in TFieldDesc::Kind.
constexpr uint8_t fkInteger = 1;  // 4 bytes, signed little-endian
constexpr uint8_t fkString = 2;   // a length byte, then Size characters
constexpr uint8_t fkCounter = 4;  // as fkInteger; a new record takes the header's Counter

struct TFieldDesc {
  std::string Name;  // at most 60 characters; the list view's column title
  uint8_t Kind = 0;
  int32_t Size = 0;  // fkString: the most characters the field holds (0 to 255)
  bool Visible = false;
};

// A decoded field: an integer for the integer kinds, otherwise the stored bytes.
using TFieldValue = std::variant<int32_t, std::string>;

enum TViewMode : uint8_t { vmForm = 0, vmList = 1 };

constexpr int cmViewAsList = 1;
constexpr int cmViewAsForm = 2;
// Keys of the two view commands, numbered like the view modes of file managers.
inline const QKeySequence kViewAsFormKey{Qt::CTRL | Qt::Key_1};
inline const QKeySequence kViewAsListKey{Qt::CTRL | Qt::Key_2};
constexpr int UM_OPEN = WM_USER + 1;  // 1025

// The file starts with a header of this many bytes; its first 4 hold Counter,
// the next auto-number, the rest is reserved and carried unchanged.
constexpr int32_t HeaderSize = 1021;
// The largest record a table may have, and the largest file: offsets are
// signed 32-bit values in this format.
constexpr int32_t kMaxRecordSize = 4097;
constexpr int64_t kMaxFileSize = int64_t{1} << 31;
// From this many records on, building or wholly sorting the index shows that
// it is working: a moment's work with the file in memory, far more without.
constexpr int32_t kLongWorkRecords = 250000;
// A large index is built and sorted on several threads, each given at least
// this many records: fewer do not repay starting a thread, the less so on a
// busy machine.
constexpr int32_t kFewestRecordsPerThread = 262144;

struct TKeySource;

class TDataForm;

// Keys of the list view's two sorts: by the current cell's column, and back to
// file order, the same as clicks on a data column's title and on the indicator
// column's title.
inline const QKeySequence kSortByColumnKey{Qt::CTRL | Qt::SHIFT | Qt::Key_S};
inline const QKeySequence kFileOrderKey{Qt::CTRL | Qt::SHIFT | Qt::Key_O};

// The list view: a string grid that hands keys, scroll commands and title
// clicks to its form.
class TDataGrid : public TStringGrid {
  Q_OBJECT

 public:
  explicit TDataGrid(QWidget* Parent);
  TDataForm* FForm = nullptr;

  // The sorts by the current cell's column and back to file order, with
  // their keys, for the main window's menu to show as well.
  QAction* SortByColumnCommand() const { return FSortByColumn; }
  QAction* FileOrderCommand() const { return FFileOrder; }
  void EnableSortCommands(bool Enabled);

 private:
  // The field shown in a data column, or -1 for none.
  int32_t ColumnField(int Column) const;
  QAction* FSortByColumn = nullptr;
  QAction* FFileOrder = nullptr;

 protected:
  bool ChildKey(int Key, Qt::KeyboardModifiers Modifiers) override;
  void VScroll(int Code, int Pos) override;
  void LButtonUp(QPoint Pos) override;
};

// The number of records on a page of Grid.
int32_t GridPageRows(const TDataGrid* Grid);

class TDataForm : public TForm {
  Q_OBJECT

 public:
  // Creates a concrete form and runs the opening sequence once the object is
  // complete, so that every virtual question reaches the concrete form's
  // answer. Forms are made only this way.
  template <class TConcrete, class... TArgs>
  static TConcrete* Create(TArgs&&... Args) {
    auto* Form = new TConcrete(std::forward<TArgs>(Args)...);
    Form->Open();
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

  // Field codec on record buffers of GetRecordSize bytes.
  TFieldValue GetFieldValue(int32_t FieldNo, const uint8_t* Buffer);
  void SetFieldValue(int32_t FieldNo, const void* Data, int32_t Length);
  int32_t FieldColumn(int32_t FieldNo);

  // Sort index.
  int32_t RecordSlot(int32_t Position) const;
  void RefreshKey(int32_t Position);
  // Named by the design; the program itself never calls it, as SortIndex
  // builds what it needs. Left for a concrete form that wants the index early.
  void BuildIndex();
  void SortIndex();
  const TIndexEntry* GetIndex() const { return FIndex.get(); }
  // Building or wholly sorting an index of FromRecords entries or more runs on
  // other threads and shows its progress through Progress; by default the
  // window side's, from kLongWorkRecords on. Tests install their own.
  void SetWorkProgress(std::unique_ptr<TWorkProgress> Progress, int32_t FromRecords);
  // Tests lower this to take the threaded paths with small tables.
  void SetFewestRecordsPerThread(int32_t Records);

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
  void GridCancelEdit(TStringGrid* Sender, int ACol, int ARow);
  QString GridAccessibleText(int ACol, int ARow);

  // Read access for the grid, the main window and tests.
  bool FileOpen() const { return FFileOpen; }
  int32_t Current() const { return FCurrent; }
  int32_t TopRec() const { return FTopRec; }
  int32_t BottomRec() const { return FBottomRec; }
  int32_t RowsFilled() const { return FRowsFilled; }
  bool Bof() const { return FBof; }
  bool Eof() const { return FEof; }
  bool Inserting() const { return FInserting; }
  bool Modified() const { return FModified; }
  int32_t SortField() const { return FSortField; }
  int32_t IndexSize() const { return FIndexSize; }
  bool IndexValid() const { return FIndexValid; }
  int32_t FormWidth() const { return FFormWidth; }
  const uint8_t* Record() const { return FRecord.get(); }
  const TFieldDesc& FieldDesc(int32_t FieldNo) const { return FFieldDescs[FieldNo]; }
  TDataGrid* Grid() const { return FGrid; }
  bool ReadFailed() const { return FReadError; }
  // Whether "Save Error " shows, and why the last save failed.
  bool SaveFailed() const { return FSaveError; }
  QString SaveErrorReason() const {
    return FSaveError ? tr("the record could not be written to the table") : QString();
  }

 signals:
  // What the window around the form shows of the cursor may have changed: a
  // move, a new record, another order, the other view, or an error shown or
  // cleared. Emitted after the change is complete.
  void StateChanged();

 protected:
  explicit TDataForm(QWidget* Owner);
  ~TDataForm() override;

  void WndProc(TMessage& Message) override;
  void MarkModified() { FModified = true; }
  // The form is in list view exactly when its grid is shown.
  bool ListViewShown() const { return FGrid && FGrid->isVisible(); }
  // The grid row that shows the current position (row 0 holds the titles).
  int CurrentRow() const { return FCurrent - FTopRec + 1; }
  // A field number that names one of the table's descriptors.
  bool ValidFieldNo(int32_t FieldNo) const {
    return FieldNo >= 0 && FieldNo < static_cast<int32_t>(FFieldDescs.size());
  }

  bool FBof = false;
  bool FEof = false;
  int32_t FCurrent = 0;
  int32_t FTopRec = 0;
  int32_t FBottomRec = 0;
  int32_t FRowsFilled = 0;
  std::unique_ptr<TTableFile> FFile;
  std::vector<TFieldDesc> FFieldDescs;
  bool FInserting = false;
  std::unique_ptr<TIndexEntry[]> FIndex;
  bool FIndexValid = false;
  int32_t FIndexSize = 0;
  bool FFileOpen = false;
  int32_t FFormWidth = 0;
  bool FSelecting = false;
  TDataGrid* FGrid = nullptr;
  int32_t FSortField = -1;
  std::unique_ptr<uint8_t[]> FRecord;
  bool FModified = false;

 private:
  friend class TDataGrid;

  // The opening sequence, run by Create once the concrete form is complete.
  void Open();
  bool OpenTable();
  void CreateGrid();

  int32_t FieldOffset(int32_t FieldNo) const;
  int32_t FieldWidth(const TFieldDesc& Desc) const;
  bool RecordShapeFits();
  TKeySource KeySourceOf(int32_t FieldNo);
  void SetKey(TIndexEntry& Entry, const uint8_t* Buffer, int32_t FieldNo);
  struct TKeysRead;
  void PrepareIndex();
  void ReadKeys(const TKeySource& Source, int64_t FirstSlotOffset, size_t RecordSize,
                TKeysRead& Read, std::atomic<int64_t>& Done);
  void BuildAndSortIndex(bool Sort);
  uint8_t KeyKind() const;
  void RunIndexWork(int64_t Steps, const std::function<void(std::atomic<int64_t>& Done)>& Work);
  // The window side's sign of long work.
  std::unique_ptr<TWorkProgress> CreateWorkProgress();
  int32_t KeyField() const { return FSortField >= 0 ? FSortField : 0; }

  int64_t SlotOffset(int32_t Slot);
  // Reads a slot into Buffer: the number of bytes found (0 past the end), or
  // -1 after a read error.
  int32_t ReadSlot(int32_t Slot, uint8_t* Buffer);
  bool SaveRecord(bool WasInserting);
  bool SaveNewRecord();
  bool SaveEdit();
  void FillRecordFromView(bool WasInserting, int32_t Counter);
  void MergeEdit(const uint8_t* OnDisk, uint8_t* Merged);
  bool HoldsSameRecord(const uint8_t* OnDisk);
  bool LockTable(bool& Switched);
  bool SwitchTable();
  static bool GiveHeader(TTableFile& File);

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

  void SetSaveError(bool Failed);
  void SetReadError(bool Failed);
  void UpdateCaption();

  QString FBaseCaption;
  bool FLoadError = false;
  bool FSaveError = false;
  bool FReadError = false;
  int32_t FRecordSize = 0;
  int32_t FLastRecordCount = 0;
  std::unique_ptr<uint8_t[]> FScratch;  // one record, for reads that may fail
  // The table's path, to tell whether it still names the file FFile holds.
  std::string FPath;
  // The record as read from the file or as last saved, which an edit is
  // measured against; FFromFile is false while the buffer holds no record of
  // the file (an empty table, or Append).
  std::unique_ptr<uint8_t[]> FOriginal;
  bool FFromFile = false;
  // Set when the form moved to another file since the buffer was read: the
  // record's slot there may hold another record, or none.
  bool FSlotUnsure = false;

  // What the sort index's order is known to be between sorts: slot order right
  // after a build; key order after a sort, but for the positions in FKeysMoved
  // whose keys RefreshKey changed since; or nothing, once too many changed to
  // list them.
  enum class TIndexOrder : uint8_t { Slots, Keys, Unknown };
  TIndexOrder FIndexOrder = TIndexOrder::Slots;
  std::vector<int32_t> FKeysMoved;

  std::unique_ptr<TWorkProgress> FWorkProgress;
  int32_t FLongWorkRecords = kLongWorkRecords;
  size_t FFewestPerThread = kFewestRecordsPerThread;
  // While other threads build the index, messages that would read it are held
  // here and posted again afterwards.
  bool FIndexBusy = false;
  std::vector<TMessage> FHeldMessages;
};
