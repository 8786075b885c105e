// TFilterBar: the filter bar at the foot of the main window. The text typed in
// it restricts the records the name form shows, in both views and either
// order, to those whose LastName or FirstName holds it in any case, or whose
// ID it is (the find's rule). Return applies it; typing applies it at once
// while that takes less than a tenth of a second on the table at hand. Esc,
// the close button, or the filter command again shows every record again,
// the cursor on the record it was on. A long pass shows its progress after
// half a second, and Esc stops it, the filter left as it was. What the
// filter shows is told in the bar and to a screen reader as the text field's
// description: how many records match, how many of those shown no longer do
// (records saved while filtered stay shown), and, while the box holds
// another text than the one applied, which text the list shows. Records this
// window or another copy adds join the records shown when they match.
#pragma once

#include <QKeySequence>

#include "commands/uFormBar.h"

class QLabel;
class QTimer;
class QToolButton;

// The key spreadsheets give their filter.
inline const QKeySequence kFilterKey{Qt::CTRL | Qt::SHIFT | Qt::Key_L};

class TFilterBar : public TFormBar {
  Q_OBJECT

 public:
  explicit TFilterBar(QWidget* Parent);

  // Opens the bar, or, when it is open, closes it and shows every record.
  void Toggle();
  // Shows the bar with the focus in its text, all of it selected, and what
  // the filter shows now.
  void Open() override;
  // Applies the bar's text; an empty text shows every record.
  void Apply();
  // Shows every record again, hides the bar and gives the focus back to the
  // form's view. A pending edit that cannot be saved keeps the filter and the
  // bar as they are, as the cursor's position would then name another record.
  void Close() override;

  // Typing applies the text at once while a pass over the table is expected
  // to take less than this.
  static constexpr double kLiveSeconds = 0.1;
  // What a pass takes per record until one has been timed: a little slower
  // than a plain read of a cached file on this kind of machine.
  static constexpr double kFirstSecondsPerRecord = 100e-9;
  // Tests set what a pass is expected to take per record.
  void SetSecondsPerRecord(double Seconds) { FSecondsPerRecord = Seconds; }
  // How long a pass runs before it shows its progress, which can stop it
  // (500 ms by default, as the find's).
  void SetProgressAfter(int Ms) { FProgressAfterMs = Ms; }

  QLineEdit* FilterText;
  QToolButton* bClose;
  QLabel* FilterStatus;

 protected:
  // Enter applies the text, with Shift or without.
  void EnterPressed(bool Shift) override;
  void FormStateChanged() override { ShowState(); }

 private:
  void TextEdited();
  // Clears the filter, the cursor staying on its record. False when a
  // pending edit could not be saved.
  bool ShowEveryRecord();
  // Saves a pending edit before the positions change meaning; false, with
  // the reason in the bar, when it could not be saved.
  bool SavePending();
  // The slot of the record the cursor shows; -1 for none (a new record).
  int32_t CurrentSlot();
  // What the filter shows now, in the bar and to a screen reader.
  void ShowState();
  QString StateText() const;
  // Whether the list shows what the box holds.
  bool TextApplied() const;
  void ShowOutcome(const QString& Text);

  // Records another copy added: the filter's rule applied to them once the
  // record count shows them, as the status bar notices them.
  void NoticeOtherCopies();
  QTimer* FWatch;
  int32_t FSeenCount = -1;

  double FSecondsPerRecord = kFirstSecondsPerRecord;
  int FProgressAfterMs = 500;
  // Set while a pass runs: a key typed meanwhile starts no second one.
  bool FApplying = false;
};
