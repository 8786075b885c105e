#include "widgets/TTextRule.h"

#include <QApplication>
#include <QToolTip>
#include <QWidget>

QValidator::State TTextValidator::validate(QString& Input, int&) const {
  if (FRule.Accepts(Input)) return Acceptable;
  SignRefusedText(qobject_cast<QWidget*>(parent()), Input, FRule);
  return Invalid;
}

void SignRefusedText(QWidget* Near, const QString& Text, const TTextRule& Rule, const QRect& Area) {
  // A character outside the basic plane is two QChars; it is named whole.
  // The first one refused alone, or else the first the text so far cannot
  // go on with (a minus sign after a digit).
  QString Refused;
  for (const bool Alone : {true, false}) {
    for (qsizetype i = 0; i < Text.size() && Refused.isEmpty(); ++i) {
      const qsizetype Length = Text[i].isHighSurrogate() && i + 1 < Text.size() ? 2 : 1;
      if (!Rule.Accepts(Alone ? Text.mid(i, Length) : Text.left(i + Length)))
        Refused = Text.mid(i, Length);
      i += Length - 1;
    }
    if (!Refused.isEmpty()) break;
  }
  if (Refused.isEmpty()) return;
  const QString Code =
      QStringLiteral("U+%1").arg(Refused.toUcs4().value(0), 4, 16, QChar('0')).toUpper();
  QString Words = Rule.Refusal;
  Words.replace(QStringLiteral("%1"), Refused).replace(QStringLiteral("%2"), Code);
  SignRefusal(Near, Words, Area);
}

void SignRefusal(QWidget* Near, const QString& Words, const QRect& Area) {
  QApplication::beep();
  if (!Near) return;
  const QRect Under = Area.isEmpty() ? Near->rect() : Area;
  QToolTip::showText(Near->mapToGlobal(Under.bottomLeft()), Words, Near, Under);
}
