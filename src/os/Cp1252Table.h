// The Windows-1252 code page as one table, with no Qt, for every unit that
// converts the table's texts: the window side's Qt strings and the engine's
// UTF-8. Decoding is total: each byte has exactly one character (the five
// bytes the code page leaves unassigned map to the C1 controls of the same
// value), so bytes read from a file always come back unchanged when encoded.
#pragma once

#include <array>
#include <cstdint>

// Characters of the bytes 0x80 to 0x9F; the rest of the code page equals Latin-1.
inline constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

constexpr char16_t Cp1252Char(uint8_t Byte) {
  if (Byte >= 0x80 && Byte <= 0x9F) return kCp1252High[Byte - 0x80];
  return Byte;
}

// The byte that stands for Ch, or -1 when the code page has none.
constexpr int Cp1252Byte(char32_t Ch) {
  if (Ch < 0x80 || (Ch >= 0xA0 && Ch <= 0xFF)) return static_cast<int>(Ch);
  for (size_t i = 0; i < kCp1252High.size(); ++i)
    if (kCp1252High[i] == Ch) return static_cast<int>(0x80 + i);
  return -1;
}
