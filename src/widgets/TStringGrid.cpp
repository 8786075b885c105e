// The grid is a QTableView over a small model of the data cells. The view's
// horizontal header plays the title row (row 0) and its vertical header the
// indicator column (column 0), so both stay in place while the data cells
// scroll sideways. The grid keeps its own copy of the current cell (Col and
// Row in TImpl) and treats the view's current index as a mirror of
// it: every attempt to move the view's current index, whatever its origin,
// lands in TSelModel::setCurrentIndex, which asks OnSelectCell first. The
// Qt subclasses are in TStringGridParts; this file holds the decisions.
#include "widgets/TStringGrid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

#include "widgets/TStringGridParts.h"
#include "widgets/TTextRule.h"

namespace {

constexpr int MinCount = 2;

bool IsTypingKey(const QKeyEvent* Key) {
  if (Key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const QString Text = Key->text();
  if (Text.isEmpty()) return false;
  return std::all_of(Text.begin(), Text.end(), [](QChar C) { return C.isPrint(); });
}

}  // namespace

bool TStringGrid::TImpl::ChildKey(const QKeyEvent* Key) {
  return Grid->ChildKey(Key->key(), Key->modifiers());
}

void TStringGrid::TImpl::ReportRelease(QWidget* From, QPoint Pos) {
  Grid->LButtonUp(From->mapTo(Grid, Pos));
}

TStringGrid::TImpl::TImpl(TStringGrid* Owner) : Grid(Owner) {
  Cells.assign(RowCount, std::vector<QString>(ColCount));

  Model = new TModel(*this);
  Delegate = new TDelegate(*this);
  View = new TView(*this, Grid);
  HHeader = new THeader(Qt::Horizontal, *this, View);
  VHeader = new THeader(Qt::Vertical, *this, View);
  View->setHorizontalHeader(HHeader);
  View->setVerticalHeader(VHeader);
  View->setModel(Model);
  QItemSelectionModel* Initial = View->selectionModel();
  SelModel = new TSelModel(Model, *this);
  View->setSelectionModel(SelModel);
  delete Initial;
  View->setItemDelegate(Delegate);

  View->setFrameShape(QFrame::NoFrame);
  View->setSelectionMode(QAbstractItemView::NoSelection);
  View->setSelectionBehavior(QAbstractItemView::SelectItems);
  View->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  View->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  View->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  View->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  View->setWordWrap(false);
  // A text wider than its column ends in an ellipsis; the cell keeps it whole.
  View->setTextElideMode(Qt::ElideRight);
  View->setShowGrid(true);
  View->setTabKeyNavigation(true);

  for (THeader* Header : {HHeader, VHeader}) {
    Header->setSectionsClickable(false);
    Header->setSectionsMovable(false);
    Header->setHighlightSections(false);
    Header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Header->setMinimumSectionSize(0);
  }
  HHeader->setSectionResizeMode(QHeaderView::Interactive);
  HHeader->setStretchLastSection(false);
  HHeader->setDefaultSectionSize(kDefaultColWidth);
  VHeader->setSectionResizeMode(QHeaderView::Fixed);
  ApplySizes();

  Corner = View->findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
  if (Corner) Corner->installEventFilter(this);
  View->installEventFilter(this);

  VBar = new QScrollBar(Qt::Vertical, Grid);
  VBar->setFocusPolicy(Qt::NoFocus);
  VBar->setRange(0, 0);
  VBar->installEventFilter(this);
  connect(VBar, &QAbstractSlider::actionTriggered, this, [this](int Action) { BarAction(Action); });
  connect(VBar, &QAbstractSlider::sliderReleased, this,
          [this] { Grid->VScroll(SB_THUMBPOSITION, VBar->sliderPosition()); });

  auto* Layout = new QHBoxLayout(Grid);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  Layout->addWidget(View, 1);
  Layout->addWidget(VBar);

  Grid->setFocusProxy(View);
  Sync();
}

void TStringGrid::TImpl::ShutDown() {
  // The view and the bar go first, while everything they call back into still
  // exists; editors die with the view and have nothing left to commit.
  delete View;
  View = nullptr;
  delete VBar;
  VBar = nullptr;
}

void TStringGrid::TImpl::MoveTo(int NewCol, int NewRow) {
  if (NewCol < 1 || NewCol >= ColCount || NewRow < 1 || NewRow >= RowCount) return;
  if (NewCol == Col && NewRow == Row) return;
  bool CanSelect = true;
  if (Grid->OnSelectCell) Grid->OnSelectCell(NewCol, NewRow, CanSelect);
  if (!CanSelect) return;
  // The handler may have shrunk the grid under the target.
  if (NewCol >= ColCount || NewRow >= RowCount) return;
  Col = NewCol;
  Row = NewRow;
  Sync();
}

void TStringGrid::TImpl::Sync() {
  if (!View) return;
  ++SyncDepth;
  SelModel->setCurrentIndex(Model->index(Row - 1, Col - 1), QItemSelectionModel::NoUpdate);
  --SyncDepth;
}

// Tab runs along the row and on to the start of the next one; it stops at the
// last cell of the grid rather than wrapping to the top.
void TStringGrid::TImpl::TabMove(bool Backwards) {
  if (!Backwards) {
    if (Col < ColCount - 1)
      MoveTo(Col + 1, Row);
    else if (Row < RowCount - 1)
      MoveTo(1, Row + 1);
  } else {
    if (Col > 1)
      MoveTo(Col - 1, Row);
    else if (Row > 1)
      MoveTo(ColCount - 1, Row - 1);
  }
}

void TStringGrid::TImpl::ApplySizes() {
  if (!View) return;
  VHeader->setMinimumSectionSize(0);
  HHeader->setMinimumSectionSize(0);
  VHeader->setDefaultSectionSize(RowHeight);
  VHeader->setFixedWidth(Col0Width);
  HHeader->setFixedHeight(RowHeight);
}

void TStringGrid::TImpl::EditorEdited(const QPersistentModelIndex& Index, const QString& Text) {
  if (!Index.isValid()) return;
  const int C = Index.column() + 1;
  const int R = Index.row() + 1;
  Cells[R][C] = Text;
  if (Grid->OnSetEditText) Grid->OnSetEditText(C, R, Text);
}

void TStringGrid::TImpl::Draw(QPainter& Painter, int C, int R, const QRect& Rect) const {
  if (!Grid->OnDrawCell) return;
  Painter.save();
  // The style leaves the header's painter clipped to the label, which for the
  // narrow indicator column is empty; owner drawing gets the whole cell.
  Painter.setClipRect(Rect, Qt::ReplaceClip);
  Grid->OnDrawCell(Painter, C, R, Rect);
  Painter.restore();
}

void TStringGrid::TImpl::BarAction(int Action) {
  int Code;
  switch (Action) {
    case QAbstractSlider::SliderSingleStepAdd:
      Code = SB_LINEDOWN;
      break;
    case QAbstractSlider::SliderSingleStepSub:
      Code = SB_LINEUP;
      break;
    case QAbstractSlider::SliderPageStepAdd:
      Code = SB_PAGEDOWN;
      break;
    case QAbstractSlider::SliderPageStepSub:
      Code = SB_PAGEUP;
      break;
    case QAbstractSlider::SliderToMinimum:
      Code = SB_TOP;
      break;
    case QAbstractSlider::SliderToMaximum:
      Code = SB_BOTTOM;
      break;
    case QAbstractSlider::SliderMove:
      Code = VBar->isSliderDown() ? SB_THUMBTRACK : SB_THUMBPOSITION;
      break;
    default:
      return;
  }
  // Qt reports the action before it applies the new value. Applying it here
  // lets VScroll see the bar in its new state, and a position the program
  // sets from VScroll is then the one Qt applies when this returns.
  const int Pos = VBar->sliderPosition();
  VBar->setValue(Pos);
  Grid->VScroll(Code, Pos);
}

bool TStringGrid::TImpl::Wheel(QWheelEvent* Event) {
  const QPoint Delta = Event->angleDelta();
  if (Delta.y() == 0 || std::abs(Delta.x()) > std::abs(Delta.y())) return false;
  Event->accept();
  if (VBar->isHidden() || !VBar->isEnabled()) return true;
  WheelRest += Delta.y();
  const int Lines = std::max(1, QApplication::wheelScrollLines());
  for (; WheelRest >= 120; WheelRest -= 120)
    for (int I = 0; I < Lines; ++I) VBar->triggerAction(QAbstractSlider::SliderSingleStepSub);
  for (; WheelRest <= -120; WheelRest += 120)
    for (int I = 0; I < Lines; ++I) VBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  return true;
}

// The grid's own key handling, after ChildKey has declined the key.
bool TStringGrid::TImpl::ViewKey(QKeyEvent* Key) {
  if (TabKey(Key)) return true;
  if (!Editor && IsTypingKey(Key)) return EditTyped(Key, Key->text());
  return false;
}

// Tab and Shift+Tab move along the cells whether or not an editor is open; an
// open editor is closed first, keeping what was typed.
bool TStringGrid::TImpl::TabKey(const QKeyEvent* Key) {
  const bool Plain = !(Key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  if (!Plain || (Key->key() != Qt::Key_Tab && Key->key() != Qt::Key_Backtab)) return false;
  if (Editor) emit Delegate->closeEditor(Editor, QAbstractItemDelegate::NoHint);
  TabMove(Key->key() == Qt::Key_Backtab || (Key->modifiers() & Qt::ShiftModifier));
  return true;
}

// Escape in an editor undoes what it changed: the cell gets back the text it
// had when the editor opened, and the program hears of it after the close.
bool TStringGrid::TImpl::CancelKey(const QKeyEvent* Key) {
  if (Key->key() != Qt::Key_Escape || Key->modifiers() != Qt::NoModifier || !Editor) return false;
  Cancel();
  return true;
}

void TStringGrid::TImpl::Cancel() {
  const int C = Col;
  const int R = Row;
  const QString Text = EditStartText;
  emit Delegate->closeEditor(Editor, QAbstractItemDelegate::RevertModelCache);
  if (Cells[R][C] != Text) {
    Cells[R][C] = Text;
    const QModelIndex Index = Model->index(R - 1, C - 1);
    emit Model->dataChanged(Index, Index);
  }
  if (Grid->OnCancelEdit) Grid->OnCancelEdit(C, R);
}

// Qt's own menu for this bar would set "Scroll here" without any command for
// the program to follow; this one offers the same commands, each through the
// path its arrow, trough or thumb takes.
void TStringGrid::TImpl::BarMenu(QPoint Pos) {
  const auto Text = [](const char* Source) {
    return QCoreApplication::translate("QScrollBar", Source);
  };
  auto* Menu = new QMenu(VBar);
  Menu->setAttribute(Qt::WA_DeleteOnClose);
  QAction* Here = Menu->addAction(Text("Scroll here"));
  Menu->addSeparator();
  const std::pair<const char*, QAbstractSlider::SliderAction> Commands[] = {
      {"Top", QAbstractSlider::SliderToMinimum},
      {"Bottom", QAbstractSlider::SliderToMaximum},
      {"Page up", QAbstractSlider::SliderPageStepSub},
      {"Page down", QAbstractSlider::SliderPageStepAdd},
      {"Scroll up", QAbstractSlider::SliderSingleStepSub},
      {"Scroll down", QAbstractSlider::SliderSingleStepAdd},
  };
  for (size_t i = 0; i < std::size(Commands); ++i) {
    if (i == 2 || i == 4) Menu->addSeparator();
    const QAbstractSlider::SliderAction Action = Commands[i].second;
    connect(Menu->addAction(Text(Commands[i].first)), &QAction::triggered, this, [this, Action] {
      if (VBar) VBar->triggerAction(Action);
    });
  }
  connect(Here, &QAction::triggered, this, [this, Pos] {
    if (!VBar) return;
    QStyleOptionSlider Opt;
    Opt.initFrom(VBar);
    Opt.subControls = QStyle::SC_All;
    Opt.orientation = Qt::Vertical;
    Opt.minimum = VBar->minimum();
    Opt.maximum = VBar->maximum();
    Opt.sliderPosition = VBar->sliderPosition();
    Opt.sliderValue = VBar->value();
    Opt.singleStep = VBar->singleStep();
    Opt.pageStep = VBar->pageStep();
    QStyle* Style = VBar->style();
    const QRect Groove =
        Style->subControlRect(QStyle::CC_ScrollBar, &Opt, QStyle::SC_ScrollBarGroove, VBar);
    const QRect Thumb =
        Style->subControlRect(QStyle::CC_ScrollBar, &Opt, QStyle::SC_ScrollBarSlider, VBar);
    const int Span = std::max(Groove.height() - Thumb.height(), 0);
    // A tracking slider reports the new position as a move, as the thumb does.
    VBar->setSliderPosition(QStyle::sliderValueFromPosition(VBar->minimum(), VBar->maximum(),
                                                            Pos.y() - Groove.top(), Span));
  });
  Menu->popup(VBar->mapToGlobal(Pos));
}

// Typing into a cell, by key or by input method, starts an editor whose text
// the typed text replaces; text the owner's rule refuses starts nothing.
bool TStringGrid::TImpl::EditTyped(QEvent* Input, const QString& Text) {
  if (!MayEdit()) return true;
  if (const TTextRule& Rule = RuleOf(Col); !Rule.Accepts(Text)) {
    const QModelIndex Cell = Model->index(Row - 1, Col - 1);
    SignRefusedText(View->viewport(), Text, Rule, View->visualRect(Cell));
    return true;
  }
  View->edit(Model->index(Row - 1, Col - 1));
  if (!Editor) return false;
  Editor->selectAll();
  Forwarding = true;
  QCoreApplication::sendEvent(Editor, Input);
  Forwarding = false;
  return true;
}

const TTextRule& TStringGrid::TImpl::RuleOf(int C) const {
  const auto Rule = ColRules.find(C);
  return Rule != ColRules.end() ? Rule->second : TextRule;
}

bool TStringGrid::TImpl::MayEdit() {
  const QString Why = Grid->OnEditRefusal ? Grid->OnEditRefusal(Col, Row) : QString();
  if (Why.isEmpty()) return true;
  SignRefusal(View->viewport(), Why, View->visualRect(Model->index(Row - 1, Col - 1)));
  return false;
}

bool TStringGrid::TImpl::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == View) {
    if (Event->type() == QEvent::Resize) LaidOut = true;
    if (Event->type() == QEvent::KeyPress) {
      auto* Key = static_cast<QKeyEvent*>(Event);
      // A key the editor did not want travels on to the view; ChildKey has
      // already seen it there.
      const bool Seen = Key == PassedKey && QApplication::focusWidget() != View;
      PassedKey = nullptr;
      if (!Seen && ChildKey(Key)) return true;
      return ViewKey(Key);
    }
    return false;
  }
  if (Watched == Corner) {
    switch (Event->type()) {
      case QEvent::Paint: {
        // Let the button paint itself, then draw over it.
        static_cast<QObject*>(Corner)->event(Event);
        QPainter Painter(Corner);
        Draw(Painter, 0, 0, Corner->rect());
        return true;
      }
      // The corner button would select all cells; here it is just a cell.
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        return true;
      case QEvent::MouseButtonRelease: {
        auto* Mouse = static_cast<QMouseEvent*>(Event);
        if (Mouse->button() == Qt::LeftButton) ReportRelease(Corner, Mouse->position().toPoint());
        return true;
      }
      default:
        return false;
    }
  }
  if (Watched == VBar && Event->type() == QEvent::Wheel)
    return Wheel(static_cast<QWheelEvent*>(Event));
  if (Watched == VBar && Event->type() == QEvent::ContextMenu) {
    BarMenu(static_cast<QContextMenuEvent*>(Event)->pos());
    return true;
  }
  return false;
}

