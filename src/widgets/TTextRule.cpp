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
  QString Refused;
  for (qsizetype i = 0; i < Text.size() && Refused.isEmpty(); ++i) {
    const qsizetype Length = Text[i].isHighSurrogate() && i + 1 < Text.size() ? 2 : 1;
    if (!Rule.Accepts(Text.mid(i, Length))) Refused = Text.mid(i, Length);
    i += Length - 1;
  }
  if (Refused.isEmpty()) return;
  QApplication::beep();
  if (!Near) return;
  const QRect Under = Area.isEmpty() ? Near->rect() : Area;
  const QString Code =
      QStringLiteral("U+%1").arg(Refused.toUcs4().value(0), 4, 16, QChar('0')).toUpper();
  QToolTip::showText(Near->mapToGlobal(Under.bottomLeft()), Rule.Refusal.arg(Refused, Code), Near,
                     Under);
}
