// TForm2, the main window: a maximised MDI frame whose toolbar drives the name
// form. Every button has a key, shown in its tooltip, and F6 moves between the
// toolbar and the name form. Its menu bar holds the same commands and the
// others the program has, each with its key; its status bar says which record
// of how many the name form shows, in which order, and why a save failed.
// Closing it saves the name form's pending edit first; when that save fails
// the window stays open with the error in the name form's caption, so that
// nothing typed is dropped unasked. A close asked for again while the save
// still fails closes it: the user is never stuck, and EditLost says so.
#pragma once

#include <QDialog>
#include <QKeySequence>
#include <QMainWindow>
#include <QPointer>

class QMdiArea;
class QMenu;
class QPushButton;
class QToolBar;
class TRecordStatus;

// The toolbar's keys. Next and previous take the browser's forward and back,
// since Page Up, Page Down, Up, Down and Tab belong to the list view's grid.
inline const QKeySequence kNewRecordKey{Qt::CTRL | Qt::Key_N};
inline const QKeySequence kSheetviewKey{Qt::CTRL | Qt::Key_L};
inline const QKeySequence kNextKey{Qt::ALT | Qt::Key_Right};
inline const QKeySequence kPrevKey{Qt::ALT | Qt::Key_Left};
// The first and the last record. Ctrl+Home and Ctrl+End are the usual keys,
// but the edit box keeps them for its text cursor; Alt+Home and Alt+End, like
// the browser keys beside them, work there too.
inline const QKeySequence kFirstKey{Qt::CTRL | Qt::Key_Home};
inline const QKeySequence kLastKey{Qt::CTRL | Qt::Key_End};
inline const QKeySequence kFirstAltKey{Qt::ALT | Qt::Key_Home};
inline const QKeySequence kLastAltKey{Qt::ALT | Qt::Key_End};
inline const QKeySequence kExitKey{Qt::CTRL | Qt::Key_Q};
inline const QKeySequence kKeysHelpKey{Qt::Key_F1};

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
  QMenu* FileMenu;
  QMenu* EditMenu;
  QMenu* ViewMenu;
  QMenu* HelpMenu;
  TRecordStatus* RecordStatus;

  // Whether the window closed with an edit that could not be saved.
  bool EditLost() const { return FEditLost; }

 protected:
  void closeEvent(QCloseEvent* Event) override;
  void showEvent(QShowEvent* Event) override;

 private:
  bool FCloseRefused = false;
  bool FEditLost = false;

  void bInsert1Click();
  void cClick();
  void bNextClick();
  void bPrevClick();
  void SwitchPane();
  void BuildMenuBar();
  // The name form exists only after this window: its own commands join the
  // menus, and the status bar follows it, once it is there.
  void FollowNameForm();
  void ShowKeys();

  QAction* FViewPlace = nullptr;  // the name form's view commands go before it
  QAction* FSortPlace = nullptr;  // the separator before the list view's sorts
  bool FFollowing = false;
  QPointer<QDialog> FKeys;
};

extern TForm2* Form2;
