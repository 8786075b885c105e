/*
 * The two rules each pair a test of a text with the message for a refusal, whose open places are
 * left for the caller to fill.
 */
#include "form/uTableWords.h"

#include <QRegularExpression>
#include <limits>

#include "widgets/Cp1252.h"

QString TableErrorSentence(TTableError Error) {
  QString Text = QString::fromUtf8(TableErrorReason(Error));
  // An empty reason has no first character to raise, so it stays empty.
  if (!Text.isEmpty()) Text = Text.front().toUpper() + Text.mid(1) + u'.';
  return Text;
}

TTextRule TableTextRule() {
  return {IsCp1252Text,
          QStringLiteral("This table cannot store the character \u201C%1\u201D (%2).")};
}

// The two limits fill %1 and %2 at once; %3 then becomes %1, the place for the refused text.
TTextRule NumberTextRule() {
  return {[](const QString& Text) {
            static const QRegularExpression Number(QStringLiteral("^-?[0-9]*$"));
            if (!Number.match(Text).hasMatch()) return false;
            if (Text.isEmpty() || Text == u'-') return true;
            bool Ok = false;
            const qlonglong Value = Text.toLongLong(&Ok);
            // Ok is false for digits beyond even 64 bits, which the pattern lets through.
            return Ok && Value >= std::numeric_limits<int32_t>::min() &&
                   Value <= std::numeric_limits<int32_t>::max();
          },
          QStringLiteral("An ID is a whole number, from %1 to %2: \u201C%3\u201D cannot be typed "
                         "here.")
              .arg(std::numeric_limits<int32_t>::min())
              .arg(std::numeric_limits<int32_t>::max())
              .replace(QStringLiteral("%3"), QStringLiteral("%1"))};
}
