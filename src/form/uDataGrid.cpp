// TDataForm's list view: the page of records in the grid, the grid's current
// cell following the cursor, the row marks (drawn, and as text for screen
// readers), and TDataGrid, which turns keys, the program's vertical scroll bar
// and title clicks into cursor moves, and two keys into the title clicks' sorts.
#include "form/uDataGrid.h"

#include <QAction>
#include <QPainter>
#include <QStyle>
#include <algorithm>

#include "form/uDataForm.h"
#include "widgets/Cp1252.h"

namespace {

QString CellText(const TFieldValue& Value) {
  if (const auto* Number = std::get_if<int32_t>(&Value)) return QString::number(*Number);
  return FromCp1252(std::get<std::string>(Value));
}

// The page's top position that keeps Current (as far as it lies within
// 0..Last) on a page of Fit rows, moving the page as little as it can.
int32_t TopKeepingOnPage(int32_t Top, int32_t Current, int32_t Fit, int32_t Last) {
  const int32_t Shown = std::clamp(Current, 0, Last);
  if (Shown < Top) Top = Shown;
  if (Shown >= Top + Fit) Top = Shown - Fit + 1;
  return std::max(Top, 0);
}

// The room the sort mark takes at the right of a title, with a gap before
// it: the wedge is 7 pixels wide and stands 2 pixels in from the edge.
constexpr int kSortMarkRoom = 12;

// A sorted column too narrow for its title and the mark grows by what the
// mark needs, so that the two never touch; a wide one stays as it is.
void MakeRoomForSortMark(TDataGrid* Grid, int Col) {
  const int Margin = Grid->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, Grid);
  const int Needed =
      Margin + Grid->fontMetrics().horizontalAdvance(Grid->Cell(Col, 0)) + kSortMarkRoom;
  if (Grid->ColWidth(Col) < Needed) Grid->SetColWidth(Col, Needed);
}

}  // namespace

int32_t GridPageRows(const TDataGrid* Grid) {
  if (!Grid || Grid->DefaultRowHeight() <= 0) return 0;
  return Grid->ClientHeight() / Grid->DefaultRowHeight() - 2;
}

void TDataForm::RefreshGrid() {
  if (const int Col = SortMarkColumn(); Col > 0) MakeRoomForSortMark(FGrid, Col);
  const int32_t Count = FShownRecords->Count();
  const int32_t Rows = GridPageRows(FGrid);

  // The row of a pending record (a new one, or one being edited) keeps what
  // the user typed: its texts are taken out before the page is filled again
  // and put back on the record's row afterwards.
  const bool KeepPending = FInserting || FModified;
  QStringList Pending;
  if (KeepPending) {
    const int OldRow = CurrentRow();
    if (OldRow >= 1 && OldRow < FGrid->RowCount())
      for (int Col = 0; Col < FGrid->ColCount(); ++Col) Pending << FGrid->Cell(Col, OldRow);
  }
  // The new record stands one past the stored records, also when another
  // program has shortened the table since Append: its row is the page's last.
  if (FInserting) FCurrent = std::min(FCurrent, Count);
  // Keys, typing and Post all act on the current record's row, so it is never
  // left off the page: not after a resize, a switch of views, nor a table that
  // another program shortened or replaced (the page's top then comes back
  // inside the table).
  FTopRec = TopKeepingOnPage(FTopRec, FCurrent, std::max(Rows, 1),
                             FInserting ? Count : std::max(Count - 1, 0));

  FBottomRec = std::min(FTopRec + std::max(Rows, 0), Count);
  if (FInserting) FBottomRec = std::min(FBottomRec, FCurrent);
  FBottomRec = std::max(FBottomRec, FTopRec);
  int GridRows = FBottomRec - FTopRec + 1 + (FInserting ? 1 : 0);
  GridRows = std::max(GridRows, 2);
  if (GridRows != FGrid->RowCount()) FGrid->SetRowCount(GridRows);

  FRowsFilled = 0;
  for (int32_t Position = FTopRec; Position < FBottomRec; ++Position) {
    const int Row = FRowsFilled + 1;
    const int32_t Got = ReadSlot(RecordSlot(Position), FScratch.get());
    const bool Whole = Got == GetRecordSize();
    if (!Whole) SetReadError(true);
    for (int32_t i = 0; ValidFieldNo(i); ++i) {
      if (!FieldDesc(i).Visible) continue;
      const QString Text = Whole ? CellText(GetFieldValue(i, FScratch.get())) : QString();
      FGrid->SetCell(FieldColumn(i) - 1, Row, Text);
    }
    ++FRowsFilled;
  }
  // A row below the records (the one row of an emptied table, or of a
  // filter that shows none) stands for no stored record: it must not go on
  // showing the one it last held, which an edit there would save anew.
  for (int Row = FRowsFilled + 1; Row < FGrid->RowCount(); ++Row)
    for (int Col = 1; Col < FGrid->ColCount(); ++Col) FGrid->SetCell(Col, Row, QString());
  if (FInserting && Pending.isEmpty())
    for (int Col = 0; Col < FGrid->ColCount(); ++Col) Pending << QString();
  if (KeepPending && !Pending.isEmpty()) {
    const int Row = CurrentRow();
    if (Row >= 1 && Row < FGrid->RowCount())
      for (int Col = 1; Col < FGrid->ColCount() && Col < Pending.size(); ++Col)
        FGrid->SetCell(Col, Row, Pending[Col]);
  }

  if (FTopRec < 1 && FBottomRec >= Count) {
    FGrid->ShowVertScrollBar(false);
  } else {
    FGrid->ShowVertScrollBar(true);
    FGrid->SetVertScrollInfo(0, Count, 1, FCurrent);
  }
}

