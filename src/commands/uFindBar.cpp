#include "commands/uFindBar.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "commands/uFormCommands.h"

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

TFindBar::TFindBar(QWidget* Parent)
    : TFormBar(tr("Find"), QStringLiteral("FindBar"), tr("Find bar"), Parent) {
  FindText = FText;
  FindText->setClearButtonEnabled(true);
  // Qt's clear button carries no name of its own for a screen reader.
  if (auto* Clear = FindText->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction")))
    Clear->setText(tr("Clear"));
  for (auto* Button : FindText->findChildren<QToolButton*>()) {
    Button->setAccessibleName(tr("Clear the find text"));
    Button->setToolTip(tr("Clear"));
  }
  bFindNext = AddButton(this, tr("Next"), tr("Find next"),
                        tr("Find next (%1)").arg(kFindNextKey.toString(QKeySequence::NativeText)));
  bFindPrevious =
      AddButton(this, tr("Previous"), tr("Find previous"),
                tr("Find previous (%1)").arg(kFindPreviousKey.toString(QKeySequence::NativeText)));
  FindStatus = new QLabel(this);
  FindStatus->setObjectName(QStringLiteral("FindStatus"));
  FindStatus->setMinimumWidth(FindStatus->fontMetrics().horizontalAdvance(tr("Not found")) * 3);
  addWidget(FindStatus);
  bClose = AddCloseButton(tr("Close find bar"), tr("Close (Esc)"));
  for (QToolButton* Button : {bFindNext, bFindPrevious}) Button->installEventFilter(this);

  FNormalText = FindText->palette();
  FNormalStatus = FindStatus->palette();
  connect(FindText, &QLineEdit::textEdited, this, &TFindBar::TextEdited);
  connect(bFindNext, &QToolButton::clicked, this, &TFindBar::FindNext);
  connect(bFindPrevious, &QToolButton::clicked, this, &TFindBar::FindPrevious);
  connect(bClose, &QToolButton::clicked, this, &TFindBar::Close);
  hide();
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

void TFindBar::FormStateChanged() {
  if (FForm && FForm->Current() != FOutcomeAt) ShowOutcome({});
}

void TFindBar::EnterPressed(bool Shift) {
  if (Shift)
    FindPrevious();
  else
    FindNext();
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
  const TFindOutcome Outcome =
      TFormCommands::Of(*FForm).Finder().FindRecord(FindText->text(), Direction, FromCurrent);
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
  Describe(Text);
}
