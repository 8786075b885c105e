// Case in the Windows-1252 code page, in which tables store their texts: for
// each byte, the byte of the same letter in the other case, and one byte that
// stands for both. Only letters whose two cases both exist in the code page
// pair up (A/a, Š/š, Œ/œ, Ž/ž, Ÿ/ÿ, À/à ... Þ/þ); every other byte, µ and ß
// among them, stands alone, so two bytes fold alike exactly when their
// characters' simple Unicode case folds are equal.
#pragma once

#include <array>
#include <cstdint>

namespace cp1252case {

constexpr uint8_t LowerOf(uint8_t Byte) {
  if (Byte >= 'A' && Byte <= 'Z') return static_cast<uint8_t>(Byte + 0x20);
  // Š Œ Ž sit 0x10 below š œ ž; Ÿ pairs with ÿ at the top of the page.
  if (Byte == 0x8A || Byte == 0x8C || Byte == 0x8E) return static_cast<uint8_t>(Byte + 0x10);
  if (Byte == 0x9F) return 0xFF;
  // À to Þ pair with à to þ, 0x20 above, except × (0xD7), whose partner ÷ is no letter.
  if (Byte >= 0xC0 && Byte <= 0xDE && Byte != 0xD7) return static_cast<uint8_t>(Byte + 0x20);
  return Byte;
}

constexpr std::array<uint8_t, 256> MakeFold() {
  std::array<uint8_t, 256> Fold{};
  for (int b = 0; b < 256; ++b) Fold[b] = LowerOf(static_cast<uint8_t>(b));
  return Fold;
}

constexpr std::array<uint8_t, 256> MakeOtherCase() {
  std::array<uint8_t, 256> Other{};
  for (int b = 0; b < 256; ++b) Other[b] = static_cast<uint8_t>(b);
  for (int b = 0; b < 256; ++b) {
    const uint8_t Lower = LowerOf(static_cast<uint8_t>(b));
    if (Lower != b) {
      Other[b] = Lower;
      Other[Lower] = static_cast<uint8_t>(b);
    }
  }
  return Other;
}

}  // namespace cp1252case

// The byte that stands for both cases of a letter (its lower case), and the
// byte of the other case (the byte itself when it has none).
inline constexpr std::array<uint8_t, 256> kCp1252Fold = cp1252case::MakeFold();
inline constexpr std::array<uint8_t, 256> kCp1252OtherCase = cp1252case::MakeOtherCase();
