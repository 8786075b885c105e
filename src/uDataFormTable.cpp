// TDataForm: construction and destruction, the base answers to the virtual
// questions, the field codec, and the table file's header and slots.
#include <QMdiSubWindow>
#include <algorithm>
#include <cstring>

#include "platform/ExePath.h"
#include "platform/LittleEndian.h"
#include "uDataForm.h"
#include "uStrUtils.h"

TDataForm::TDataForm(QWidget* Owner) : TForm(Owner) {
  FBof = true;
  FEof = true;
  FSelecting = false;
  FSortField = -1;
}

TDataForm::~TDataForm() {
  // The grid goes first, while the form it reports to is still whole.
  delete FGrid;
  FGrid = nullptr;
  FFile.reset();
}

void TDataForm::Open() {
  FBaseCaption = Caption();

  RemoveCloseCommand();
  AppendMenuSeparator();
  AppendMenuCommand(cmViewAsList, QStringLiteral("View As List"));
  AppendMenuCommand(cmViewAsForm, QStringLiteral("View As Form"));

  if (!OpenTable()) {
    FFile.reset();
    FFieldDescs.clear();
    FRecord.reset();
    FScratch.reset();
    FFileOpen = false;
    FLoadError = true;
    UpdateCaption();
    return;
  }

  FCurrent = 0;
  FInserting = false;
  FModified = false;
  CreateGrid();
  FTopRec = 0;
  FBottomRec = 0;
  PostMessage(UM_OPEN);
  // The sort index is built when an order is first chosen: file order needs
  // none, so opening costs the same for a table of any size.
}

// Opens the file and takes the table's shape from the concrete form. False
// when the file cannot be opened, is no table (shorter than its header) or the
// form's record shape cannot be served safely; the file is then left as found.
bool TDataForm::OpenTable() {
  FPath = PathPart(ExePath()) + GetFileName();
  FFile = FileSystem().OpenOrCreate(FPath);
  if (!FFile) return false;
  const int64_t Size = FFile->Size();
  if (Size < 0 || (Size > 0 && Size < HeaderSize)) return false;
  FFileOpen = true;

  const int32_t Count = std::max(GetFieldCount(), 0);
  FFieldDescs.assign(static_cast<size_t>(Count), TFieldDesc{});
  for (int32_t i = 0; i < Count; ++i) {
    FFieldDescs[static_cast<size_t>(i)].Visible = true;
    GetFieldDesc(i, FFieldDescs[static_cast<size_t>(i)]);
  }
  const int32_t RecordSize = GetRecordSize();
  if (RecordSize < 1 || RecordSize > kMaxRecordSize || !RecordShapeFits()) {
    FFileOpen = false;
    return false;
  }

  // Zeroed: nothing unread is ever shown, written or compared.
  FRecord = std::make_unique<uint8_t[]>(static_cast<size_t>(RecordSize));
  FScratch = std::make_unique<uint8_t[]>(static_cast<size_t>(RecordSize));
  FOriginal = std::make_unique<uint8_t[]>(static_cast<size_t>(RecordSize));

  if (Size == 0 && !GiveHeader(*FFile)) {
    FFileOpen = false;
    return false;
  }
  return true;
}

// A new table: a zero header, Counter 0. Another copy of the program may be
// creating the same file, so the size is checked again under the lock.
bool TDataForm::GiveHeader(TTableFile& File) {
  const uint8_t Header[HeaderSize] = {};
  if (!File.Lock()) return false;
  const int64_t Size = File.Size();
  const bool Ok = Size > 0 || (Size == 0 && File.WriteAt(0, Header, HeaderSize) && File.Sync());
  File.Unlock();
  return Ok;
}

bool TDataForm::RecordShapeFits() {
  const int32_t RecordSize = GetRecordSize();
  if (RecordSize < 1 || RecordSize > kMaxRecordSize) return false;
  int64_t Width = 0;
  for (const TFieldDesc& Desc : FFieldDescs) {
    if (Desc.Kind == fkString && (Desc.Size < 0 || Desc.Size > 255)) return false;
    Width += FieldWidth(Desc);
  }
  return Width <= RecordSize;
}

bool TDataForm::Destroy(bool Force) {
  if (FModified && !Post() && !Force) return false;
  AllowClose();
  if (QWidget* Outer = SubWindow()) {
    Outer->deleteLater();
    setParent(nullptr);
  }
  delete this;
  return true;
}

// --- The base answers -------------------------------------------------------

int32_t TDataForm::GetFieldCount() {
  return 0;
}

std::string TDataForm::GetFieldName(int32_t FieldNo) {
  if (FieldNo >= GetFieldCount() || !ValidFieldNo(FieldNo)) return {};
  return FFieldDescs[static_cast<size_t>(FieldNo)].Name;
}

