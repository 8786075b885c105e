// TForm2, the main window: a maximised MDI frame whose toolbar drives the name
// form. Every button has a key, shown in its tooltip, and F6 moves between the
// toolbar and the name form. Its menu bar holds the same commands and the
// others the program has, each with its key; its status bar says which record
// of how many the name form shows, in which order, and why a save failed.
// Closing it saves the name form's pending edit first; when that save fails
// it asks, as desktop programs do, naming the record and the reason: Retry,
// Discard the Change, or Cancel to stay open. A request to end from outside
// (a signal) cannot ask: it stays open once with the error in the name form's
// caption, and a second request ends with the edit given up, which EditLost
// says.
#pragma once

#include <QDialog>
#include <QKeySequence>
#include <QMainWindow>
#include <QPointer>
#include <functional>

class QMdiArea;
class QMenu;
class QPushButton;
class QToolBar;
class TFilterBar;
class TFindBar;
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
inline const QKeySequence kPrintKey{Qt::CTRL | Qt::Key_P};
inline const QKeySequence kKeysHelpKey{Qt::Key_F1};
// Delete Record takes the key the common database front-ends use; Ctrl+Del
// already deletes a word in a text field.
inline const QKeySequence kDeleteRecordKey{Qt::CTRL | Qt::Key_Minus};
inline const QKeySequence kUndoKey{Qt::CTRL | Qt::Key_Z};
inline const QKeySequence kRedoKey{Qt::CTRL | Qt::SHIFT | Qt::Key_Z};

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
  TFindBar* FindBar;
  TFilterBar* FilterBar;

  // Whether the window closed with an edit that could not be saved, and the
  // recovery file that keeps it (empty when none was written yet).
  bool EditLost() const { return FEditLost; }
  const QString& EditKeptIn() const { return FEditKeptIn; }

  // What became of an edit whose save failed, once the user was asked.
  enum class TUnsavedAnswer { Saved, Discarded, Cancelled };
  // Call after the name form's save failed: asks until the save goes through
  // on Retry, the user discards the edit, or cancels. A request to end that
  // arrives meanwhile closes the question as Cancelled.
  TUnsavedAnswer AskAboutUnsavedEdit();
  // A request to end from outside the window (a signal): closes as the
  // window's close does, without asking. When the edit cannot be saved the
  // first request is refused and a second one ends with it kept in a
  // recovery file; when no recovery file can be written either, the program
  // stays open and says so.
  void EndRequested();

 protected:
  void closeEvent(QCloseEvent* Event) override;
  void showEvent(QShowEvent* Event) override;

 private:
  bool FEndRefused = false;
  bool FEnding = false;
  bool FEditLost = false;
  QString FEditKeptIn;
  class QMessageBox* FQuestion = nullptr;  // while AskAboutUnsavedEdit waits

  void bInsert1Click();
  void cClick();
  void bNextClick();
  void bPrevClick();
  void SwitchPane();
  // Runs a command on the name form's records; started from a bar, the focus
  // goes to the record it acted on.
  void RunOnRecord(const std::function<void()>& Command);
  // Saves the pending edit as the window ends, which asks about a failed
  // save itself: no refusal of the save shows a box of its own meanwhile.
  bool SettleEdit();
  bool FSettlingEdit = false;
  void BuildMenuBar();
  // The name form exists only after this window: its own commands join the
  // menus, and the status bar follows it, once it is there.
  void FollowNameForm();
  void ShowKeys();

  QAction* FViewPlace = nullptr;  // the name form's view commands go before it
  QAction* FSortPlace = nullptr;  // the separator before the list view's sorts
  bool FFollowing = false;
  QAction* FUndoItem = nullptr;
  // The menu command running now, by name; empty between commands.
  QString FCommandName;
  QAction* FRedoItem = nullptr;
  void FollowUndoStack();
  QPointer<QDialog> FKeys;
};

extern TForm2* Form2;
