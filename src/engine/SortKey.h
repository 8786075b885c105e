// The sort key rule: the eight bytes that order a record when the form is
// sorted on one of its fields. An integer field gives its value; a string
// field its first seven characters with ASCII capitals lowered, ending at a
// NUL or the length byte, then zeros; a field of any other kind gives zero.
// Records whose keys are equal keep their former order. The rule is written
// here once, as SortableKey; the index's bytes are derived from it.
#pragma once

#include <cstdint>

#include "engine/IndexSort.h"

// Where a field's key comes from in a record, worked out once per build rather
// than once per record.
struct TKeySource {
  TKeySource() = default;
  // Kind and Offset of the field in records of RecordSize bytes; a string's
  // text may read on past the field's own size, but never past the record.
  TKeySource(uint8_t FieldKind, int32_t FieldOffset, int32_t RecordSize);

  uint8_t Kind = 0;     // fkInteger, fkCounter, fkString; anything else gives a zero key
  int32_t Offset = 0;   // of the field in the record
  int32_t MaxText = 0;  // fkString: the most characters a length byte may claim
};

// The key of Record as one number whose order is the key's order: an
// integer's bits with the sign bit flipped in the high half, a string's
// characters big-endian from the top byte down.
uint64_t SortableKey(const uint8_t* Record, const TKeySource& Source);

// The bytes an index entry holds for a key of a field of Kind: an integer as
// a native int32 followed by zeros; any other key as SortableKey's big-endian
// bytes, which compare in memcmp order.
void StoreKey(uint64_t Sortable, uint8_t Kind, uint8_t (&Key)[8]);

// Turns the keys of the index entries [Begin, End) of a field of Kind into
// memcmp order for the sort (only integers change), and back again.
void KeysToSortable(TIndexEntry* Begin, TIndexEntry* End, uint8_t Kind);
void KeysFromSortable(TIndexEntry* Begin, TIndexEntry* End, uint8_t Kind);