int32_t TDataForm::GetRecordCount() {
  const int64_t Size = FFile ? FFile->Size() : -1;
  const int32_t RecordSize = GetRecordSize();
  if (Size < 0 || RecordSize < 1) {
    if (FFile) SetReadError(true);
    return FLastRecordCount;
  }
  // A partial slot at the end is not counted; a file cut below its header by
  // someone else counts as empty rather than negative.
  const int64_t Count = std::max<int64_t>((Size - HeaderSize) / RecordSize, 0);
  FLastRecordCount = static_cast<int32_t>(std::min<int64_t>(Count, INT32_MAX));
  return FLastRecordCount;
}

void TDataForm::GetFieldDesc(int32_t, TFieldDesc& Desc) {
  Desc.Name.clear();
  Desc.Kind = 0;
  Desc.Size = 0;
}

void TDataForm::FormToRecord() {}

std::string TDataForm::GetFileName() {
  return "blank.dat";
}

void TDataForm::RecordToForm() {}

int32_t TDataForm::GetRecordSize() {
  return 0;
}

// --- Field codec ------------------------------------------------------------

int32_t TDataForm::FieldWidth(const TFieldDesc& Desc) const {
  switch (Desc.Kind) {
    case fkInteger:
    case fkCounter:
      return 4;
    case fkString:
      return Desc.Size + 1;
    default:
      return 0;
  }
}

int32_t TDataForm::FieldOffset(int32_t FieldNo) const {
  int32_t Offset = 0;
  for (int32_t j = 0; j < FieldNo; ++j) Offset += FieldWidth(FFieldDescs[static_cast<size_t>(j)]);
  return Offset;
}

TFieldValue TDataForm::GetFieldValue(int32_t FieldNo, const uint8_t* Buffer) {
  if (!ValidFieldNo(FieldNo)) return std::string();
  const TFieldDesc& Desc = FFieldDescs[static_cast<size_t>(FieldNo)];
  const int32_t Offset = FieldOffset(FieldNo);
  switch (Desc.Kind) {
    case fkInteger:
    case fkCounter:
      return LoadLittleInt32(Buffer + Offset);
    case fkString: {
      // A length byte above the field's size reads on into the following
      // bytes, but never past the end of the record.
      const int32_t Room = GetRecordSize() - Offset - 1;
      const int32_t Length = std::min<int32_t>(Buffer[Offset], std::max(Room, 0));
      return std::string(reinterpret_cast<const char*>(Buffer + Offset + 1),
                         static_cast<size_t>(Length));
    }
    default:
      return std::string();
  }
}

void TDataForm::SetFieldValue(int32_t FieldNo, const void* Data, int32_t Length) {
  if (!FRecord || !ValidFieldNo(FieldNo)) return;
  const TFieldDesc& Desc = FFieldDescs[static_cast<size_t>(FieldNo)];
  uint8_t* Field = FRecord.get() + FieldOffset(FieldNo);
  switch (Desc.Kind) {
    case fkInteger:
    case fkCounter: {
      int32_t Value;
      std::memcpy(&Value, Data, sizeof Value);
      StoreLittleInt32(Field, Value);
      break;
    }
    case fkString: {
      // Only the length byte and the first n characters change; the bytes
      // behind them keep what they held.
      const int32_t Count = std::clamp(Length, 0, Desc.Size);
      Field[0] = static_cast<uint8_t>(Count);
      std::memcpy(Field + 1, Data, static_cast<size_t>(Count));
      break;
    }
    default:
      break;
  }
}

int32_t TDataForm::FieldColumn(int32_t FieldNo) {
  int32_t Column = 1;
  for (int32_t j = 0; j < GetFieldCount() && ValidFieldNo(j); ++j) {
    if (FFieldDescs[static_cast<size_t>(j)].Visible) ++Column;
    if (j == FieldNo) return Column;
  }
  return 0;
}

// --- Slots and header -------------------------------------------------------

int64_t TDataForm::SlotOffset(int32_t Slot) {
  return HeaderSize + int64_t{Slot} * GetRecordSize();
}

int32_t TDataForm::ReadSlot(int32_t Slot, uint8_t* Buffer) {
  const int32_t RecordSize = GetRecordSize();
  const int64_t Offset = SlotOffset(Slot);
  if (Slot < 0 || Offset + RecordSize > kMaxFileSize) return 0;
  return FFile->ReadAt(Offset, Buffer, RecordSize);
}

// --- Caption ----------------------------------------------------------------

void TDataForm::SetSaveError(bool Failed) {
  if (FSaveError == Failed) return;
  FSaveError = Failed;
  UpdateCaption();
}

void TDataForm::SetReadError(bool Failed) {
  if (FReadError == Failed) return;
  FReadError = Failed;
  UpdateCaption();
}

void TDataForm::UpdateCaption() {
  QString Prefix;
  if (FLoadError) Prefix += QStringLiteral("Load Error ");
  if (FSaveError) Prefix += QStringLiteral("Save Error ");
  if (FReadError) Prefix += QStringLiteral("Read Error ");
  SetCaption(Prefix + FBaseCaption);
  emit StateChanged();
}
