#include "engine/SortKey.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/FieldCodec.h"
#include "os/LittleEndian.h"

namespace {

bool IsInteger(uint8_t Kind) {
  return Kind == fkInteger || Kind == fkCounter;
}

constexpr uint32_t kSignBit = 0x80000000u;

}  // namespace

TKeySource::TKeySource(uint8_t FieldKind, int32_t FieldOffset, int32_t RecordSize)
    : Kind(FieldKind), Offset(FieldOffset), MaxText(std::max(RecordSize - FieldOffset - 1, 0)) {}

uint64_t SortableKey(const uint8_t* Record, const TKeySource& Source) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighs = 0x8080808080808080u;
  const uint8_t* Field = Record + Source.Offset;
  switch (Source.Kind) {
    case fkInteger:
    case fkCounter:
      return uint64_t{LoadLittle32(Field) ^ kSignBit} << 32;
    case fkString: {
      // Character i in byte i, counting from the low end.
      uint64_t Text = 0;
      if (Source.MaxText >= 8) {
        Text = LoadLittle64(Field + 1);
      } else {
        for (int32_t i = 0; i < Source.MaxText; ++i) Text |= uint64_t{Field[1 + i]} << (8 * i);
      }
      // A length byte above the field's size reads on into the following
      // bytes, but never past the end of the record; the eighth byte is
      // always the NUL that ends a full key.
      int32_t Length = std::min<int32_t>({Field[0], Source.MaxText, 7});
      // The first NUL ends the text: the lowest flagged byte is exact.
      if (const uint64_t Nul = (Text - kOnes) & ~Text & kHighs; Nul != 0)
        Length = std::min(Length, std::countr_zero(Nul) / 8);
      // 'A' to 'Z' take 0x20; bytes with the high bit set are left alone.
      const uint64_t Low7 = Text & ~kHighs;
      const uint64_t Capital = (Low7 + 0x3F * kOnes) & ~(Low7 + 0x25 * kOnes) & ~Text & kHighs;
      Text |= Capital >> 2;
      const uint64_t Kept = Length == 0 ? 0 : ~uint64_t{0} >> (64 - 8 * Length);
      return __builtin_bswap64(Text & Kept);
    }
    default:
      return 0;
  }
}

void StoreKey(uint64_t Sortable, uint8_t Kind, uint8_t (&Key)[8]) {
  if (IsInteger(Kind)) {
    std::memset(Key, 0, sizeof Key);
    const auto Value = static_cast<int32_t>(static_cast<uint32_t>(Sortable >> 32) ^ kSignBit);
    std::memcpy(Key, &Value, sizeof Value);
  } else {
    SetKeyNumber(Key, Sortable);
  }
}

void KeysToSortable(TIndexEntry* Begin, TIndexEntry* End, uint8_t Kind) {
  if (!IsInteger(Kind)) return;
  for (TIndexEntry* E = Begin; E != End; ++E) {
    int32_t Value;
    std::memcpy(&Value, E->Key, sizeof Value);
    SetKeyNumber(E->Key, uint64_t{static_cast<uint32_t>(Value) ^ kSignBit} << 32);
  }
}

void KeysFromSortable(TIndexEntry* Begin, TIndexEntry* End, uint8_t Kind) {
  if (!IsInteger(Kind)) return;
  for (TIndexEntry* E = Begin; E != End; ++E) StoreKey(KeyNumber(E->Key), Kind, E->Key);
}
