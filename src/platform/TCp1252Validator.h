// Accepts only text that the Windows-1252 code page can hold, so that an edit
// box never shows a character that would be stored differently.
#pragma once

#include <QValidator>

class TCp1252Validator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& Input, int& Pos) const override;
};
