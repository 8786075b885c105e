// The table's texts between its own code page, Windows-1252, and UTF-8, the
// text of files exchanged with other programs. UTF-8 is checked strictly: an
// overlong form, a surrogate, a code point past U+10FFFF or a sequence cut off
// is malformed, so no two byte strings read as the same text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// One character read from UTF-8: its code point and how many bytes it took;
// Length is 0 when the bytes at that place are malformed.
struct TUtf8Char {
  char32_t Code = 0;
  int Length = 0;
};
TUtf8Char DecodeUtf8Char(std::string_view Text, size_t Pos);

bool IsValidUtf8(std::string_view Text);

// Appends the UTF-8 form of Bytes, Windows-1252 text. Total: every byte has a
// character.
void AppendCp1252AsUtf8(std::string_view Bytes, std::string& Out);

// Appends the Windows-1252 form of Text, UTF-8. On a malformed sequence or a
// character the code page lacks, gives false and sets BadOffset to the
// character's first byte; Out then holds the characters before it.
bool AppendUtf8AsCp1252(std::string_view Text, std::string& Out, size_t& BadOffset);

// Whether every character of Text, UTF-8, has a byte in the code page.
bool IsCp1252Encodable(std::string_view Text);

// Whether the byte stands for a control character (C0, DEL or C1), which no
// name may hold.
constexpr bool IsCp1252Control(unsigned char Byte) {
  return Byte < 0x20 || Byte == 0x7F || Byte == 0x81 || Byte == 0x8D || Byte == 0x8F ||
         Byte == 0x90 || Byte == 0x9D;
}
