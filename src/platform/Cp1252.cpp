/*
 * Converts between Qt's UTF-16 text and Windows-1252 bytes, one QChar to one byte. Both directions
 * share the table for 0x80 to 0x9F, so every byte survives the trip to text and back.
 */
#include "platform/Cp1252.h"

#include <array>
#include <optional>

namespace {

// Characters of the bytes 0x80 to 0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

char16_t DecodeByte(unsigned char Byte) {
  if (Byte >= 0x80 && Byte <= 0x9F) return kCp1252High[Byte - 0x80];
  return Byte;
}

// U+20AC stands at index 0 and gives 0x80; U+0080 has no entry and gives nothing.
std::optional<unsigned char> EncodeChar(char16_t Ch) {
  if (Ch < 0x80 || (Ch >= 0xA0 && Ch <= 0xFF)) return static_cast<unsigned char>(Ch);
  for (size_t i = 0; i < kCp1252High.size(); ++i)
    if (kCp1252High[i] == Ch) return static_cast<unsigned char>(0x80 + i);
  return std::nullopt;
}

}  // namespace

QString FromCp1252(std::string_view Bytes) {
  QString Text;
  Text.reserve(static_cast<qsizetype>(Bytes.size()));
  for (char Byte : Bytes) Text.append(QChar(DecodeByte(static_cast<unsigned char>(Byte))));
  return Text;
}

std::string ToCp1252(const QString& Text) {
  std::string Bytes;
  Bytes.reserve(static_cast<size_t>(Text.size()));
  for (QChar Ch : Text) Bytes.push_back(static_cast<char>(EncodeChar(Ch.unicode()).value_or('?')));
  return Bytes;
}

bool IsCp1252Text(const QString& Text) {
  for (QChar Ch : Text)
    if (!EncodeChar(Ch.unicode())) return false;
  return true;
}
