#include "uFindBar.h"

#include <QAccessible>
#include <QAction>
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
  // Qt's clear button carries no name of its own for a screen reader.
  if (auto* Clear = FindText->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction")))
    Clear->setText(tr("Clear"));
  for (auto* Button : FindText->findChildren<QToolButton*>()) {
    Button->setAccessibleName(tr("Clear the find text"));
    Button->setToolTip(tr("Clear"));
  }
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
  // The close button sits at the bar's end, where such bars keep it.
  auto* Gap = new QWidget(this);
  Gap->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  addWidget(Gap);
  bClose = AddButton(this, QStringLiteral("\u2715"), tr("Close find bar"), tr("Close (Esc)"));
  for (QToolButton* Button : {bFindNext, bFindPrevious, bClose}) Button->installEventFilter(this);

  FNormalText = FindText->palette();
  FNormalStatus = FindStatus->palette();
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
  const QString Outcome = Search(Direction, FromCurrent);
  ShowOutcome(Outcome, FFailed);
}

void TFindBar::Follow(TDataForm* Form) {
  if (FForm) disconnect(FForm, nullptr, this, nullptr);
  FForm = Form;
  // What a search said of the record it reached ("Continued from the top")
  // goes once the user moves on by other means.
  if (FForm)
    connect(FForm, &TDataForm::StateChanged, this, [this] {
      if (FForm && FForm->Current() != FOutcomeAt) ShowOutcome({});
    });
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
  FFailed = false;
  if (!FForm) return {};
  const TFindOutcome Outcome = FForm->Finder().FindRecord(FindText->text(), Direction, FromCurrent);
  FFailed = Outcome == TFindOutcome::NotFound || Outcome == TFindOutcome::Failed;
  switch (Outcome) {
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

void TFindBar::ShowOutcome(const QString& Text, bool Failed) {
  FOutcomeAt = FForm ? FForm->Current() : -1;
  FindStatus->setText(Text);
  // A search that found nothing shows as an error, as editors show it: the
  // text in the error colour and the field tinted, besides the words.
  QPalette Status = FNormalStatus;
  QPalette Field = FNormalText;
  if (Failed) {
    Status.setColor(QPalette::WindowText, kErrorText);
    Field.setColor(QPalette::Base, kErrorField);
  }
  FindStatus->setPalette(Status);
  FindText->setPalette(Field);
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
