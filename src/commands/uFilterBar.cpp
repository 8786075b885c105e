#include "commands/uFilterBar.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QToolButton>
#include <algorithm>

#include "commands/uScanProgress.h"
#include "widgets/Cp1252.h"

TFilterBar::TFilterBar(QWidget* Parent)
    : TFormBar(tr("Filter"), QStringLiteral("FilterBar"), tr("Filter bar"), Parent) {
  FilterText = FText;
  FilterText->setObjectName(QStringLiteral("FilterText"));
  FilterStatus = new QLabel(this);
  FilterStatus->setObjectName(QStringLiteral("FilterStatus"));
  addWidget(FilterStatus);
  bClose = AddCloseButton(tr("Show every record"), tr("Show every record (Esc)"));

  connect(FilterText, &QLineEdit::textEdited, this, &TFilterBar::TextEdited);
  connect(bClose, &QToolButton::clicked, this, &TFilterBar::Close);
  hide();
}

void TFilterBar::Toggle() {
  if (isVisible())
    Close();
  else
    Open();
}

void TFilterBar::Open() {
  TFormBar::Open();
  ShowState();
}

void TFilterBar::Close() {
  if (!ShowEveryRecord()) return;
  TFormBar::Close();
}

void TFilterBar::EnterPressed(bool) {
  Apply();
}

int32_t TFilterBar::CurrentSlot() {
  if (FForm->Inserting() || FForm->Current() >= FForm->ShownRecords().Count()) return -1;
  return FForm->RecordSlot(FForm->Current());
}

bool TFilterBar::SavePending() {
  if (!FForm->Modified() || FForm->Post()) return true;
  ShowOutcome(tr("Not saved: %1").arg(FForm->SaveErrorReason()));
  return false;
}

bool TFilterBar::ShowEveryRecord() {
  if (!FForm || !FForm->FileOpen() || !FForm->ShownRecords().Filtered()) return true;
  if (!SavePending()) return false;
  const int32_t Slot = CurrentSlot();
  FForm->Engine().Filter().Clear();
  TShownRecords& Shown = FForm->ShownRecords();
  FForm->GoToRecord(Slot >= 0 ? Shown.PositionOf(Slot) : Shown.Count() - 1);
  ShowState();
  return true;
}

void TFilterBar::Apply() {
  if (!FForm || !FForm->FileOpen() || FApplying) return;
  const QString Text = FilterText->text();
  if (Text.isEmpty()) {
    ShowEveryRecord();
    return;
  }
  if (!SavePending()) return;
  const int32_t Slot = CurrentSlot();
  // A character the code page cannot hold is in no record; an empty text
  // matches none.
  const std::string Wanted = IsCp1252Text(Text) ? ToCp1252(Text) : std::string();
  const int32_t Records = FForm->GetRecordCount();
  QElapsedTimer Took;
  Took.start();
  TFilterOutcome Outcome;
  {
    TScanProgress Progress(FForm, FProgressAfterMs, tr("Filtering records..."),
                           QStringLiteral("FilterProgress"));
    FApplying = true;
    Outcome =
        FForm->Engine().ApplyFilter(FForm->ShownRecords().UnfilteredOrder(), Wanted, &Progress);
    FApplying = false;
  }
  if (Records > 0) FSecondsPerRecord = static_cast<double>(Took.nsecsElapsed()) * 1e-9 / Records;
  switch (Outcome) {
    case TFilterOutcome::Stopped:
      return ShowOutcome(tr("Stopped"));
    case TFilterOutcome::ReadFailed:
      return ShowOutcome(tr("The table could not be read"));
    case TFilterOutcome::Applied:
      break;
  }
  // The record the cursor was on, when the filter shows it; else the first.
  FForm->GoToRecord(Slot >= 0 ? FForm->ShownRecords().PositionOf(Slot) : 0);
  ShowState();
}

// Typing applies the text while that is quick; on a table too large for
// that, Return applies it.
void TFilterBar::TextEdited() {
  if (!FForm || !FForm->FileOpen()) return;
  if (FSecondsPerRecord * FForm->GetRecordCount() >= kLiveSeconds) {
    ShowOutcome(tr("Press Enter to filter"));
    return;
  }
  Apply();
}

void TFilterBar::ShowState() {
  if (!isVisible() || !FForm) return;
  if (!FForm->ShownRecords().Filtered()) return ShowOutcome({});
  const int32_t Count = FForm->ShownRecords().Count();
  if (Count == 0) return ShowOutcome(tr("No record matches"));
  ShowOutcome(Count == 1 ? tr("1 record matches") : tr("%L1 records match").arg(Count));
}

void TFilterBar::ShowOutcome(const QString& Text) {
  FilterStatus->setText(Text);
  Describe(Text);
}
