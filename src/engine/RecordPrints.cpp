/*
 * Keeps one hash per ID of a consecutive run, indexed by distance from the first ID. Note and
 * Unchanged both read the ID from the record itself and hash through PrintOf, so their codecs must
 * describe the same fields.
 */
#include "engine/RecordPrints.h"

#include "os/LittleEndian.h"

TRecordPrints::TRecordPrints(int32_t FirstId, int32_t Count)
    : FFirstId(FirstId), FPrints(static_cast<size_t>(Count > 0 ? Count : 0), 0) {}

// 64-bit FNV-1a over each field's whole width, the bytes the undo of a saved
// edit compares; the lowest bit set, so that no print reads as "not noted".
uint64_t TRecordPrints::PrintOf(const TFieldCodec& Codec, const uint8_t* Record) {
  uint64_t Hash = 0xcbf29ce484222325ull;
  // Bytes that belong to no field stay out of the print.
  for (int32_t i = 0; Codec.ValidFieldNo(i); ++i) {
    const uint8_t* Field = Record + Codec.FieldOffset(i);
    const int32_t Width = TFieldCodec::FieldWidth(Codec.Field(i));
    for (int32_t b = 0; b < Width; ++b) Hash = (Hash ^ Field[b]) * 0x100000001b3ull;
  }
  return Hash | 1;
}

int64_t TRecordPrints::IndexOf(int32_t Id) const {
  // Widened first, as the difference may not fit 32 bits; with FFirstId 100 and three prints, Id
  // 102 gives 2 and 103 gives -1.
  const int64_t Index = int64_t{Id} - FFirstId;
  return Index >= 0 && Index < static_cast<int64_t>(FPrints.size()) ? Index : -1;
}

void TRecordPrints::Note(const TFieldCodec& Codec, const uint8_t* Record) {
  if (Codec.IdOffset() < 0) return;
  const int64_t Index = IndexOf(LoadLittleInt32(Record + Codec.IdOffset()));
  if (Index >= 0) FPrints[static_cast<size_t>(Index)] = PrintOf(Codec, Record);
}

bool TRecordPrints::Noted(int32_t Id) const {
  const int64_t Index = IndexOf(Id);
  return Index >= 0 && FPrints[static_cast<size_t>(Index)] != 0;
}

bool TRecordPrints::Unchanged(const TFieldCodec& Codec, const uint8_t* Record) const {
  if (Codec.IdOffset() < 0) return false;
  const int64_t Index = IndexOf(LoadLittleInt32(Record + Codec.IdOffset()));
  // An ID in the run but never noted still holds 0, which no print equals.
  return Index >= 0 && FPrints[static_cast<size_t>(Index)] == PrintOf(Codec, Record);
}
