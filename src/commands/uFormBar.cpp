/*
 * Builds a tool bar around one labelled text field and routes the keys typed in it, as the shared
 * base of the find and filter bars. One event filter serves the field and the buttons it is
 * installed on: Enter in the field becomes EnterPressed, and Esc the virtual Close, so a subclass
 * that overrides Close also decides what Esc does.
 */
#include "commands/uFormBar.h"

#include <QAccessible>
#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

TFormBar::TFormBar(const QString& Title, const QString& Name, const QString& AccessibleName,
                   QWidget* Parent)
    : QToolBar(Title, Parent) {
  setObjectName(Name);
  setAccessibleName(AccessibleName);
  setMovable(false);
  setFloatable(false);
  toggleViewAction()->setVisible(false);

  addWidget(new QLabel(Title + u':', this));
  FText = new QLineEdit(this);
  FText->setAccessibleName(Title);
  FText->setPlaceholderText(tr("Name or ID"));
  FText->setMaximumWidth(320);
  FText->installEventFilter(this);
  addWidget(FText);
}

void TFormBar::Follow(TDataForm* Form) {
  // Cuts the old form's connections first, so that following a form again does not call
  // FormStateChanged twice for one signal.
  if (FForm) disconnect(FForm, nullptr, this, nullptr);
  FForm = Form;
  if (FForm) connect(FForm, &TDataForm::StateChanged, this, &TFormBar::FormStateChanged);
}

void TFormBar::Open() {
  show();
  FText->setFocus(Qt::ShortcutFocusReason);
  FText->selectAll();
}

void TFormBar::Close() {
  hide();
  if (FForm) FForm->FocusView();
}

void TFormBar::Describe(const QString& Text) {
  // An unchanged text raises no event, so a state shown again is not announced again.
  if (FText->accessibleDescription() == Text) return;
  FText->setAccessibleDescription(Text);
  QAccessibleEvent Changed(FText, QAccessible::DescriptionChanged);
  QAccessible::updateAccessibility(&Changed);
}

bool TFormBar::eventFilter(QObject* Watched, QEvent* Event) {
  const bool Press = Event->type() == QEvent::KeyPress;
  // Taken ahead of any window shortcut on the same keys, so that inside the
  // bar they act on the bar.
  if (!Press && Event->type() != QEvent::ShortcutOverride)
    return QToolBar::eventFilter(Watched, Event);
  const auto* Key = static_cast<QKeyEvent*>(Event);
  const bool Enter = Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter;
  if (Key->key() == Qt::Key_Escape || (Enter && Watched == FText)) {
    Event->accept();
    // An accepted ShortcutOverride makes Qt send the key on as a KeyPress instead of firing a
    // shortcut. The work waits for that press, so it is done once.
    if (!Press) return false;
    if (Enter)
      EnterPressed(Key->modifiers() & Qt::ShiftModifier);
    else
      Close();
    return true;
  }
  return QToolBar::eventFilter(Watched, Event);
}

QToolButton* TFormBar::AddCloseButton(const QString& Name, const QString& Tip) {
  auto* Gap = new QWidget(this);
  Gap->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  addWidget(Gap);
  auto* Button = new QToolButton(this);
  Button->setText(QStringLiteral("\u2715"));
  Button->setAccessibleName(Name);
  Button->setToolTip(Tip);
  Button->installEventFilter(this);
  addWidget(Button);
  return Button;
}
