// TForm2, the main window: a maximised MDI frame whose toolbar drives the name
// form. Every button has a key, shown in its tooltip, and F6 moves between the
// toolbar and the name form. Closing it saves the name form's pending edit
// first; when that save fails it asks, as desktop programs do, naming the
// record and the reason: Retry, Discard the Change, or Cancel to stay open.
// A request to end from outside (a signal) cannot ask: it stays open once
// with the error in the name form's caption, and a second request ends with
// the edit given up, which EditLost says.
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

  // What became of an edit whose save failed, once the user was asked.
  enum class TUnsavedAnswer { Saved, Discarded, Cancelled };
  // Call after the name form's save failed: asks until the save goes through
  // on Retry, the user discards the edit, or cancels. A request to end that
  // arrives meanwhile closes the question as Cancelled.
  TUnsavedAnswer AskAboutUnsavedEdit();
  // A request to end from outside the window (a signal): closes as the
  // window's close does, without asking. When the edit cannot be saved the
  // first request is refused and a second one ends with it lost.
  void EndRequested();

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  bool FEndRefused = false;
  bool FEnding = false;
  bool FEditLost = false;
  class QMessageBox* FQuestion = nullptr;  // while AskAboutUnsavedEdit waits

  void bInsert1Click();
  void cClick();
  void bNextClick();
  void bPrevClick();
  void SwitchPane();
};

extern TForm2* Form2;
