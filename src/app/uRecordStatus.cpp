#include "app/uRecordStatus.h"

#include <QLabel>
#include <QTimer>

#include "form/uDataForm.h"
#include "widgets/Cp1252.h"

namespace {

// Another copy of the program appends or a table is put in place without any
// event here; measuring the file this often costs nothing and keeps the count
// close to the truth.
constexpr int kPollMilliseconds = 1000;

void SetLabel(QLabel* Label, const QString& Text, bool Shown = true) {
  // An unchanged text raises no event a screen reader would announce again.
  if (Label->text() != Text) Label->setText(Text);
  Label->setVisible(Shown && !Text.isEmpty());
}

}  // namespace

TRecordStatus::TRecordStatus(QWidget* Parent) : QStatusBar(Parent) {
  setObjectName(QStringLiteral("RecordStatus"));
  setSizeGripEnabled(false);
  FPosition = new QLabel(this);
  FPosition->setObjectName(QStringLiteral("Position"));
  FOrder = new QLabel(this);
  FOrder->setObjectName(QStringLiteral("Order"));
  FReason = new QLabel(this);
  FReason->setObjectName(QStringLiteral("Reason"));
  for (QLabel* Label : {FPosition, FOrder, FReason}) {
    Label->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    Label->setFocusPolicy(Qt::NoFocus);  // Tab stays among the record's controls
    Label->setContentsMargins(4, 0, 12, 0);
    Label->hide();
  }
  // The record and the order stand at the right, where a temporary message
  // (showMessage, as after an export) never reaches; the reason of a failed
  // save takes the left, and gives way to such a message while it shows.
  addWidget(FReason, 1);
  addPermanentWidget(FPosition);
  addPermanentWidget(FOrder);
  connect(this, &QStatusBar::messageChanged, this, &TRecordStatus::Refresh);
  FPoll = new QTimer(this);
  FPoll->setInterval(kPollMilliseconds);
  connect(FPoll, &QTimer::timeout, this, &TRecordStatus::Refresh);
}

void TRecordStatus::Follow(TDataForm* Form) {
  if (FForm == Form) return;
  if (FForm) disconnect(FForm, nullptr, this, nullptr);
  FForm = Form;
  if (FForm) connect(FForm, &TDataForm::StateChanged, this, &TRecordStatus::Refresh);
  Refresh();
  FPoll->start();
}

QString TRecordStatus::PositionText() const {
  if (!FForm) return {};
  if (!FForm->FileOpen()) return tr("No table");
  if (FForm->RecordGone()) return tr("Record no longer in the table");
  const int32_t Count = FForm->GetRecordCount();
  if (FForm->ShownRecords().Filtered()) {
    const QString InTable =
        Count == 1 ? tr("1 record in the table") : tr("%L1 records in the table").arg(Count);
    const int32_t Shown = FForm->ShownRecords().Count();
    if (FForm->Inserting()) return tr("New record (filter: %1)").arg(InTable);
    if (Shown == 0) return tr("No record matches the filter (%1)").arg(InTable);
    return tr("Record %L1 of %L2 (filter: %3)").arg(FForm->Current() + 1).arg(Shown).arg(InTable);
  }
  // On an empty table the form shows a record that a save makes the first.
  if (FForm->Inserting() || Count == 0) return tr("New record");
  return tr("Record %L1 of %L2").arg(FForm->Current() + 1).arg(Count);
}

QString TRecordStatus::OrderText() const {
  if (!FForm || !FForm->FileOpen()) return {};
  const int32_t Field = FForm->SortField();
  if (Field < 0) return tr("File order");
  return tr("Sorted by %1").arg(FromCp1252(FForm->GetFieldName(Field)));
}

QString TRecordStatus::ReasonText() const {
  if (FForm && !FForm->LoadErrorReason().isEmpty()) return FForm->LoadErrorReason();
  if (!FForm || !FForm->SaveFailed()) return {};
  return tr("Not saved: %1").arg(FForm->SaveErrorReason());
}

void TRecordStatus::Refresh() {
  SetLabel(FPosition, PositionText());
  SetLabel(FOrder, OrderText());
  SetLabel(FReason, ReasonText(), currentMessage().isEmpty());
  QStringList Parts;
  for (const QLabel* Label : {FPosition, FOrder, FReason})
    if (!Label->text().isEmpty()) Parts << Label->text();
  setAccessibleName(Parts.join(QStringLiteral(", ")));
}
