/*
 * Converts one UTF-16 unit or byte at a time through the lookups of the code-page table, where a
 * negative result marks a character without a byte.
 */
#include "widgets/Cp1252.h"

#include "os/Cp1252Table.h"

QString FromCp1252(std::string_view Bytes) {
  QString Text;
  Text.reserve(static_cast<qsizetype>(Bytes.size()));
  for (char Byte : Bytes) Text.append(QChar(Cp1252Char(static_cast<uint8_t>(Byte))));
  return Text;
}

std::string ToCp1252(const QString& Text) {
  std::string Bytes;
  Bytes.reserve(static_cast<size_t>(Text.size()));
  for (QChar Ch : Text) {
    const int Byte = Cp1252Byte(Ch.unicode());
    // A character stored as a surrogate pair gives two question marks.
    Bytes.push_back(Byte < 0 ? '?' : static_cast<char>(Byte));
  }
  return Bytes;
}

bool IsCp1252Text(const QString& Text) {
  for (QChar Ch : Text)
    if (Cp1252Byte(Ch.unicode()) < 0) return false;
  return true;
}