TStringGrid::TStringGrid(QWidget* Parent) : QWidget(Parent), FImpl(nullptr) {
  FImpl = new TImpl(this);
  setFocusPolicy(Qt::StrongFocus);
}

TStringGrid::~TStringGrid() {
  FImpl->ShutDown();
  delete FImpl;
}

int TStringGrid::ColCount() const {
  return FImpl->ColCount;
}

void TStringGrid::SetColCount(int Count) {
  TImpl& I = *FImpl;
  Count = std::max(Count, MinCount);
  if (Count == I.ColCount) return;
  ++I.SyncDepth;  // as for rows: Qt's own moves of its index are none of ours
  if (Count > I.ColCount) {
    I.Model->beginInsertColumns({}, I.ColCount - 1, Count - 2);
    for (auto& Line : I.Cells) Line.resize(Count);
    I.ColCount = Count;
    I.Model->endInsertColumns();
  } else {
    I.Model->beginRemoveColumns({}, Count - 1, I.ColCount - 2);
    for (auto& Line : I.Cells) Line.resize(Count);
    I.ColCount = Count;
    I.Model->endRemoveColumns();
  }
  --I.SyncDepth;
  I.Col = std::min(I.Col, Count - 1);
  I.Sync();
}

int TStringGrid::RowCount() const {
  return FImpl->RowCount;
}

