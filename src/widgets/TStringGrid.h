// A grid of text cells in the manner the data form's list view expects: one
// fixed title row (row 0), one fixed indicator column (column 0), a current
// cell (Col, Row) whose every move, by the user or the program, first calls
// OnSelectCell and completes after it, in-place editing that reports each
// change, owner drawing of cells, and hooks through which a subclass sees keys
// before the grid and its cell editor handle them, scroll commands of a
// vertical scroll bar that the program drives, and button releases.
#pragma once

#include <QWidget>
#include <functional>

#include "widgets/TTextRule.h"

class QPainter;

// Codes of the program-driven vertical scroll bar's commands.
enum TScrollCode {
  SB_LINEUP = 0,
  SB_LINEDOWN = 1,
  SB_PAGEUP = 2,
  SB_PAGEDOWN = 3,
  SB_THUMBPOSITION = 4,
  SB_THUMBTRACK = 5,
  SB_TOP = 6,
  SB_BOTTOM = 7,
  SB_ENDSCROLL = 8,
};

class TStringGrid : public QWidget {
  Q_OBJECT

 public:
  explicit TStringGrid(QWidget* Parent = nullptr);
  ~TStringGrid() override;

  // Size in cells; both counts include the fixed row and column and never go
  // below 2, so there is always one data cell and Col()/Row() always name one.
  // When a shrink removes the current cell, the current cell moves to the last
  // remaining row or column without OnSelectCell: that move cannot be refused,
  // and the program that shrank the grid reads the result from Row()/Col().
  int ColCount() const;
  void SetColCount(int Count);
  int RowCount() const;
  void SetRowCount(int Count);

  // The current cell, always a data cell (Col >= 1, Row >= 1) while the grid
  // has one. Setting a different value moves the current cell: OnSelectCell
  // runs first with the target, and the move completes after it returns
  // unless it cleared CanSelect. Setting the value it already has does nothing,
  // and so does a value outside the data cells.
  int Col() const;
  void SetCol(int Col);
  int Row() const;
  void SetRow(int Row);

  // Texts of any cell; row 0 holds the column titles, column 0 the indicator
  // column's cells (which the list view leaves empty).
  QString Cell(int Col, int Row) const;
  void SetCell(int Col, int Row, const QString& Text);

  int ColWidth(int Col) const;
  void SetColWidth(int Col, int Width);
  int DefaultRowHeight() const;
  void SetDefaultRowHeight(int Height);

  // Height of the cell area (title row included; scroll bars excluded).
  int ClientHeight() const;

  // The cell under a point of the grid's own coordinates, or (-1, -1) when the
  // point lies outside the cells.
  QPoint MouseCoord(QPoint Pos) const;

  // The vertical scroll bar belongs to the program: the grid never moves it,
  // and the cells never scroll vertically. The mouse wheel over the grid
  // drives that bar line by line, as its arrows do, and its context menu
  // offers Qt's scroll bar commands, each reported as the matching VScroll
  // code ("Scroll here" as a thumb released at that point).
  void ShowVertScrollBar(bool Show);
  bool VertScrollBarVisible() const;
  void SetVertScrollInfo(int Min, int Max, int Page, int Pos);
  // The horizontal bar is the grid's own; this only returns it to its start.
  void ResetHorzScroll();

  // Whether an in-place cell editor is open. Every change typed into an editor
  // is stored in its cell at once and then reported through OnSetEditText, so
  // however the editor closes it leaves nothing to commit. Escape is the one
  // way that undoes: it puts back the text the cell had when the editor
  // opened, then reports OnCancelEdit.
  bool Editing() const;
  // Closes an open editor, keeping its text.
  void HideEditor();
  // Closes an open editor as Escape does: its cell gets back the text it had
  // when the editor opened, and OnCancelEdit reports it.
  void CancelEditor();

  // Names for assistive technology: the cells (as a table) and the vertical
  // scroll bar. The indicator column's cells are described by
  // OnAccessibleText, as they hold no text of their own.
  void SetAccessibleNames(const QString& Cells, const QString& VertScrollBar);
  // What text the cells can hold, and how a refused character is named: the
  // grid's owner knows its store. Until it is set, any text is taken.
  void SetTextRule(TTextRule Rule);

  // The most characters an editor of the column takes; a longer paste is cut
  // in the editor, where the user sees it. Unlimited unless set.
  void SetColMaxLength(int Col, int Length);
  // What text the column's cells take, in place of the grid's rule (a
  // column of numbers).
  void SetColTextRule(int Col, TTextRule Rule);

  void Repaint();

  std::function<void(int Col, int Row, bool& CanSelect)> OnSelectCell;
  std::function<void(int Col, int Row, const QString& Value)> OnSetEditText;
  std::function<void(int Col, int Row)> OnCancelEdit;
  // Asked before an editor opens on a cell (typing, F2, a double click): an
  // empty answer lets it open; any other answer keeps the cell closed to
  // editing and is shown beside it, with the system beep, as the reason.
  std::function<QString(int Col, int Row)> OnEditRefusal;
  std::function<QString(int Col, int Row)> OnAccessibleText;
  // Called for every painted cell, after the grid's own painting of it.
  std::function<void(QPainter& Canvas, int Col, int Row, const QRect& Rect)> OnDrawCell;

 protected:
  // A key press, seen before the grid and its cell editor handle it. Return
  // true to swallow it: it then gets no further handling.
  virtual bool ChildKey(int Key, Qt::KeyboardModifiers Modifiers);
  // A command of the vertical scroll bar, after the bar's own handling.
  virtual void VScroll(int Code, int Pos);
  // A left-button release over the grid, after the grid's own handling;
  // Pos is in the grid's coordinates.
  virtual void LButtonUp(QPoint Pos);

 private:
  class TImpl;
  friend class TImpl;
  TImpl* FImpl;
};
