/*
 * Lets a form live either as an MDI child or as a top-level window; FSubWindow, set once in the
 * constructor, decides which path the methods take. Posted messages and menu commands pass through
 * Qt's event queue and reach WndProc from event, while a resize calls WndProc directly. Closing an
 * MDI child is refused both on the form and on its sub-window until AllowClose has been called.
 * Tab is left to Qt except at the form's outermost stops, where the focus is handed to the frame.
 */
#include "widgets/TForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QProxyStyle>
#include <QShortcut>
#include <QStyleOptionTitleBar>

namespace {

// Carries a message through Qt's queue with the message number as its event type. TForm::event
// casts back to this class, so other events in the user range are not taken for messages.
class TMessageEvent final : public QEvent {
 public:
  TMessageEvent(int Msg, intptr_t WParam, intptr_t LParam)
      : QEvent(static_cast<QEvent::Type>(Msg)), FWParam(WParam), FLParam(LParam) {}
  intptr_t FWParam;
  intptr_t FLParam;
};

// Null when Owner is null, is not a main window, or has something other than an MDI area at its
// centre; the form then becomes a top-level window.
QMdiArea* MdiAreaOf(QWidget* Owner) {
  if (auto* Frame = qobject_cast<QMainWindow*>(Owner))
    return qobject_cast<QMdiArea*>(Frame->centralWidget());
  return nullptr;
}

const char* const kCommandProperty = "nameformCommand";

// Qt's styles draw a title bar's close button whenever the window has a
// window menu. This style keeps the menu and leaves the close button out, both
// as drawn and as a place to click.
class TNoCloseTitleStyle final : public QProxyStyle {
 public:
  void drawComplexControl(ComplexControl Control, const QStyleOptionComplex* Option,
                          QPainter* Painter, const QWidget* Widget) const override {
    if (Control == CC_TitleBar) {
      if (const auto* Bar = qstyleoption_cast<const QStyleOptionTitleBar*>(Option)) {
        // The option passed in is const, so the button is taken out of a copy.
        QStyleOptionTitleBar WithoutClose(*Bar);
        WithoutClose.subControls &= ~SC_TitleBarCloseButton;
        QProxyStyle::drawComplexControl(Control, &WithoutClose, Painter, Widget);
        return;
      }
    }
    QProxyStyle::drawComplexControl(Control, Option, Painter, Widget);
  }

  SubControl hitTestComplexControl(ComplexControl Control, const QStyleOptionComplex* Option,
                                   const QPoint& Pos, const QWidget* Widget) const override {
    const SubControl Hit = QProxyStyle::hitTestComplexControl(Control, Option, Pos, Widget);
    return Control == CC_TitleBar && Hit == SC_TitleBarCloseButton ? SC_None : Hit;
  }
};

}  // namespace

TForm::TForm(QWidget* Owner) : QWidget(nullptr) {
  if (QMdiArea* Area = MdiAreaOf(Owner)) {
    FSubWindow = Area->addSubWindow(this);
    FSubWindow->installEventFilter(this);
  } else {
    // Qt::Window keeps the form a window of its own even under an Owner, which still deletes it as
    // its child.
    setParent(Owner, Qt::Window);
    FOwnMenu = new QMenu(this);
  }
  auto* OpenMenu = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Minus), this);
  connect(OpenMenu, &QShortcut::activated, this, &TForm::ShowSystemMenu);
}

TForm::~TForm() = default;

QString TForm::Caption() const {
  return windowTitle();
}

void TForm::SetCaption(const QString& Caption) {
  setWindowTitle(Caption);
}

void TForm::PostMessage(int Msg, intptr_t WParam, intptr_t LParam) {
  QCoreApplication::postEvent(this, new TMessageEvent(Msg, WParam, LParam));
}

QMenu* TForm::SystemMenu() const {
  return FSubWindow ? FSubWindow->systemMenu() : FOwnMenu;
}

void TForm::ShowSystemMenu() {
  if (FSubWindow) {
    FSubWindow->showSystemMenu();
    return;
  }
  FOwnMenu->popup(mapToGlobal(QPoint(0, 0)));
}

void TForm::RemoveCloseCommand() {
  if (FSubWindow) {
    // No close button on the title bar either.
    auto* Style = new TNoCloseTitleStyle;
    // setStyle does not take ownership; as a child of the sub-window the style is freed with it.
    Style->setParent(FSubWindow);
    FSubWindow->setStyle(Style);
  }
  QMenu* Menu = SystemMenu();
  // This list is a copy, so removing items from the menu does not shift the indexes used below.
  const QList<QAction*> Items = Menu->actions();
  for (qsizetype i = 0; i < Items.size(); ++i) {
    QAction* Item = Items[i];
    if (Item->isSeparator() || Item->shortcut() != QKeySequence(QKeySequence::Close)) continue;
    // The close command and the separator that leads to it.
    if (i > 0 && Items[i - 1]->isSeparator()) Menu->removeAction(Items[i - 1]);
    // Removing an action from a menu does not delete it, so it is also stripped of its shortcut
    // and disabled.
    Item->setShortcut(QKeySequence());
    Item->setEnabled(false);
    Menu->removeAction(Item);
  }
}

void TForm::AppendMenuSeparator() {
  SystemMenu()->addSeparator();
}

void TForm::AppendMenuCommand(int Id, const QString& Text) {
  QAction* Item = SystemMenu()->addAction(Text);
  Item->setProperty(kCommandProperty, Id);
  addAction(Item);  // a hidden menu's items take no shortcuts; the form's do
  connect(Item, &QAction::triggered, this, [this, Id] { PostMessage(WM_SYSCOMMAND, Id); });
}

