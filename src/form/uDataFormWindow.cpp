// TDataForm: the window side. The view commands of the window menu and of
// SetView arrive as posted messages; the first record is read only when the
// posted open message arrives; the form is in list view exactly when its grid
// is visible.
#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFontInfo>
#include <QKeyEvent>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <utility>

#include "form/uDataForm.h"
#include "form/uIndexWork.h"
#include "form/uTableWords.h"
#include "widgets/Cp1252.h"

namespace {

// Calls Resized after each new size or show of the widget it watches.
class TResizeWatcher final : public QObject {
 public:
  TResizeWatcher(QObject* Parent, std::function<void()> Resized)
      : QObject(Parent), FResized(std::move(Resized)) {}

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::Resize || Event->type() == QEvent::Show) FResized();
    return QObject::eventFilter(Watched, Event);
  }

 private:
  std::function<void()> FResized;
};

}  // namespace

void TDataForm::CreateGrid() {
  FGrid = new TDataGrid(this);
  FGrid->FForm = this;
  FGrid->hide();
  int Columns = 1;
  for (const TFieldDesc& Desc : Fields())
    if (Desc.Visible) ++Columns;
  FGrid->SetColCount(Columns);
  FGrid->SetColWidth(0, 10);  // the row indicator
  FGrid->SetDefaultRowHeight(std::abs(QFontInfo(font()).pixelSize()) + 5);
  // The size of a freshly made grid, which the page size follows until the
  // list view is first shown.
  FGrid->resize(320, 120);
  // The page is filled again at each size the shown grid takes, also one that
  // reaches the grid after the form's own resize (a window maximised, where
  // the grid's resize waits until it is shown again).
  FGrid->installEventFilter(new TResizeWatcher(FGrid, [this] {
    TMessage Resized{WM_SIZE, 0, 0, 0};
    WndProc(Resized);
  }));
  FGrid->OnDrawCell = [this](QPainter& Canvas, int ACol, int ARow, const QRect& Rect) {
    DrawGridCell(FGrid, Canvas, ACol, ARow, Rect);
  };
  FGrid->OnSelectCell = [this](int ACol, int ARow, bool& CanSelect) {
    GridSelectCell(FGrid, ACol, ARow, CanSelect);
  };
  FGrid->OnSetEditText = [this](int ACol, int ARow, const QString& Value) {
    GridSetEditText(FGrid, ACol, ARow, Value);
  };
  FGrid->OnCancelEdit = [this](int ACol, int ARow) { GridCancelEdit(FGrid, ACol, ARow); };
  FGrid->OnAccessibleText = [this](int ACol, int ARow) { return GridAccessibleText(ACol, ARow); };
  FGrid->SetAccessibleNames(QStringLiteral("Records"), QStringLiteral("Record position"));
  FGrid->SetTextRule(TableTextRule());
  if (QAction* Item = MenuCommand(cmViewAsList)) Item->setShortcut(kViewAsListKey);
  if (QAction* Item = MenuCommand(cmViewAsForm)) Item->setShortcut(kViewAsFormKey);
  // A cell editor takes no more characters than its field holds, so that a
  // longer paste is cut where the user sees it rather than at the save.
  // A number cell takes a whole number only, refused as it is typed rather
  // than dropped at the save.
  for (int32_t i = 0; ValidFieldNo(i); ++i) {
    const TFieldDesc& Desc = FieldDesc(i);
    if (Desc.Visible && Desc.Kind == fkString)
      FGrid->SetColMaxLength(FieldColumn(i) - 1, Desc.Size);
    if (Desc.Visible && (Desc.Kind == fkInteger || Desc.Kind == fkCounter))
      FGrid->SetColTextRule(FieldColumn(i) - 1, NumberTextRule());
  }
  // A new record's counter cells take nothing: the record takes Counter when
  // it is saved, whatever they would hold. So does the row where the read
  // found no record (an empty table's), which is saved as a new record.
  FGrid->OnEditRefusal = [this](int ACol, int ARow) {
    const int32_t Field = FGrid->ColumnField(ACol);
    const bool New = FInserting || !FEngine->HoldsFileRecord();
    if (!New || ARow != CurrentRow() || Field < 0 || FieldDesc(Field).Kind != fkCounter)
      return QString();
    return QStringLiteral("A new record takes its %1 when it is saved.")
        .arg(FromCp1252(FieldDesc(Field).Name));
  };
}

int TDataForm::FirstTypedColumn() {
  for (int32_t i = 0; i < GetFieldCount() && ValidFieldNo(i); ++i)
    if (FieldDesc(i).Visible && FieldDesc(i).Kind != fkCounter) return FieldColumn(i) - 1;
  return 1;
}

