// The Qt subclasses the string grid is built from. Each one only translates
// between Qt's item views and the grid's state in TImpl; the decisions live
// in TImpl (TStringGrid.cpp).
#include "widgets/TStringGridParts.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>

#include "widgets/TTextRule.h"

// --- TModel ---------------------------------------------------------------------

int TStringGrid::TImpl::TModel::rowCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : I.RowCount - 1;
}

int TStringGrid::TImpl::TModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : I.ColCount - 1;
}

QVariant TStringGrid::TImpl::TModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid() || (Role != Qt::DisplayRole && Role != Qt::EditRole)) return {};
  return I.Cells[Index.row() + 1][Index.column() + 1];
}

QVariant TStringGrid::TImpl::TModel::headerData(int Section, Qt::Orientation Orientation,
                                                int Role) const {
  if (Section < 0) return {};
  if (Role == Qt::AccessibleTextRole && Orientation == Qt::Vertical && I.Grid->OnAccessibleText &&
      Section + 1 < I.RowCount)
    return I.Grid->OnAccessibleText(0, Section + 1);
  if (Role == Qt::DisplayRole) {
    if (Orientation == Qt::Horizontal && Section + 1 < I.ColCount) return I.Cells[0][Section + 1];
    if (Orientation == Qt::Vertical && Section + 1 < I.RowCount) return I.Cells[Section + 1][0];
  }
  if (Role == Qt::TextAlignmentRole) return int(Qt::AlignLeft | Qt::AlignVCenter);
  return {};
}

Qt::ItemFlags TStringGrid::TImpl::TModel::flags(const QModelIndex& Index) const {
  if (!Index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

// --- TSelModel ------------------------------------------------------------------

void TStringGrid::TImpl::TSelModel::setCurrentIndex(const QModelIndex& Index,
                                                    SelectionFlags Command) {
  if (I.SyncDepth > 0) {
    QItemSelectionModel::setCurrentIndex(Index, Command);
    return;
  }
  // Qt never has a reason to clear the current cell of this grid; the
  // current cell stays put instead.
  if (!Index.isValid()) return;
  I.MoveTo(Index.column() + 1, Index.row() + 1);
}

// --- TDelegate ------------------------------------------------------------------

QWidget* TStringGrid::TImpl::TDelegate::createEditor(QWidget* Parent, const QStyleOptionViewItem&,
                                                     const QModelIndex& Index) const {
  auto* Edit = new QLineEdit(Parent);
  Edit->setFrame(false);
  Edit->setValidator(new TTextValidator(I.RuleOf(Index.column() + 1), Edit));
  if (const auto Limit = I.MaxLengths.find(Index.column() + 1); Limit != I.MaxLengths.end())
    Edit->setMaxLength(Limit->second);
  const QPersistentModelIndex Where(Index);
  TImpl* Owner = &I;
  QObject::connect(Edit, &QLineEdit::textEdited, Owner,
                   [Owner, Where](const QString& Text) { Owner->EditorEdited(Where, Text); });
  I.Editor = Edit;
  I.EditStartText = Index.data(Qt::EditRole).toString();
  return Edit;
}

// Also runs when the program rewrites the cell under an open editor. An
// unchanged text is left alone so the cursor does not jump while typing.
void TStringGrid::TImpl::TDelegate::setEditorData(QWidget* Editor, const QModelIndex& Index) const {
  auto* Edit = static_cast<QLineEdit*>(Editor);
  const QString Text = Index.data(Qt::EditRole).toString();
  if (Edit->text() != Text) Edit->setText(Text);
}

// Each edit reached the cell when it was typed; committing again could only
// bring back a text the program has since replaced.
void TStringGrid::TImpl::TDelegate::setModelData(QWidget*, QAbstractItemModel*,
                                                 const QModelIndex&) const {}

void TStringGrid::TImpl::TDelegate::destroyEditor(QWidget* Editor, const QModelIndex& Index) const {
  if (I.Editor == Editor) I.Editor = nullptr;
  QStyledItemDelegate::destroyEditor(Editor, Index);
}

void TStringGrid::TImpl::TDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option,
                                          const QModelIndex& Index) const {
  QStyleOptionViewItem Opt(Option);
  // No selection model state is used: the current cell is the selection.
  if (I.IsCurrent(Index))
    Opt.state |= QStyle::State_Selected;
  else
    Opt.state &= ~QStyle::State_Selected;
  QStyledItemDelegate::paint(Painter, Opt, Index);
  I.Draw(*Painter, Index.column() + 1, Index.row() + 1, Option.rect);
}

// Installed by the view on each editor after anything the editor installs
// itself, so the subclass sees keys before the editor and before the
// delegate's own handling of Tab, Enter and Escape.
bool TStringGrid::TImpl::TDelegate::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress) {
    auto* Key = static_cast<QKeyEvent*>(Event);
    if (!I.Forwarding) {
      if (I.ChildKey(Key)) return true;
      I.PassedKey = Key;
    }
    if (I.TabKey(Key) || I.CancelKey(Key)) return true;
  }
  if (Event->type() == QEvent::MouseButtonRelease) {
    // A click inside the open editor is still a click on the grid's cell.
    auto* Mouse = static_cast<QMouseEvent*>(Event);
    auto* Editor = qobject_cast<QWidget*>(Watched);
    if (Mouse->button() == Qt::LeftButton && Editor) {
      const QPoint Pos = Editor->mapTo(I.Grid, Mouse->position().toPoint());
      static_cast<QObject*>(Editor)->event(Event);
      // Not taken by the editor, it travels on to the view, which reports it.
      if (!Event->isAccepted()) return true;
      I.Grid->LButtonUp(Pos);
      return true;
    }
  }
  return QStyledItemDelegate::eventFilter(Watched, Event);
}

