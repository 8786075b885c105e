/*
 * Turns away edits with a character that has no Windows-1252 byte. validate decides, and
 * SignRefusedText then searches the text again for the first such character to name it.
 */
#include "platform/TCp1252Validator.h"

#include <QApplication>
#include <QToolTip>
#include <QWidget>

#include "platform/Cp1252.h"

QValidator::State TCp1252Validator::validate(QString& Input, int&) const {
  if (IsCp1252Text(Input)) return Acceptable;
  // A parent that is missing or is no widget makes the cast null, and the sign is then the beep
  // alone.
  SignRefusedText(qobject_cast<QWidget*>(parent()), Input);
  return Invalid;
}

void SignRefusedText(QWidget* Near, const QString& Text, const QRect& Area) {
  // A character outside the basic plane is two QChars; it is named whole.
  QString Refused;
  for (qsizetype i = 0; i < Text.size() && Refused.isEmpty(); ++i) {
    const qsizetype Length = Text[i].isHighSurrogate() && i + 1 < Text.size() ? 2 : 1;
    if (!IsCp1252Text(Text.mid(i, Length))) Refused = Text.mid(i, Length);
    i += Length - 1;
  }
  if (Refused.isEmpty()) return;
  QApplication::beep();
  if (!Near) return;
  const QRect Under = Area.isEmpty() ? Near->rect() : Area;
  // At least four hexadecimal digits: U+0416 keeps its leading zero, while U+1F600 takes five.
  const QString Code =
      QStringLiteral("U+%1").arg(Refused.toUcs4().value(0), 4, 16, QChar('0')).toUpper();
  QToolTip::showText(Near->mapToGlobal(Under.bottomLeft()),
                     QStringLiteral("This table cannot store the character \u201C%1\u201D (%2).")
                         .arg(Refused, Code),
                     Near, Under);
}
