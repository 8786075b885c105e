/*
 * Converts text between Windows-1252 and UTF-8 by way of code points. DecodeUtf8Char does the
 * strict checking for both the validity test and the conversion to the code page, while SkipAscii
 * carries these two over plain runs, so the decoder sees only places where a byte of 0x80 or more
 * stands. The Append functions add to Out and keep what it already held.
 */
#include "exchange/CodePage.h"

#include <cstdint>
#include <cstring>

#include "os/Cp1252Table.h"

// Pos must lie inside Text, since the lead byte is read before any length check.
TUtf8Char DecodeUtf8Char(std::string_view Text, size_t Pos) {
  const auto Byte = [&](size_t i) { return static_cast<uint8_t>(Text[Pos + i]); };
  const size_t Left = Text.size() - Pos;
  const uint8_t Lead = Byte(0);
  if (Lead < 0x80) return {Lead, 1};
  int Length;
  char32_t Code;
  char32_t Least;  // the smallest code point the length may carry: below it is overlong
  if ((Lead & 0xE0) == 0xC0) {
    Length = 2, Code = Lead & 0x1F, Least = 0x80;
  } else if ((Lead & 0xF0) == 0xE0) {
    Length = 3, Code = Lead & 0x0F, Least = 0x800;
  } else if ((Lead & 0xF8) == 0xF0) {
    Length = 4, Code = Lead & 0x07, Least = 0x10000;
  } else {
    return {};
  }
  if (Left < static_cast<size_t>(Length)) return {};
  for (int i = 1; i < Length; ++i) {
    if ((Byte(i) & 0xC0) != 0x80) return {};
    Code = Code << 6 | (Byte(i) & 0x3F);
  }
  // Catches what the bit patterns let through: C0 80 decodes to 0, below the 0x80 a two-byte form
  // must reach, and ED A0 80 decodes to the surrogate U+D800.
  if (Code < Least || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) return {};
  return {Code, Length};
}

namespace {

// The first byte at or after Pos that is not ASCII, eight at a time: names
// are mostly ASCII, and this keeps the common case at memory speed.
size_t SkipAscii(std::string_view Text, size_t Pos) {
  while (Pos + 8 <= Text.size()) {
    uint64_t Word;
    std::memcpy(&Word, Text.data() + Pos, sizeof Word);
    // The mask tests the top bit of all eight bytes at once, whatever the byte order. On a hit the
    // loop below finds the exact byte within seven steps.
    if (Word & 0x8080808080808080ull) break;
    Pos += 8;
  }
  while (Pos < Text.size() && static_cast<uint8_t>(Text[Pos]) < 0x80) ++Pos;
  return Pos;
}

}  // namespace

bool IsValidUtf8(std::string_view Text) {
  size_t Pos = 0;
  while ((Pos = SkipAscii(Text, Pos)) < Text.size()) {
    const TUtf8Char Ch = DecodeUtf8Char(Text, Pos);
    // A Length of 0 must stop the loop, as Pos would not advance.
    if (Ch.Length == 0) return false;
    Pos += static_cast<size_t>(Ch.Length);
  }
  return true;
}

void AppendCp1252AsUtf8(std::string_view Bytes, std::string& Out) {
  for (const char Byte : Bytes) {
    const char16_t Ch = Cp1252Char(static_cast<uint8_t>(Byte));
    if (Ch < 0x80) {
      Out.push_back(static_cast<char>(Ch));
    } else if (Ch < 0x800) {
      Out.push_back(static_cast<char>(0xC0 | Ch >> 6));
      Out.push_back(static_cast<char>(0x80 | (Ch & 0x3F)));
    } else {
      // Three bytes are enough for any char16_t. Byte 0x80, the euro sign U+20AC, becomes E2 82
      // AC.
      Out.push_back(static_cast<char>(0xE0 | Ch >> 12));
      Out.push_back(static_cast<char>(0x80 | (Ch >> 6 & 0x3F)));
      Out.push_back(static_cast<char>(0x80 | (Ch & 0x3F)));
    }
  }
}

bool AppendUtf8AsCp1252(std::string_view Text, std::string& Out, size_t& BadOffset) {
  size_t Pos = 0;
  while (Pos < Text.size()) {
    const size_t Ascii = SkipAscii(Text, Pos);
    Out.append(Text.data() + Pos, Ascii - Pos);
    Pos = Ascii;
    if (Pos == Text.size()) break;
    const TUtf8Char Ch = DecodeUtf8Char(Text, Pos);
    // Malformed input and a character without a byte both become -1, so one exit reports them at
    // Pos.
    const int Byte = Ch.Length == 0 ? -1 : Cp1252Byte(Ch.Code);
    if (Byte < 0) {
      BadOffset = Pos;
      return false;
    }
    Out.push_back(static_cast<char>(Byte));
    Pos += static_cast<size_t>(Ch.Length);
  }
  return true;
}

// Runs the real conversion and drops its output, so the answer cannot differ from what
// AppendUtf8AsCp1252 does. Empty text passes.
bool IsCp1252Encodable(std::string_view Text) {
  std::string Bytes;
  size_t BadOffset;
  return AppendUtf8AsCp1252(Text, Bytes, BadOffset);
}