void TStringGrid::SetRowCount(int Count) {
  TImpl& I = *FImpl;
  Count = std::max(Count, MinCount);
  if (Count == I.RowCount) return;
  // Qt moves its own current index while rows come and go (closing an editor
  // on a removed row, say); none of that is a move of the grid's current cell.
  ++I.SyncDepth;
  if (Count > I.RowCount) {
    I.Model->beginInsertRows({}, I.RowCount - 1, Count - 2);
    I.Cells.resize(Count, std::vector<QString>(I.ColCount));
    I.RowCount = Count;
    I.Model->endInsertRows();
  } else {
    I.Model->beginRemoveRows({}, Count - 1, I.RowCount - 2);
    I.Cells.resize(Count);
    I.RowCount = Count;
    I.Model->endRemoveRows();
  }
  --I.SyncDepth;
  I.Row = std::min(I.Row, Count - 1);
  I.Sync();
}

int TStringGrid::Col() const {
  return FImpl->Col;
}
void TStringGrid::SetCol(int Col) {
  FImpl->MoveTo(Col, FImpl->Row);
}
int TStringGrid::Row() const {
  return FImpl->Row;
}
void TStringGrid::SetRow(int Row) {
  FImpl->MoveTo(FImpl->Col, Row);
}

QString TStringGrid::Cell(int Col, int Row) const {
  const TImpl& I = *FImpl;
  if (Col < 0 || Col >= I.ColCount || Row < 0 || Row >= I.RowCount) return {};
  return I.Cells[Row][Col];
}

