#include "platform/TCp1252Validator.h"

#include "platform/Cp1252.h"

QValidator::State TCp1252Validator::validate(QString& Input, int&) const {
  return IsCp1252Text(Input) ? Acceptable : Invalid;
}
