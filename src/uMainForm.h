// TForm2, the main window: a maximised MDI frame whose toolbar drives the name
// form. Every button has a key, shown in its tooltip, and F6 moves between the
// toolbar and the name form. Closing it saves the name form's pending edit
// first; when that save fails the window stays open with the error in the
// name form's caption, so that nothing typed is dropped unasked. A close asked
// for again while the save still fails closes it: the user is never stuck,
// and EditLost says so.
#pragma once

#include <QKeySequence>
#include <QMainWindow>

class QMdiArea;
class QPushButton;
class QToolBar;

// The toolbar's keys. Next and previous take the browser's forward and back,
// since Page Up, Page Down, Up, Down and Tab belong to the list view's grid.
inline const QKeySequence kNewRecordKey{Qt::CTRL | Qt::Key_N};
inline const QKeySequence kSheetviewKey{Qt::CTRL | Qt::Key_L};
inline const QKeySequence kNextKey{Qt::ALT | Qt::Key_Right};
inline const QKeySequence kPrevKey{Qt::ALT | Qt::Key_Left};

class TForm2 : public QMainWindow {
  Q_OBJECT

 public:
  TForm2();

  QToolBar* ToolBar1;
  QPushButton* bInsert;
  QPushButton* Sheetview;
  QAction* ToolButton1;  // the separator
  QPushButton* bNext;
  QPushButton* bPrev;
  QMdiArea* MdiArea;

  // Whether the window closed with an edit that could not be saved.
  bool EditLost() const { return FEditLost; }

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  bool FCloseRefused = false;
  bool FEditLost = false;

  void bInsert1Click();
  void cClick();
  void bNextClick();
  void bPrevClick();
  void SwitchPane();
};

extern TForm2* Form2;
