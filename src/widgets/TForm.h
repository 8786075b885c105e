// The form base on which windows are built: a caption, a window procedure that
// receives posted messages, resizes and window-menu commands after Qt's own
// handling, a window menu that can be edited at run time and opened with
// Alt+Hyphen, and, when the owner is an MDI frame, life as an MDI child inside
// it that Tab can leave for the frame's other controls.
#pragma once

#include <QEvent>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>

class QMdiSubWindow;
class QMenu;
class QAction;

// Message numbers that reach WndProc. Posted messages travel as Qt events whose
// type is the message number, so every number lies in Qt's user event range.
constexpr int WM_USER = 1024;
constexpr int WM_SIZE = QEvent::User + 0x0005;
constexpr int WM_SYSCOMMAND = QEvent::User + 0x0112;

struct TMessage {
  int Msg = 0;
  intptr_t WParam = 0;
  intptr_t LParam = 0;
  intptr_t Result = 0;
};

class TForm : public QWidget {
  Q_OBJECT

 public:
  // With an owner that hosts an MDI area the form becomes an MDI child of it;
  // otherwise it is a top-level window, which is how tests use it.
  explicit TForm(QWidget* Owner = nullptr);
  ~TForm() override;

  QString Caption() const;
  void SetCaption(const QString& Caption);

  // Queues a message for WndProc; it is delivered later on this thread by the
  // event loop, in the order of posting.
  void PostMessage(int Msg, intptr_t WParam = 0, intptr_t LParam = 0);

  // The window menu: the MDI child's system menu, or a menu of the form's own
  // when it is not an MDI child. Items added with AppendMenuCommand post
  // WM_SYSCOMMAND with their id when chosen, also through a shortcut set on
  // the item, which works anywhere in the form's window while it is enabled.
  // Alt+Hyphen opens the menu from the keyboard, as for MDI children elsewhere.
  QMenu* SystemMenu() const;
  void ShowSystemMenu();
  void RemoveCloseCommand();
  void AppendMenuSeparator();
  void AppendMenuCommand(int Id, const QString& Text);
  void EnableMenuCommand(int Id, bool Enabled);
  QAction* MenuCommand(int Id) const;

  // Outer width (frame included) and the width of the client area.
  int Width() const;
  void SetWidth(int Width);
  int ClientWidth() const;
  void SetClientWidth(int Width);

  // Whether the form fills its frame (maximised) or is folded away
  // (minimised): its size is then the state's, not one to set.
  bool SizeFollowsState() const;

  // A child that fills the client area whenever the form is laid out.
  void SetAlignClient(QWidget* Child);

  QMdiSubWindow* SubWindow() const { return FSubWindow; }
  // Lets the form be closed; until then the user cannot close an MDI child.
  void AllowClose() { FCloseAllowed = true; }

 protected:
  // Receives every message after Qt has handled the underlying event.
  virtual void WndProc(TMessage& Message);

  bool event(QEvent* Event) override;
  // The form's first (or last) control that Tab stops at, in the order Qt
  // walks them; null when it has none.
  QWidget* TabStop(bool Last) const;
  // Qt makes an MDI child a focus scope of its own, so Tab would cycle inside
  // it forever; past its last control Tab goes on through the frame.
  bool focusNextPrevChild(bool Next) override;
  void resizeEvent(QResizeEvent* Event) override;

 private:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

  QMdiSubWindow* FSubWindow = nullptr;
  QMenu* FOwnMenu = nullptr;
  QPointer<QWidget> FClientChild;
  bool FCloseAllowed = false;
};
