#include "form/uTableWords.h"

#include "widgets/Cp1252.h"

QString TableErrorSentence(TTableError Error) {
  QString Text = QString::fromUtf8(TableErrorReason(Error));
  if (!Text.isEmpty()) Text = Text.front().toUpper() + Text.mid(1) + u'.';
  return Text;
}

TTextRule TableTextRule() {
  return {IsCp1252Text,
          QStringLiteral("This table cannot store the character \u201C%1\u201D (%2).")};
}