void TStringGrid::SetCell(int Col, int Row, const QString& Text) {
  TImpl& I = *FImpl;
  if (Col < 0 || Col >= I.ColCount || Row < 0 || Row >= I.RowCount) return;
  if (I.Cells[Row][Col] == Text) return;
  I.Cells[Row][Col] = Text;
  if (Row > 0 && Col > 0) {
    // Also refreshes an editor open on this cell, so it cannot hold on to
    // the old text.
    const QModelIndex Index = I.Model->index(Row - 1, Col - 1);
    emit I.Model->dataChanged(Index, Index);
  } else if (Row == 0 && Col > 0) {
    emit I.Model->headerDataChanged(Qt::Horizontal, Col - 1, Col - 1);
  } else if (Col == 0 && Row > 0) {
    emit I.Model->headerDataChanged(Qt::Vertical, Row - 1, Row - 1);
  } else if (I.Corner) {
    I.Corner->update();
  }
}

int TStringGrid::ColWidth(int Col) const {
  const TImpl& I = *FImpl;
  if (Col == 0) return I.Col0Width;
  if (Col < 0 || Col >= I.ColCount) return 0;
  return I.HHeader->sectionSize(Col - 1);
}

void TStringGrid::SetColWidth(int Col, int Width) {
  TImpl& I = *FImpl;
  Width = std::max(Width, 0);
  if (Col == 0) {
    I.Col0Width = Width;
    I.ApplySizes();
  } else if (Col > 0 && Col < I.ColCount) {
    I.HHeader->resizeSection(Col - 1, Width);
  }
}

