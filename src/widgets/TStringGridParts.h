// The pieces the string grid is built from, private to TStringGrid.cpp and
// TStringGridParts.cpp: the grid's state (TStringGrid::TImpl) and the small Qt
// subclasses that show it, a model of the data cells, a selection model that
// routes every move of the current index through the grid, the cell delegate,
// the headers that play the title row and indicator column, and the view.
#pragma once

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <map>
#include <vector>

#include "widgets/TStringGrid.h"

class QAbstractButton;
class QKeyEvent;
class QLineEdit;
class QScrollBar;
class QWheelEvent;

class TStringGrid::TImpl : public QObject {
 public:
  class TModel;
  class TSelModel;
  class TDelegate;
  class THeader;
  class TView;

  static constexpr int kDefaultColWidth = 64;

  explicit TImpl(TStringGrid* Owner);
  void ShutDown();

  TStringGrid* Grid;
  std::vector<std::vector<QString>> Cells;  // [Row][Col], fixed row and column included
  int ColCount = 5;
  int RowCount = 5;
  int Col = 1;
  int Row = 1;
  int Col0Width = kDefaultColWidth;
  int RowHeight = 24;

  TModel* Model = nullptr;
  TSelModel* SelModel = nullptr;
  TDelegate* Delegate = nullptr;
  THeader* HHeader = nullptr;
  THeader* VHeader = nullptr;
  TView* View = nullptr;
  QAbstractButton* Corner = nullptr;
  QScrollBar* VBar = nullptr;
  QPointer<QLineEdit> Editor;
  // What text the cells take (SetTextRule).
  TTextRule TextRule;
  QString EditStartText;              // what the edited cell held when its editor opened
  std::map<int, int> MaxLengths;      // Col -> the most characters its editor takes
  std::map<int, TTextRule> ColRules;  // Col -> the rule its editors take instead of TextRule

  int SyncDepth = 0;        // > 0 while the grid itself moves the view's current index
  bool Forwarding = false;  // a key the grid has already shown to ChildKey goes to the editor
  const QEvent* PassedKey = nullptr;  // the last key the editor's filter let through
  bool LaidOut = false;               // the view has had its geometry at least once
  int WheelRest = 0;

  bool IsCurrent(const QModelIndex& Index) const {
    return Index.isValid() && Index.column() + 1 == Col && Index.row() + 1 == Row;
  }
  void MoveTo(int NewCol, int NewRow);
  void Sync();
  void TabMove(bool Backwards);
  void ApplySizes();
  void EditorEdited(const QPersistentModelIndex& Index, const QString& Text);
  void Draw(QPainter& Painter, int C, int R, const QRect& Rect) const;
  bool ChildKey(const QKeyEvent* Key);
  void ReportRelease(QWidget* From, QPoint Pos);
  void BarAction(int Action);
  bool Wheel(QWheelEvent* Event);
  bool ViewKey(QKeyEvent* Key);
  bool TabKey(const QKeyEvent* Key);
  bool CancelKey(const QKeyEvent* Key);
  // Closes the open editor, its cell back to the text it had when it opened.
  void Cancel();
  void BarMenu(QPoint Pos);
  // False when no editor opened; the input then gets the view's own handling.
  bool EditTyped(QEvent* Input, const QString& Text);
  // The rule the editors of column C take.
  const TTextRule& RuleOf(int C) const;
  // Whether the current cell takes an editor; when not, the reason is shown
  // beside it.
  bool MayEdit();

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
};

class TStringGrid::TImpl::TModel : public QAbstractTableModel {
 public:
  explicit TModel(TImpl& Owner) : QAbstractTableModel(&Owner), I(Owner) {}

  int rowCount(const QModelIndex& Parent) const override;
  int columnCount(const QModelIndex& Parent) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;

  using QAbstractTableModel::beginInsertColumns;
  using QAbstractTableModel::beginInsertRows;
  using QAbstractTableModel::beginRemoveColumns;
  using QAbstractTableModel::beginRemoveRows;
  using QAbstractTableModel::endInsertColumns;
  using QAbstractTableModel::endInsertRows;
  using QAbstractTableModel::endRemoveColumns;
  using QAbstractTableModel::endRemoveRows;

 private:
  TImpl& I;
};

// Every path by which Qt moves the current index (keys, clicks, the view's
// own setCurrentIndex) comes through here.
class TStringGrid::TImpl::TSelModel : public QItemSelectionModel {
 public:
  TSelModel(QAbstractItemModel* Model, TImpl& Owner)
      : QItemSelectionModel(Model, &Owner), I(Owner) {}

  void setCurrentIndex(const QModelIndex& Index, SelectionFlags Command) override;

 private:
  TImpl& I;
};

class TStringGrid::TImpl::TDelegate : public QStyledItemDelegate {
 public:
  explicit TDelegate(TImpl& Owner) : QStyledItemDelegate(&Owner), I(Owner) {}

  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                        const QModelIndex& Index) const override;
  void setEditorData(QWidget* Editor, const QModelIndex& Index) const override;
  void setModelData(QWidget* Editor, QAbstractItemModel* Model,
                    const QModelIndex& Index) const override;
  void destroyEditor(QWidget* Editor, const QModelIndex& Index) const override;
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
             const QModelIndex& Index) const override;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  TImpl& I;
};

class TStringGrid::TImpl::THeader : public QHeaderView {
 public:
  THeader(Qt::Orientation Orientation, TImpl& Owner, QWidget* Parent)
      : QHeaderView(Orientation, Parent), I(Owner) {}

 protected:
  void paintSection(QPainter* Painter, const QRect& Rect, int Logical) const override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void changeEvent(QEvent* Event) override;

 private:
  TImpl& I;
};

class TStringGrid::TImpl::TView : public QTableView {
 public:
  TView(TImpl& Owner, QWidget* Parent) : QTableView(Parent), I(Owner) {}
  using QTableView::edit;

  void scrollTo(const QModelIndex& Index, ScrollHint Hint) override;
  void keyboardSearch(const QString&) override {}

 protected:
  void updateGeometries() override;
  bool edit(const QModelIndex& Index, EditTrigger Trigger, QEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  void inputMethodEvent(QInputMethodEvent* Event) override;

 private:
  TImpl& I;
};
