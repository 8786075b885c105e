// Accepts only text that the Windows-1252 code page can hold, so that an edit
// box never shows a character that would be stored differently. A refused
// character is not dropped silently: the user hears the system beep and sees
// a tooltip by the edit box naming the character.
#pragma once

#include <QRect>
#include <QValidator>

class TCp1252Validator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& Input, int& Pos) const override;
};

// The sign for Text holding a character the table cannot store: the beep and
// a tooltip naming the first such character, below Area of Near (below all
// of Near when Area is empty). Does nothing for text the table can store.
void SignRefusedText(QWidget* Near, const QString& Text, const QRect& Area = {});
