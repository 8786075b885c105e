/*
 * Asks which records an output takes while a filter is on, and puts the answer into words for the
 * reader of that output. AskOutputScope yields a scope, which OutputScopeWords later turns into
 * text. Both read the filter and the counts from the form when called, so the words fit the answer
 * as long as the filter and table stay the same in between.
 */
#include "commands/uOutputScope.h"

#include <QMessageBox>
#include <QPushButton>

#include "form/uDataForm.h"
#include "widgets/Cp1252.h"

namespace {

QString RecordsWords(int32_t Count) {
  // %L1 groups digits by the locale, so 1234 reads "1,234 records" in English.
  return Count == 1 ? QObject::tr("1 record") : QObject::tr("%L1 records").arg(Count);
}

}  // namespace

TOutputScope AskOutputScope(TDataForm& Form, const QString& Title, const QString& Prefix,
                            QWidget* Owner) {
  if (!Form.ShownRecords().Filtered()) return TOutputScope::All;
  const int32_t InTable = Form.GetRecordCount();
  const int32_t Shown = Form.ShownRecords().Count();
  QMessageBox Box(QMessageBox::Question, Title,
                  QObject::tr("A filter shows %1 of the table's %2. Which records?")
                      .arg(QLocale().toString(Shown), RecordsWords(InTable)),
                  QMessageBox::NoButton, Owner);
  Box.setObjectName(Prefix + QStringLiteral("Scope"));
  QPushButton* All = Box.addButton(
      InTable == 1 ? QObject::tr("All 1 record") : QObject::tr("All %L1 records").arg(InTable),
      QMessageBox::AcceptRole);
  All->setObjectName(QStringLiteral("AllRecords"));
  QPushButton* Filtered =
      Box.addButton(Shown == 1 ? QObject::tr("The 1 record the filter shows")
                               : QObject::tr("The %L1 records the filter shows").arg(Shown),
                    QMessageBox::AcceptRole);
  Filtered->setObjectName(QStringLiteral("ShownRecords"));
  Box.addButton(QMessageBox::Cancel);
  Box.setDefaultButton(All);
  Box.exec();
  // Both record buttons have the accept role, so the button itself is compared. Cancel, or closing
  // the box, matches neither and ends as Cancelled.
  if (Box.clickedButton() == All) return TOutputScope::All;
  if (Box.clickedButton() == Filtered) return TOutputScope::Shown;
  return TOutputScope::Cancelled;
}

QString OutputScopeWords(TDataForm& Form, TOutputScope Scope) {
  if (!Form.ShownRecords().Filtered() || Scope == TOutputScope::Cancelled) return {};
  const int32_t InTable = Form.GetRecordCount();
  // A negative sort field means that no sort is on.
  const QString Order =
      Form.SortField() < 0
          ? QObject::tr("file order")
          : QObject::tr("sorted by %1").arg(FromCp1252(Form.GetFieldName(Form.SortField())));
  const QString Dot = QStringLiteral(" \u00B7 ");
  if (Scope == TOutputScope::All)
    return (InTable == 1 ? QObject::tr("All 1 record")
                         : QObject::tr("All %L1 records").arg(InTable)) +
           Dot + Order;
  // The filter's text is filled in by its own arg call and joined on afterwards, so a "%1" typed
  // in a filter is not taken for a marker of the counts.
  return QObject::tr("Filter: %1").arg(FromCp1252(Form.Engine().Filter().Text())) + Dot + Order +
         Dot + QObject::tr("%L1 of %2").arg(Form.ShownRecords().Count()).arg(RecordsWords(InTable));
}