void TDataForm::PlaceGridCursor() {
  // An editor left open here would now stand on another record's cell, where
  // the next keys would add to that record's text instead of replacing it.
  FGrid->HideEditor();
  const int32_t Offset = FCurrent - FTopRec;
  if (Offset < 0) return;
  if (Offset + 1 < FGrid->RowCount()) FGrid->SetRow(Offset + 1);
  FGrid->SetCol(1);
  FGrid->Repaint();
}

void TDataForm::GridSelectCell(TStringGrid*, int, int ARow, bool& CanSelect) {
  // Stops the nested call that GoToRecord below makes through PlaceGridCursor's
  // cell move: that move must not start a second GoToRecord inside the first.
  if (FSelecting) return;
  FSelecting = true;
  const int32_t Target = FTopRec + ARow - 1;
  if (ARow >= 0 && Target < FShownRecords->Count()) {
    GoToRecord(Target);
    // The move was abandoned (a failed save or read): the grid stays on the
    // row whose cells hold the pending record.
    if (FCurrent != std::max(Target, 0) && (FModified || ReadFailed())) CanSelect = false;
  }
  FSelecting = false;
}

void TDataForm::GridSetEditText(TStringGrid*, int ACol, int ARow, const QString&) {
  // A row that shows no record (the empty row of a grid too low for a page)
  // takes no edits: saving it would blank the fields of a record nobody sees.
  // The new record's row does stand for one, and so does the cursor's row
  // where the read found no record (an empty table's first row): that one is
  // saved as a new record, also when another copy has filled the table since.
  // Only the cursor's row is read back by Post: text typed into any other row
  // would be saved as nothing, so it is not taken either.
  const bool CursorRow = ARow == CurrentRow();
  const bool ShowsRecord = CursorRow && ((ARow >= 1 && ARow <= FRowsFilled) || FInserting ||
                                         !FEngine->HoldsFileRecord());
  if (!ShowsRecord) {
    FGrid->SetCell(ACol, ARow, QString());
    return;
  }
  MarkModified();
}

// Undoing the editor's changes undoes the edit as a whole when the row again
// shows the record as it is stored (empty for a new one).
void TDataForm::GridCancelEdit(TStringGrid*, int, int ARow) {
  if (FModified && RowShowsStoredRecord(ARow)) FModified = false;
}

