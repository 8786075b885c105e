// TRecordStatus, the main window's status bar: which record of how many the
// data form shows ("Record 5 of 120", "New record", or "Record no longer in
// the table" while the user is asked about an edit whose record went; with a
// filter, "Record 3 of 10 (filter: 1,000,000 records in the table)"), in
// which order ("File order", "Sorted by LastName"), and, while the form's
// caption shows "Save Error ", why the save failed, or under "Load Error "
// why the table could not be opened. Numbers are written as the user's locale
// writes them. Each part is a label of its own, so that a screen reader can
// read it; the bar's accessible name holds them all.
#pragma once

#include <QPointer>
#include <QStatusBar>

class QLabel;
class QTimer;
class TDataForm;

class TRecordStatus : public QStatusBar {
  Q_OBJECT

 public:
  explicit TRecordStatus(QWidget* Parent);

  // Follows Form from now on: every change it reports, and, between them,
  // records that other programs add to or remove from its table.
  void Follow(TDataForm* Form);

  QString PositionText() const;
  QString OrderText() const;
  QString ReasonText() const;

  // Reads the form's state again.
  void Refresh();

 private:
  QPointer<TDataForm> FForm;
  QLabel* FPosition;
  QLabel* FOrder;
  QLabel* FReason;
  QTimer* FPoll;
};
