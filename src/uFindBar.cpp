#include "uFindBar.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace {

QToolButton* AddButton(QToolBar* Bar, const QString& Text, const QString& Name,
                       const QString& Tip) {
  auto* Button = new QToolButton(Bar);
  Button->setText(Text);
  Button->setAccessibleName(Name);
  Button->setToolTip(Tip);
  Bar->addWidget(Button);
  return Button;
}

}  // namespace

TFindBar::TFindBar(QWidget* Parent) : QToolBar(tr("Find"), Parent) {
  setObjectName(QStringLiteral("FindBar"));
  setAccessibleName(tr("Find bar"));
  // It belongs where it is: not moved, floated, or offered in the toolbars'
  // context menu, where hiding it would lose the way back but for Ctrl+F.
  setMovable(false);
  setFloatable(false);
  toggleViewAction()->setVisible(false);

  addWidget(new QLabel(tr("Find:"), this));
  FindText = new QLineEdit(this);
  FindText->setAccessibleName(tr("Find"));
  FindText->setPlaceholderText(tr("Name or ID"));
  FindText->setClearButtonEnabled(true);
  FindText->setMaximumWidth(320);
  FindText->installEventFilter(this);
  addWidget(FindText);
  bFindNext = AddButton(this, tr("Next"), tr("Find next"),
                        tr("Find next (%1)").arg(kFindNextKey.toString(QKeySequence::NativeText)));
  bFindPrevious =
      AddButton(this, tr("Previous"), tr("Find previous"),
                tr("Find previous (%1)").arg(kFindPreviousKey.toString(QKeySequence::NativeText)));
  FindStatus = new QLabel(this);
  FindStatus->setObjectName(QStringLiteral("FindStatus"));
  FindStatus->setMinimumWidth(FindStatus->fontMetrics().horizontalAdvance(tr("Not found")) * 3);
  addWidget(FindStatus);
  bClose = AddButton(this, QStringLiteral("\u2715"), tr("Close find bar"), tr("Close (Esc)"));
  for (QToolButton* Button : {bFindNext, bFindPrevious, bClose}) Button->installEventFilter(this);

  connect(FindText, &QLineEdit::textEdited, this, &TFindBar::TextEdited);
  connect(bFindNext, &QToolButton::clicked, this, &TFindBar::FindNext);
  connect(bFindPrevious, &QToolButton::clicked, this, &TFindBar::FindPrevious);
  connect(bClose, &QToolButton::clicked, this, &TFindBar::Close);
  hide();
}

void TFindBar::Open() {
  show();
  FindText->setFocus(Qt::ShortcutFocusReason);
  FindText->selectAll();
}

void TFindBar::FindNext() {
  if (FindText->text().isEmpty()) return Open();
  Find(TSearchDirection::Forward, false);
}

void TFindBar::FindPrevious() {
  if (FindText->text().isEmpty()) return Open();
  Find(TSearchDirection::Backward, false);
}

// F3 with the bar closed searches for its last text from wherever the focus
// is; the bar comes back, without the focus, to show what came of it.
void TFindBar::Find(TSearchDirection Direction, bool FromCurrent) {
  show();
  ShowOutcome(Search(Direction, FromCurrent));
}

void TFindBar::Close() {
  hide();
  if (FForm) FForm->FocusView();
}

// Typing looks from the current record on, so that a longer text stays on a
// record that still matches it.
void TFindBar::TextEdited() {
  if (FindText->text().isEmpty()) return ShowOutcome({});
  Find(TSearchDirection::Forward, true);
}

QString TFindBar::Search(TSearchDirection Direction, bool FromCurrent) {
  if (!FForm) return {};
  switch (FForm->Finder().FindRecord(FindText->text(), Direction, FromCurrent)) {
    case TFindOutcome::Found:
      return {};
    case TFindOutcome::FoundWrapped:
      return Direction == TSearchDirection::Forward ? tr("Continued from the top")
                                                    : tr("Continued from the bottom");
    case TFindOutcome::NotFound:
      return tr("Not found");
    case TFindOutcome::Stopped:
      return tr("Stopped");
    case TFindOutcome::Failed:
      // The search stops at the record whose edit could not be saved.
      return FForm->SaveFailed() ? tr("Not saved: %1").arg(FForm->SaveErrorReason())
                                 : tr("The table could not be read");
  }
  return {};
}

void TFindBar::ShowOutcome(const QString& Text) {
  FindStatus->setText(Text);
  if (FindText->accessibleDescription() == Text) return;
  FindText->setAccessibleDescription(Text);
  QAccessibleEvent Changed(FindText, QAccessible::DescriptionChanged);
  QAccessible::updateAccessibility(&Changed);
}

bool TFindBar::eventFilter(QObject* Watched, QEvent* Event) {
  const bool Press = Event->type() == QEvent::KeyPress;
  // Taken ahead of any window shortcut on the same keys, so that inside the
  // bar they act on the bar.
  if (!Press && Event->type() != QEvent::ShortcutOverride)
    return QToolBar::eventFilter(Watched, Event);
  const auto* Key = static_cast<QKeyEvent*>(Event);
  const bool Enter = Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter;
  if (Key->key() == Qt::Key_Escape || (Enter && Watched == FindText)) {
    Event->accept();
    if (!Press) return false;
    if (!Enter)
      Close();
    else if (Key->modifiers() & Qt::ShiftModifier)
      FindPrevious();
    else
      FindNext();
    return true;
  }
  return QToolBar::eventFilter(Watched, Event);
}