int TStringGrid::DefaultRowHeight() const {
  return FImpl->RowHeight;
}

void TStringGrid::SetDefaultRowHeight(int Height) {
  FImpl->RowHeight = std::max(Height, 1);
  FImpl->ApplySizes();
}

// From the top of the title row down to the horizontal scroll bar when the
// columns need one, else to the bottom of the widget. The view's size is used
// once it has been laid out, and kept while the widget is hidden; before that
// the widget's own size stands in for it. Whether the bar is needed is worked
// out from the column widths rather than read off the bar, so a width set a
// moment ago counts before the view has caught up with it.
int TStringGrid::ClientHeight() const {
  const TImpl& I = *FImpl;
  int Width = I.View->width();
  int Height = I.View->height();
  if (!I.LaidOut) {
    Width = width() - (I.VBar->isHidden() ? 0 : I.VBar->sizeHint().width());
    Height = height();
  }
  if (I.HHeader->length() > Width - I.Col0Width)
    Height -= I.View->horizontalScrollBar()->sizeHint().height();
  return std::max(Height, 0);
}

QPoint TStringGrid::MouseCoord(QPoint Pos) const {
  const TImpl& I = *FImpl;
  const QPoint P = I.View->mapFrom(this, Pos);
  const QRect Cells = I.View->viewport()->geometry();
  const QPoint Outside(-1, -1);
  if (P.x() < 0 || P.y() < 0 || P.x() > Cells.right() || P.y() > Cells.bottom()) return Outside;
  int C = 0;
  if (P.x() >= Cells.left()) {
    const int Logical = I.HHeader->logicalIndexAt(P.x() - Cells.left());
    if (Logical < 0) return Outside;
    C = Logical + 1;
  }
  int R = 0;
  if (P.y() >= Cells.top()) {
    const int Logical = I.VHeader->logicalIndexAt(P.y() - Cells.top());
    if (Logical < 0) return Outside;
    R = Logical + 1;
  }
  return QPoint(C, R);
}