bool TDataForm::RowShowsStoredRecord(int ARow) {
  if (ARow != CurrentRow() || ReadFailed()) return false;
  for (int32_t i = 0; ValidFieldNo(i); ++i) {
    if (!FieldDesc(i).Visible) continue;
    const QString Stored = FInserting ? QString() : CellText(GetFieldValue(i, FRecord.get()));
    if (FGrid->Cell(FieldColumn(i) - 1, ARow) != Stored) return false;
  }
  return true;
}

TDataForm::TRowMark TDataForm::RowMark(int ARow) const {
  if (!FInserting && ARow == CurrentRow()) return TRowMark::Current;
  if (FInserting && ARow == FGrid->RowCount() - 1) return TRowMark::New;
  return TRowMark::None;
}

// What a screen reader says for the indicator column's cells: the marks
// that DrawGridCell draws there.
QString TDataForm::GridAccessibleText(int ACol, int ARow) {
  if (ACol != 0) return {};
  switch (RowMark(ARow)) {
    case TRowMark::Current:
      return QStringLiteral("current record");
    case TRowMark::New:
      return QStringLiteral("new record");
    default:
      return {};
  }
}

int TDataForm::SortMarkColumn() {
  if (!ValidFieldNo(FSortField) || !FieldDesc(FSortField).Visible) return -1;
  return FieldColumn(FSortField) - 1;
}

void TDataForm::DrawGridCell(TStringGrid*, QPainter& Canvas, int ACol, int ARow,
                             const QRect& Rect) {
  // The sorted column's title: a small ascending wedge in its top right
  // corner, above the end of the title, whose text stays whole.
  if (ARow == 0 && ACol > 0 && ACol == SortMarkColumn()) {
    const int R = Rect.left() + Rect.width() - 2;
    const int T = Rect.top() + 1;
    const QPoint Wedge[3] = {{R - 6, T + 3}, {R, T + 3}, {R - 3, T}};
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    Canvas.setPen(Qt::black);
    Canvas.setBrush(Qt::black);
    Canvas.drawPolygon(Wedge, 3);
    return;
  }
  if (ACol != 0) return;
  const int L = Rect.left();
  const int T = Rect.top();
  const int R = Rect.left() + Rect.width();
  const int B = Rect.top() + Rect.height();
  const int M = (T + B) / 2;
  if (RowMark(ARow) == TRowMark::Current) {
    Canvas.setBrush(Qt::black);
    const QPoint Wedge[3] = {{L + 1, T}, {R - 1, M}, {L + 1, B}};
    Canvas.drawPolyline(Wedge, 3);
  }
  if (RowMark(ARow) == TRowMark::New) {
    Canvas.setPen(Qt::black);
    Canvas.drawLine(L + 2, T, R - 2, B);
    Canvas.drawLine(L + 2, B, R - 2, T);
    Canvas.drawLine(L + 2, M, R - 2, M);
  }
}

// --- TDataGrid ----------------------------------------------------------------

TDataGrid::TDataGrid(QWidget* Parent) : TStringGrid(Parent) {
  // Only while the grid or its cell editor has the focus: these keys mean
  // nothing in form view. The main window's menu shows the same commands.
  const auto AddCommand = [this](const QString& Text, const QKeySequence& Key, auto Action) {
    auto* Command = new QAction(Text, this);
    Command->setShortcut(Key);
    Command->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(Command);
    connect(Command, &QAction::triggered, this, Action);
    return Command;
  };
  // Unlike a title click, the key keeps the current column, so that the next
  // column's sort is one move and one key away.
  FSortByColumn = AddCommand(tr("&Sort by Column"), kSortByColumnKey, [this] {
    const int Column = Col();
    if (!FForm || ColumnField(Column) < 0) return;
    FForm->SetSortField(ColumnField(Column));
    SetCol(Column);
  });
  FFileOrder = AddCommand(tr("File &Order"), kFileOrderKey, [this] {
    if (FForm) FForm->SetSortField(-1);
  });
}

