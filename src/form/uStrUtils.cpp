/*
 * Both functions scan their text once, by plain byte comparisons, so the locale plays no part.
 * StrToInt32 gives up at the first character that does not fit, with no partial value.
 */
#include "form/uStrUtils.h"

namespace {

int HexDigit(char Ch) {
  if (Ch >= '0' && Ch <= '9') return Ch - '0';
  if (Ch >= 'a' && Ch <= 'f') return Ch - 'a' + 10;
  if (Ch >= 'A' && Ch <= 'F') return Ch - 'A' + 10;
  return -1;
}

}  // namespace

std::string PathPart(std::string_view Path) {
  const size_t Last = Path.rfind('/');
  if (Last == std::string_view::npos) return {};
  return std::string(Path.substr(0, Last + 1));
}

std::optional<int32_t> StrToInt32(std::string_view Text) {
  size_t i = 0;
  while (i < Text.size() && Text[i] == ' ') ++i;
  if (i == Text.size()) return std::nullopt;

  if (Text[i] == '$') {
    ++i;
    const size_t Digits = Text.size() - i;
    // Eight digits fill the 32 bits exactly, so the shift below loses none: "$FFFFFFFF" gives -1.
    if (Digits < 1 || Digits > 8) return std::nullopt;
    uint32_t Value = 0;
    for (; i < Text.size(); ++i) {
      const int Digit = HexDigit(Text[i]);
      if (Digit < 0) return std::nullopt;
      Value = Value << 4 | static_cast<uint32_t>(Digit);
    }
    return static_cast<int32_t>(Value);
  }

  bool Negative = false;
  if (Text[i] == '+' || Text[i] == '-') {
    Negative = Text[i] == '-';
    ++i;
  }
  if (i == Text.size()) return std::nullopt;
  int64_t Magnitude = 0;
  for (; i < Text.size(); ++i) {
    if (Text[i] < '0' || Text[i] > '9') return std::nullopt;
    Magnitude = Magnitude * 10 + (Text[i] - '0');
    // Checked at each digit, so the 64-bit sum cannot overflow. The one extra lets "-2147483648"
    // through; without its minus sign, the check after the loop refuses it.
    if (Magnitude > int64_t{INT32_MAX} + 1) return std::nullopt;
  }
  const int64_t Value = Negative ? -Magnitude : Magnitude;
  if (Value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(Value);
}
