// TFormBar: a bar at the foot of the main window that works on the name form
// through a text field for a name or an ID (the find bar, the filter bar). It
// stays where it is: not moved, floated, or offered in the toolbars' context
// menu, where hiding it would lose the way back but for its key. Inside it,
// Esc closes it and Enter in its text field acts on the text, ahead of any
// window shortcut on the same keys. What it says of its work reaches a screen
// reader as the text field's description.
#pragma once

#include <QPointer>
#include <QToolBar>

#include "form/uDataForm.h"

class QLineEdit;
class QToolButton;

class TFormBar : public QToolBar {
  Q_OBJECT

 public:
  // The form the bar works on; none until it exists.
  void Follow(TDataForm* Form);
  // Shows the bar with the focus in its text, all of it selected, so that
  // typing replaces it.
  virtual void Open();
  // Hides the bar; the focus goes back to the form's view.
  virtual void Close();

 protected:
  // Title names the bar ("Find") and labels its text field; Name is the
  // bar's object name, AccessibleName its name for a screen reader.
  TFormBar(const QString& Title, const QString& Name, const QString& AccessibleName,
           QWidget* Parent);

  // Enter in the text field, with Shift held or not.
  virtual void EnterPressed(bool Shift) = 0;
  // The form's StateChanged, while the bar follows it.
  virtual void FormStateChanged() {}
  // Tells a screen reader what the bar now says, as the field's description.
  void Describe(const QString& Text);
  // Adds the close button, with its name and tip, at the bar's end, where
  // such bars keep it; Esc and Enter on it are the bar's.
  QToolButton* AddCloseButton(const QString& Name, const QString& Tip);

  bool eventFilter(QObject* Watched, QEvent* Event) override;

  QLineEdit* FText;
  QPointer<TDataForm> FForm;
};