void TDataForm::WndProc(TMessage& Message) {
  TForm::WndProc(Message);
  // The index is being built on other threads while this one only repaints
  // the windows: a resize or a posted command would read the index, so it
  // waits until the index is whole and is then posted again.
  if (FIndexWork->Hold(Message)) return;
  switch (Message.Msg) {
    case WM_SIZE:
      if (ListViewShown()) RefreshGrid();
      break;
    case WM_SYSCOMMAND:
      // Without a table there is no grid: the form stays in form view.
      if (!FGrid) break;
      if (Message.WParam == cmViewAsList) ShowListView();
      if (Message.WParam == cmViewAsForm) ShowFormView();
      break;
    case UM_OPEN:
      HandleOpen();
      break;
    default:
      break;
  }
}

void TDataForm::HandleOpen() {
  GoToRecord(0);
  for (int32_t i = 0; i < GetFieldCount() && ValidFieldNo(i); ++i)
    if (FieldDesc(i).Visible) FGrid->SetCell(FieldColumn(i) - 1, 0, FromCp1252(GetFieldName(i)));
  UpdateViewMenu();
}

void TDataForm::SetView(TViewMode Mode) {
  if (Mode == vmForm) PostMessage(WM_SYSCOMMAND, cmViewAsForm);
  if (Mode == vmList) PostMessage(WM_SYSCOMMAND, cmViewAsList);
}

void TDataForm::UpdateViewMenu() {
  const bool List = ListViewShown();
  EnableMenuCommand(cmViewAsList, !List);
  EnableMenuCommand(cmViewAsForm, List);
  // The sorts by the current cell's column act on the grid alone.
  if (FGrid) FGrid->EnableSortCommands(List);
}

void TDataForm::HideControls() {
  for (QObject* Child : children())
    if (auto* Control = qobject_cast<QWidget*>(Child); Control && !Control->isWindow())
      Control->hide();
}

void TDataForm::ShowControls() {
  for (QObject* Child : children())
    if (auto* Control = qobject_cast<QWidget*>(Child); Control && !Control->isWindow())
      Control->show();
}

void TDataForm::ShowListView() {
  // An edit made in form view is saved from the form's controls before they
  // go; when that save fails the form stays as it is.
  if (FModified && !Post()) return;
  HideControls();
  SetAlignClient(FGrid);
  int Total = 0;
  for (int Col = 0; Col < FGrid->ColCount(); ++Col) Total += FGrid->ColWidth(Col);
  // A maximised form keeps filling the frame, and the width it had before
  // stays the one that form view returns to.
  if (!SizeFollowsState()) {
    FFormWidth = Width();
    if (ClientWidth() < Total) SetClientWidth(Total + 20);
  }
  FGrid->ResetHorzScroll();
  FGrid->show();
  FGrid->raise();
  UpdateViewMenu();
  RefreshGrid();
  // The grid's current cell may still stand where an earlier list view left
  // it; keys act on its row, so it goes to the current record's.
  PlaceGridCursor();
  FocusView();
  emit StateChanged();
}

void TDataForm::ShowFormView() {
  // An edit made in the grid is saved from the grid's cells while they still
  // show it, and the form's controls then show the saved record.
  if (ListViewShown() && FModified) {
    if (!Post()) return;
    RecordToForm();
    FModified = false;
  }
  ShowControls();
  // Taken before the grid goes, so that Qt does not pass the grid's focus on
  // as if by Tab, which would select the whole text of an edit box.
  FocusFirstControl();
  FGrid->hide();
  // Before the first list view there is no width to return to; a maximised
  // form stays maximised, rather than a narrow strip that still counts as
  // maximised.
  if (FFormWidth > 0 && !SizeFollowsState()) SetWidth(FFormWidth);
  UpdateViewMenu();
  emit StateChanged();
}

void TDataForm::FocusView() {
  if (ListViewShown())
    FGrid->setFocus(Qt::OtherFocusReason);
  else
    FocusFirstControl();
}

void TDataForm::FocusFirstControl() {
  if (QWidget* Control = TabStop(false)) Control->setFocus(Qt::OtherFocusReason);
}

void TDataForm::DiscardEdit() {
  FModified = false;
}

// Esc gives up the current record's unsaved changes. In list view the grid
// sees it first: there, an open cell editor takes it back alone.
void TDataForm::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier && !ListViewShown()) {
    RevertRecord();
    Event->accept();
    return;
  }
  TForm::keyPressEvent(Event);
}
