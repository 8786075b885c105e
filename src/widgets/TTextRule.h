// Which characters a store of text can hold, and how a refusal is worded: the
// owner of an edit box or a grid decides both, and the platform applies them.
// A refused character is not dropped silently: the user hears the system beep
// and sees a tooltip by the edit box naming the character.
#pragma once

#include <QRect>
#include <QString>
#include <QValidator>
#include <functional>

struct TTextRule {
  // Whether the store holds Text; null holds any text. A rule on the whole
  // text (a number) holds each start of a text it will hold ("-" of "-7").
  std::function<bool(const QString&)> Holds;
  // The tooltip for a refused character: %1 is the character, %2 its code
  // point ("U+0141"); either may be left out.
  QString Refusal;
  bool Accepts(const QString& Text) const { return !Holds || Holds(Text); }
};

// Accepts only text that Rule accepts, so that an edit box never shows a
// character that would be stored differently.
class TTextValidator : public QValidator {
 public:
  TTextValidator(TTextRule Rule, QObject* Parent) : QValidator(Parent), FRule(std::move(Rule)) {}
  State validate(QString& Input, int& Pos) const override;

 private:
  TTextRule FRule;
};

// The sign for Text holding a character Rule refuses: the beep and a tooltip
// naming the first such character (the first the text cannot go on with, for
// a rule on the whole text), below Area of Near (below all of Near when Area
// is empty). Does nothing for text Rule accepts.
void SignRefusedText(QWidget* Near, const QString& Text, const TTextRule& Rule,
                     const QRect& Area = {});
// The sign for any refused input: the beep, and Words in a tooltip below
// Area of Near (all of Near when Area is empty).
void SignRefusal(QWidget* Near, const QString& Words, const QRect& Area = {});
