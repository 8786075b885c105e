// TDataForm: construction and destruction, the base answers to the virtual
// questions and the field codec, which the engine holds.
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "form/uDataForm.h"
#include "form/uIndexWork.h"
#include "form/uStrUtils.h"
#include "os/ExePath.h"
#include "widgets/TBusyWait.h"

TDataForm::TDataForm(QWidget* Owner)
    : TForm(Owner), FEngine(std::make_unique<TTableEngine>(TEngineOptions{})) {
  FBof = true;
  FEof = true;
  FSelecting = false;
  FSortField = -1;
  FShownRecords = std::make_unique<TShownRecords>(*this);
  FIndexWork = std::make_unique<TIndexWork>(*this);
}

TDataForm::~TDataForm() {
  // The grid goes first, while the form it reports to is still whole.
  delete FGrid;
  FGrid = nullptr;
  FEngine.reset();
}

void TDataForm::Open(const TEngineOptions& Options) {
  // A save that waits for another program's lock keeps the windows painted
  // under a busy cursor, unless the caller chose how the wait is spent.
  TEngineOptions WithWindow = Options;
  if (!WithWindow.AwaitLock) WithWindow.AwaitLock = WaitShowingBusy;
  // A delete or its undo writes the table anew; when the new file cannot keep
  // another user's ownership, the user hears so before anything is replaced.
  if (!WithWindow.AskOwnerChange)
    WithWindow.AskOwnerChange = [this] {
      QMessageBox Box(QMessageBox::Warning, Caption(),
                      QStringLiteral("This table belongs to another user or group. Deleting or "
                                     "putting back a record writes it anew, and the new table "
                                     "will belong to you, with the same permissions. Go on?"),
                      QMessageBox::Yes | QMessageBox::No, this);
      Box.setObjectName(QStringLiteral("OwnerChange"));
      Box.setDefaultButton(QMessageBox::No);
      return Box.exec() == QMessageBox::Yes;
    };
  FEngine = std::make_unique<TTableEngine>(WithWindow);
  // Long work on the index shows in the window.
  FEngine->Index().SetWorkProgress(FIndexWork.get(), kLongWorkRecords);
  FBaseCaption = Caption();

  RemoveCloseCommand();
  AppendMenuSeparator();
  AppendMenuCommand(cmViewAsList, QStringLiteral("View As List"));
  AppendMenuCommand(cmViewAsForm, QStringLiteral("View As Form"));

  if (!OpenTable()) {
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
  // A save journal entry that does not fit the table was left unapplied: the
  // records read, but no save goes through until someone sees to it. Said
  // once the window around the form listens.
  if (FEngine->HoldsUnfitSave())
    QTimer::singleShot(0, this, [this] {
      emit Refused(QStringLiteral("The table %1 holds an unfinished save that does not fit it "
                                  "and could not be applied. Its records are shown as they "
                                  "are, but nothing can be saved to it.")
                       .arg(QString::fromStdString(FEngine->Path())));
    });
  // The sort index is built when an order is first chosen: file order needs
  // none, so opening costs the same for a table of any size.
}

// Opens the table through the engine, which asks the concrete form for the
// record's shape once the file is known to be a table. False when the file
// cannot be opened, is no table or the shape cannot be served safely; the
// file is then left as found.
bool TDataForm::OpenTable() {
  // A file name that is a whole path names a table elsewhere, as it stands.
  const std::string Name = GetFileName();
  const std::string Path = Name.starts_with('/') ? Name : PathPart(ExePath()) + Name;
  const TTableError Error = FEngine->Open(Path, [this] {
    FFileOpen = true;
    const int32_t Count = std::max(GetFieldCount(), 0);
    std::vector<TFieldDesc> Fields(static_cast<size_t>(Count));
    for (int32_t i = 0; i < Count; ++i) {
      Fields[static_cast<size_t>(i)].Visible = true;
      GetFieldDesc(i, Fields[static_cast<size_t>(i)]);
    }
    return TFieldCodec(std::move(Fields), GetRecordSize());
  });
  FFileOpen = Error == TTableError::None;
  if (!FFileOpen) {
    // Nothing was written; the status bar says why the form stays empty.
    const QString Name = QString::fromStdString(Path);
    FLoadErrorReason = Error == TTableError::NotATable && !FEngine->NotATableReason().empty()
                           ? QStringLiteral("%1 is no table: %2.")
                                 .arg(Name, QString::fromStdString(FEngine->NotATableReason()))
                           : QStringLiteral("%1 could not be opened: %2.")
                                 .arg(Name, QString::fromUtf8(TableErrorReason(Error)));
    return false;
  }
  // Zeroed: nothing unread is ever shown, written or compared.
  const auto RecordSize = static_cast<size_t>(FEngine->RecordSize());
  FRecord = std::make_unique<uint8_t[]>(RecordSize);
  FScratch = std::make_unique<uint8_t[]>(RecordSize);
  return true;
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
  return FieldDesc(FieldNo).Name;
}

int32_t TDataForm::GetRecordCount() {
  bool Failed = false;
  const int32_t Count = FEngine->RecordCount(Failed);
  if (Failed) SetReadError(true);
  // Records another copy appended lie past the one the cursor stands on:
  // the end-of-table flag follows the count (a filter's records do not grow).
  else if (FEof && !FInserting && !FShownRecords->Filtered() && FCurrent < Count - 1)
    FEof = false;
  return Count;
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

TFieldValue TDataForm::GetFieldValue(int32_t FieldNo, const uint8_t* Buffer) {
  return FEngine->Codec().Get(FieldNo, Buffer);
}

void TDataForm::SetFieldValue(int32_t FieldNo, const void* Data, int32_t Length) {
  FEngine->Codec().Set(FieldNo, FRecord.get(), Data, Length);
}

int32_t TDataForm::FieldColumn(int32_t FieldNo) {
  int32_t Column = 1;
  for (int32_t j = 0; j < GetFieldCount() && ValidFieldNo(j); ++j) {
    if (FieldDesc(j).Visible) ++Column;
    if (j == FieldNo) return Column;
  }
  return 0;
}

// --- Caption ----------------------------------------------------------------

void TDataForm::SetSaveError(bool Failed, const QString& Reason) {
  FSaveErrorReason = Failed ? Reason : QString();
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
