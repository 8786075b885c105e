// Fixed-width integers in the table file's byte order, little-endian, whatever
// the processor's own order: the one place that spells the layout out; and
// 8-byte words in big-endian order, whose numeric order is their bytes'
// memcmp order (the sort keys' form). The pointers need no alignment.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

inline uint32_t LoadLittle32(const uint8_t* Bytes) {
  return uint32_t{Bytes[0]} | uint32_t{Bytes[1]} << 8 | uint32_t{Bytes[2]} << 16 |
         uint32_t{Bytes[3]} << 24;
}

inline void StoreLittle32(uint8_t* Bytes, uint32_t Value) {
  for (int i = 0; i < 4; ++i) Bytes[i] = static_cast<uint8_t>(Value >> (8 * i));
}

inline uint64_t LoadLittle64(const uint8_t* Bytes) {
  uint64_t Word;
  std::memcpy(&Word, Bytes, sizeof Word);
  if constexpr (std::endian::native == std::endian::big) Word = __builtin_bswap64(Word);
  return Word;
}

inline int32_t LoadLittleInt32(const uint8_t* Bytes) {
  return static_cast<int32_t>(LoadLittle32(Bytes));
}

inline void StoreLittleInt32(uint8_t* Bytes, int32_t Value) {
  StoreLittle32(Bytes, static_cast<uint32_t>(Value));
}

inline uint64_t LoadBig64(const uint8_t* Bytes) {
  uint64_t Word;
  std::memcpy(&Word, Bytes, sizeof Word);
  if constexpr (std::endian::native == std::endian::little) Word = __builtin_bswap64(Word);
  return Word;
}

inline void StoreBig64(uint8_t* Bytes, uint64_t Word) {
  if constexpr (std::endian::native == std::endian::little) Word = __builtin_bswap64(Word);
  std::memcpy(Bytes, &Word, sizeof Word);
}