// --- THeader --------------------------------------------------------------------

void TStringGrid::TImpl::THeader::paintSection(QPainter* Painter, const QRect& Rect,
                                               int Logical) const {
  QHeaderView::paintSection(Painter, Rect, Logical);
  if (orientation() == Qt::Horizontal)
    I.Draw(*Painter, Logical + 1, 0, Rect);
  else
    I.Draw(*Painter, 0, Logical + 1, Rect);
}

void TStringGrid::TImpl::THeader::mouseReleaseEvent(QMouseEvent* Event) {
  QHeaderView::mouseReleaseEvent(Event);
  if (Event->button() == Qt::LeftButton) I.ReportRelease(viewport(), Event->position().toPoint());
}

// The row height and indicator width the program set must hold whatever
// font the form hands down; a style may size headers from the font, so the
// sizes are set again after either changes.
void TStringGrid::TImpl::THeader::changeEvent(QEvent* Event) {
  QHeaderView::changeEvent(Event);
  if (Event->type() == QEvent::FontChange || Event->type() == QEvent::StyleChange) I.ApplySizes();
}

// --- TView ----------------------------------------------------------------------

// Sideways only: rows are paged by the program, never scrolled by the view.
void TStringGrid::TImpl::TView::scrollTo(const QModelIndex& Index, ScrollHint Hint) {
  QTableView::scrollTo(Index, Hint);
  verticalScrollBar()->setValue(0);
}

void TStringGrid::TImpl::TView::updateGeometries() {
  QTableView::updateGeometries();
  verticalScrollBar()->setRange(0, 0);
}

// Only the current cell is ever edited: a double click whose first click
// was refused by OnSelectCell must not open an editor elsewhere.
bool TStringGrid::TImpl::TView::edit(const QModelIndex& Index, EditTrigger Trigger, QEvent* Event) {
  if (!I.IsCurrent(Index)) return false;
  // Typing asked before it came here; F2 and a double click ask now.
  if ((Trigger == EditKeyPressed || Trigger == DoubleClicked) && !I.MayEdit()) return false;
  if (!QTableView::edit(Index, Trigger, Event)) return false;
  if ((Trigger == EditKeyPressed || Trigger == DoubleClicked) && I.Editor) {
    I.Editor->deselect();
    I.Editor->end(false);
  }
  return true;
}

void TStringGrid::TImpl::TView::mouseReleaseEvent(QMouseEvent* Event) {
  QTableView::mouseReleaseEvent(Event);
  if (Event->button() == Qt::LeftButton) I.ReportRelease(viewport(), Event->position().toPoint());
}

void TStringGrid::TImpl::TView::wheelEvent(QWheelEvent* Event) {
  if (!I.Wheel(Event)) QTableView::wheelEvent(Event);
}

// Composed characters arrive this way rather than as key presses; like a
// typed character they start an editor, which then takes the text.
void TStringGrid::TImpl::TView::inputMethodEvent(QInputMethodEvent* Event) {
  if (!I.Editor && !Event->commitString().isEmpty() && I.EditTyped(Event, Event->commitString()))
    return;
  QTableView::inputMethodEvent(Event);
}
