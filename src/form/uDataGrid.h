// TDataGrid: a data form's list view. It hands its navigation keys, the
// program's vertical scroll bar and its title clicks to the form, which moves
// its cursor and sort for them; the form fills and draws its cells (see
// uDataForm.h for the order in which a key crosses between the two).
#pragma once

#include <QKeySequence>
#include <cstdint>

#include "widgets/TStringGrid.h"

class QAction;
class TDataForm;

// Keys of the list view's two sorts: by the current cell's column, and back to
// file order, the same as clicks on a data column's title and on the indicator
// column's title.
inline const QKeySequence kSortByColumnKey{Qt::CTRL | Qt::SHIFT | Qt::Key_S};
inline const QKeySequence kFileOrderKey{Qt::CTRL | Qt::SHIFT | Qt::Key_O};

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

  // The field shown in a data column, or -1 for none.
  int32_t ColumnField(int Column) const;

 private:
  QAction* FSortByColumn = nullptr;
  QAction* FFileOrder = nullptr;

 protected:
  bool ChildKey(int Key, Qt::KeyboardModifiers Modifiers) override;
  void VScroll(int Code, int Pos) override;
  void LButtonUp(QPoint Pos) override;
};

// The number of records on a page of Grid.
int32_t GridPageRows(const TDataGrid* Grid);
