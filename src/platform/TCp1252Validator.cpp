#include "platform/TCp1252Validator.h"

#include "uStrUtils.h"

QValidator::State TCp1252Validator::validate(QString& Input, int&) const {
  return IsCp1252Text(Input) ? Acceptable : Invalid;
}
