// TFindBar: the find bar at the foot of the main window. It never blocks the
// name form: typing in it moves the form's cursor, as the text grows, to the
// next matching record from the current one on; Enter or F3 finds the next
// one, Shift+Enter or Shift+F3 the previous one, wrapping once round the
// table. What came of a search shows in the bar and reaches a screen reader
// as the text field's description. Esc closes the bar and gives the focus
// back to the form's view.
#pragma once

#include <QColor>
#include <QKeySequence>
#include <QPalette>

#include "commands/uFormBar.h"
#include "commands/uRecordFinder.h"

class QLabel;
class QLineEdit;
class QToolButton;

inline const QKeySequence kFindKey{Qt::CTRL | Qt::Key_F};
inline const QKeySequence kFindNextKey{Qt::Key_F3};
inline const QKeySequence kFindPreviousKey{Qt::SHIFT | Qt::Key_F3};

// A search that found nothing: dark red words on a light red field.
inline const QColor kErrorText{0xA5, 0x1D, 0x2D};
inline const QColor kErrorField{0xFF, 0xE5, 0xE5};

class TFindBar : public TFormBar {
  Q_OBJECT

 public:
  explicit TFindBar(QWidget* Parent);

  // The next or previous match after the current record. With no text yet
  // the bar opens to take one.
  void FindNext();
  void FindPrevious();

  QLineEdit* FindText;
  QToolButton* bFindNext;
  QToolButton* bFindPrevious;
  QToolButton* bClose;
  QLabel* FindStatus;

 protected:
  // Shift+Enter finds the previous match, Enter the next.
  void EnterPressed(bool Shift) override;
  // What a search said of the record it reached ("Continued from the top")
  // goes once the user moves on by other means.
  void FormStateChanged() override;

 private:
  void Find(TSearchDirection Direction, bool FromCurrent);
  // Runs the search: what the bar says of it, empty for a plain match.
  QString Search(TSearchDirection Direction, bool FromCurrent);
  void TextEdited();
  // Shows what came of a search, in the bar and to a screen reader; Failed
  // for a search that found nothing.
  void ShowOutcome(const QString& Text, bool Failed = false);

  bool FFailed = false;
  // The record the outcome shown speaks of.
  int32_t FOutcomeAt = -1;
  QPalette FNormalText;
  QPalette FNormalStatus;
};