void TStringGrid::ShowVertScrollBar(bool Show) {
  FImpl->VBar->setVisible(Show);
}

bool TStringGrid::VertScrollBarVisible() const {
  return !FImpl->VBar->isHidden();
}

// Max is the last position of a range whose Page positions fill the bar, as
// with the platform's native bars: the thumb reaches Max - Page + 1.
void TStringGrid::SetVertScrollInfo(int Min, int Max, int Page, int Pos) {
  QScrollBar* Bar = FImpl->VBar;
  Page = std::max(Page, 0);
  const int Top = std::max(Min, Max - std::max(Page - 1, 0));
  Bar->setRange(Min, Top);
  Bar->setPageStep(Page);
  Bar->setSingleStep(1);
  Bar->setValue(Pos);
}

void TStringGrid::ResetHorzScroll() {
  FImpl->View->horizontalScrollBar()->setValue(0);
}

bool TStringGrid::Editing() const {
  return FImpl->Editor != nullptr;
}

void TStringGrid::HideEditor() {
  TImpl& I = *FImpl;
  if (I.Editor) emit I.Delegate->closeEditor(I.Editor, QAbstractItemDelegate::NoHint);
}

void TStringGrid::CancelEditor() {
  if (FImpl->Editor) FImpl->Cancel();
}

void TStringGrid::SetAccessibleNames(const QString& Cells, const QString& VertScrollBar) {
  setAccessibleName(Cells);
  FImpl->View->setAccessibleName(Cells);
  FImpl->VBar->setAccessibleName(VertScrollBar);
}

void TStringGrid::SetColMaxLength(int Col, int Length) {
  FImpl->MaxLengths[Col] = Length;
}

void TStringGrid::SetColTextRule(int Col, TTextRule Rule) {
  FImpl->ColRules[Col] = std::move(Rule);
}

void TStringGrid::SetTextRule(TTextRule Rule) {
  FImpl->TextRule = std::move(Rule);
}

void TStringGrid::Repaint() {
  TImpl& I = *FImpl;
  I.View->viewport()->update();
  I.HHeader->viewport()->update();
  I.VHeader->viewport()->update();
  if (I.Corner) I.Corner->update();
}

bool TStringGrid::ChildKey(int, Qt::KeyboardModifiers) {
  return false;
}
void TStringGrid::VScroll(int, int) {}
void TStringGrid::LButtonUp(QPoint) {}