// Ids must not be 0: an item without the property, such as a separator, reads as 0 and would
// match.
QAction* TForm::MenuCommand(int Id) const {
  for (QAction* Item : SystemMenu()->actions())
    if (Item->property(kCommandProperty).toInt() == Id) return Item;
  return nullptr;
}

void TForm::EnableMenuCommand(int Id, bool Enabled) {
  if (QAction* Item = MenuCommand(Id)) Item->setEnabled(Enabled);
}

int TForm::Width() const {
  return FSubWindow ? FSubWindow->width() : frameGeometry().width();
}

void TForm::SetWidth(int NewWidth) {
  QWidget* Outer = FSubWindow ? static_cast<QWidget*>(FSubWindow) : this;
  // NewWidth includes the frame, but resizing a top-level window sets the width without it: with 8
  // pixels of frame, 400 becomes 392. A sub-window's width already includes its frame.
  const int Frame = FSubWindow ? 0 : frameGeometry().width() - width();
  Outer->resize(NewWidth - Frame, Outer->height());
}

int TForm::ClientWidth() const {
  return width();
}

void TForm::SetClientWidth(int NewWidth) {
  // What the sub-window adds around the form is kept: at 310 outside and 300 inside, a NewWidth of
  // 350 gives 310 + 350 - 300 = 360.
  if (FSubWindow)
    FSubWindow->resize(FSubWindow->width() + NewWidth - width(), FSubWindow->height());
  else
    resize(NewWidth, height());
}

bool TForm::SizeFollowsState() const {
  const QWidget* Outer = FSubWindow ? static_cast<const QWidget*>(FSubWindow) : this;
  return Outer->isMaximized() || Outer->isMinimized();
}

void TForm::SetAlignClient(QWidget* Child) {
  // The QPointer turns null if the child is deleted, and resizeEvent then skips it.
  FClientChild = Child;
  if (Child) Child->setGeometry(rect());
}

void TForm::WndProc(TMessage&) {}

bool TForm::event(QEvent* Event) {
  if (Event->type() >= QEvent::User && Event->type() <= QEvent::MaxUser) {
    if (auto* Posted = dynamic_cast<TMessageEvent*>(Event)) {
      TMessage Message{static_cast<int>(Event->type()), Posted->FWParam, Posted->FLParam, 0};
      WndProc(Message);
      return true;
    }
  }
  if (Event->type() == QEvent::Close && !FCloseAllowed && FSubWindow) {
    Event->ignore();
    return true;
  }
  return QWidget::event(Event);
}

namespace {

// A control that Tab can stop at, visibility aside.
bool TakesTab(const QWidget* W) {
  return (W->focusPolicy() & Qt::TabFocus) && W->isEnabled() && !W->focusProxy();
}

}  // namespace

// Follows the focus chain from the form until it comes back or leaves the form. The first match
// answers at once, but the last is known only at the end. isVisibleTo ignores whether the form
// itself is shown, so the answer holds for a hidden form too.
QWidget* TForm::TabStop(bool Last) const {
  QWidget* Found = nullptr;
  for (QWidget* W = nextInFocusChain(); W != this && isAncestorOf(W); W = W->nextInFocusChain()) {
    if (!TakesTab(W) || !W->isVisibleTo(this)) continue;
    if (!Last) return W;
    Found = W;
  }
  return Found;
}

bool TForm::focusNextPrevChild(bool Next) {
  if (!FSubWindow) return QWidget::focusNextPrevChild(Next);
  // Edge is the last stop when going forward and the first when going back. With three stops, Tab
  // on the second is left to Qt, while Tab on the third goes on below, as it does when the form
  // has no stops or nothing has the focus.
  QWidget* Edge = TabStop(Next);
  QWidget* Focus = QApplication::focusWidget();
  if (Edge && Focus && Focus != Edge) return QWidget::focusNextPrevChild(Next);
  // Leave the MDI child: the frame walks its chain from here, and the MDI
  // child itself is not a stop of its own on the way back in.
  QWidget* Frame = FSubWindow->window();
  if (Frame == FSubWindow) return QWidget::focusNextPrevChild(Next);
  QWidget* W = Next ? FSubWindow->nextInFocusChain() : FSubWindow->previousInFocusChain();
  // The chain is a ring, so the walk ends when it is back at the sub-window. It also runs through
  // the form's own controls, which are skipped or Tab would land inside again.
  for (; W && W != FSubWindow; W = Next ? W->nextInFocusChain() : W->previousInFocusChain()) {
    if (FSubWindow->isAncestorOf(W) || W == FSubWindow) continue;
    if (TakesTab(W) && W->isVisible()) {
      // Controls act on the reason; a line edit, for one, selects its text when reached by Tab.
      W->setFocus(Next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  }
  // The frame has no other stop, so Qt moves the focus within the child.
  return QWidget::focusNextPrevChild(Next);
}

void TForm::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  if (FClientChild) FClientChild->setGeometry(rect());
  // Sent after the client child has its new geometry, so WndProc can rely on it. The message
  // carries no size; handlers read it from the form.
  TMessage Message{WM_SIZE, 0, 0, 0};
  WndProc(Message);
}

bool TForm::eventFilter(QObject* Watched, QEvent* Event) {
  // An MDI child offers no way to close it: its sub-window ignores close
  // requests (Ctrl+F4, the MDI area's own commands) until the program ends.
  if (Watched == FSubWindow && Event->type() == QEvent::Close && !FCloseAllowed) {
    // Ignoring the event tells whoever asked that the close was refused; returning true keeps it
    // from the sub-window's own handling.
    Event->ignore();
    return true;
  }
  return QWidget::eventFilter(Watched, Event);
}