void TDataGrid::EnableSortCommands(bool Enabled) {
  FSortByColumn->setEnabled(Enabled);
  // Back to file order is nothing to do while the form is in file order.
  FFileOrder->setEnabled(Enabled && FForm && FForm->SortField() >= 0);
}

int32_t TDataGrid::ColumnField(int Column) const {
  for (int32_t i = 0; i < FForm->GetFieldCount() && FForm->ValidFieldNo(i); ++i)
    if (FForm->FieldDesc(i).Visible && FForm->FieldColumn(i) - 1 == Column) return i;
  return -1;
}

bool TDataGrid::ChildKey(int Key, Qt::KeyboardModifiers Modifiers) {
  if (!FForm) return false;
  TDataForm& Form = *FForm;
  // Paging moves by a whole page, and by one record on a grid too low for one.
  const int32_t Page = std::max(GridPageRows(this), 1);
  const int Column = Col();
  switch (Key) {
    case Qt::Key_Backtab:
    case Qt::Key_Tab:
      if (Key == Qt::Key_Backtab || (Modifiers & Qt::ShiftModifier)) {
        if (Column != 1) return false;
        Form.Prior();
        SetCol(ColCount() - 1);
        return true;
      }
      if (Column != ColCount() - 1) return false;
      Form.Next();
      return true;
    case Qt::Key_PageUp:
      Form.GoToRecord(Form.FCurrent - Page);
      SetCol(Column);
      return true;
    case Qt::Key_PageDown:
      Form.GoToRecord(Form.FCurrent + Page);
      SetCol(Column);
      return true;
    case Qt::Key_Up:
      if (Row() != 1) return false;
      Form.Prior();
      SetCol(Column);
      return true;
    case Qt::Key_Down:
      if (Row() != RowCount() - 1) return false;
      Form.Next();
      SetCol(Column);
      return true;
    // Outside a cell editor, Esc gives up the current record's unsaved
    // changes; inside one, the editor takes back its own text alone.
    case Qt::Key_Escape:
      if (Editing() || Modifiers != Qt::NoModifier) return false;
      Form.RevertRecord();
      return true;
    // The first and the last record of the table, also from a cell editor,
    // where Home and End already move the text cursor.
    case Qt::Key_Home:
    case Qt::Key_End:
      if (!(Modifiers & Qt::ControlModifier)) return false;
      if (Key == Qt::Key_Home)
        Form.First();
      else
        Form.Last();
      SetCol(Column);
      return true;
    default:
      return false;
  }
}

void TDataGrid::VScroll(int Code, int Pos) {
  if (!FForm) return;
  TDataForm& Form = *FForm;
  const int32_t Page = std::max(GridPageRows(this), 1);
  switch (Code) {
    case SB_LINEUP:
      Form.Prior();
      break;
    case SB_LINEDOWN:
      Form.Next();
      break;
    case SB_PAGEUP:
      Form.GoToRecord(Form.FCurrent - Page);
      break;
    case SB_PAGEDOWN:
      Form.GoToRecord(Form.FCurrent + Page);
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      Form.GoToRecord(Pos);  // the full position: every record of a large table is reachable
      break;
    case SB_TOP:
      Form.First();
      break;
    case SB_BOTTOM:
      Form.Last();
      break;
    default:
      break;
  }
  // The bar shows the cursor, also when the command moved nothing.
  if (VertScrollBarVisible()) SetVertScrollInfo(0, Form.ShownRecords().Count(), 1, Form.FCurrent);
}

void TDataGrid::LButtonUp(QPoint Pos) {
  if (!FForm) return;
  const QPoint Cell = MouseCoord(Pos);
  if (Cell.y() != 0 || Cell.x() < 0) return;
  if (Cell.x() == 0) {
    FForm->SetSortField(-1);
    return;
  }
  if (const int32_t Field = ColumnField(Cell.x()); Field >= 0) FForm->SetSortField(Field);
}
