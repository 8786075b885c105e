#include "commands/uFilterBar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTimer>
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
  FWatch = new QTimer(this);
  FWatch->setInterval(1000);  // as often as the status bar measures the table
  connect(FWatch, &QTimer::timeout, this, &TFilterBar::NoticeOtherCopies);
  FWatch->start();
  hide();
}

void TFilterBar::NoticeOtherCopies() {
  if (!FForm || !FForm->FileOpen() || FApplying || !FForm->ShownRecords().Filtered()) return;
  // Not under a dialog (an export reads the positions shown), nor over a
  // pending edit, whose position must go on naming its record.
  if (QApplication::activeModalWidget() || FForm->Modified() || FForm->Inserting()) return;
  const int32_t Count = FForm->GetRecordCount();
  if (Count == FSeenCount) return;
  FSeenCount = Count;
  const int32_t Slot = CurrentSlot();
  TShownRecords& Shown = FForm->ShownRecords();
  FForm->SortIndex();
  Shown.RefreshFilter(Shown.FilterSlots());
  FForm->GoToRecord(Slot >= 0 ? Shown.PositionOf(Slot) : 0);
  ShowState();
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
  FSeenCount = Records;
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
// that, Return applies it, and the bar says meanwhile what the list shows.
void TFilterBar::TextEdited() {
  if (!FForm || !FForm->FileOpen()) return;
  if (FSecondsPerRecord * FForm->GetRecordCount() >= kLiveSeconds) {
    ShowState();
    return;
  }
  Apply();
}

bool TFilterBar::TextApplied() const {
  const QString Typed = FilterText->text();
  const TRecordFilter& Filter = FForm->Engine().Filter();
  if (!Filter.Active()) return Typed.isEmpty();
  return IsCp1252Text(Typed) ? ToCp1252(Typed) == Filter.Text() : false;
}

QString TFilterBar::StateText() const {
  TShownRecords& Shown = FForm->ShownRecords();
  const TRecordFilter& Filter = FForm->Engine().Filter();
  // The list and the box never disagree without a word.
  if (!TextApplied()) {
    const QString Typed = FilterText->text();
    if (!Filter.Active()) return tr("Showing every record: press Enter for '%1'").arg(Typed);
    const QString Applied = FromCp1252(Filter.Text());
    if (Typed.isEmpty()) return tr("Showing '%1': press Enter for every record").arg(Applied);
    return tr("Showing '%1': press Enter for '%2'").arg(Applied, Typed);
  }
  if (!Shown.Filtered()) return {};
  const int32_t Count = Shown.Count();
  const int32_t Matches = Filter.Matches();
  // Records saved while filtered stay shown whether they match or not.
  if (Matches != Count) {
    if (Matches == 1) return tr("%L1 shown, 1 matches; Enter applies again").arg(Count);
    return tr("%L1 shown, %L2 match; Enter applies again").arg(Count).arg(Matches);
  }
  if (Count == 0) return tr("No record matches");
  return Count == 1 ? tr("1 record matches") : tr("%L1 records match").arg(Count);
}

void TFilterBar::ShowState() {
  if (!isVisible() || !FForm) return;
  ShowOutcome(StateText());
}

void TFilterBar::ShowOutcome(const QString& Text) {
  FilterStatus->setText(Text);
  Describe(Text);
}
