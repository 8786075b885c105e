/*
 * Finds each field by adding up the widths of the fields before it, and reads, writes, merges and
 * compares records on that basis. FieldWidth is the one source of the layout: offsets, the shape
 * check and the walks over whole records all build on it. Get and Set check the field number but
 * not that the field lies inside the record, which is what ShapeFits establishes.
 */
#include "engine/FieldCodec.h"

#include <algorithm>
#include <cstring>

#include "engine/TableFormat.h"
#include "os/LittleEndian.h"

int32_t TFieldCodec::FieldWidth(const TFieldDesc& Desc) {
  switch (Desc.Kind) {
    case fkInteger:
    case fkCounter:
      return 4;
    case fkString:
      // The extra byte holds the length, so a Size of 80 takes 81 bytes.
      return Desc.Size + 1;
    default:
      return 0;
  }
}

int32_t TFieldCodec::FieldOffset(int32_t FieldNo) const {
  int32_t Offset = 0;
  for (int32_t j = 0; j < FieldNo; ++j) Offset += FieldWidth(FFields[static_cast<size_t>(j)]);
  return Offset;
}

bool TFieldCodec::ShapeFits() const {
  if (!RecordSizeFits(FRecordSize)) return false;
  // Summed in 64 bits, so a long list of fields cannot overflow into a width that seems to fit.
  int64_t Width = 0;
  for (const TFieldDesc& Desc : FFields) {
    if (Desc.Kind == fkString && (Desc.Size < 0 || Desc.Size > 255)) return false;
    Width += FieldWidth(Desc);
  }
  return Width <= FRecordSize;
}

TFieldValue TFieldCodec::Get(int32_t FieldNo, const uint8_t* Record) const {
  if (!ValidFieldNo(FieldNo)) return std::string();
  const TFieldDesc& Desc = Field(FieldNo);
  const int32_t Offset = FieldOffset(FieldNo);
  switch (Desc.Kind) {
    case fkInteger:
    case fkCounter:
      return LoadLittleInt32(Record + Offset);
    case fkString:
      return std::string(StoredText(Record, Offset, FRecordSize));
    default:
      return std::string();
  }
}

void TFieldCodec::Set(int32_t FieldNo, uint8_t* Record, const void* Data, int32_t Length) const {
  if (!Record || !ValidFieldNo(FieldNo)) return;
  const TFieldDesc& Desc = Field(FieldNo);
  uint8_t* At = Record + FieldOffset(FieldNo);
  switch (Desc.Kind) {
    case fkInteger:
    case fkCounter: {
      int32_t Value;
      std::memcpy(&Value, Data, sizeof Value);
      StoreLittleInt32(At, Value);
      break;
    }
    case fkString: {
      // A Length of 100 for a Size of 80 stores 80, and a negative one stores an empty string.
      // ShapeFits keeps Size within 255, so the count fits its byte.
      const int32_t Count = std::clamp(Length, 0, Desc.Size);
      At[0] = static_cast<uint8_t>(Count);
      std::memcpy(At + 1, Data, static_cast<size_t>(Count));
      break;
    }
    default:
      break;
  }
}

void TFieldCodec::StampCounter(uint8_t* Record, int32_t Counter) const {
  for (int32_t i = 0; i < FieldCount(); ++i)
    if (Field(i).Kind == fkCounter && Field(i).Visible) Set(i, Record, &Counter, 4);
}

void TFieldCodec::Merge(const uint8_t* Original, const uint8_t* Edited, const uint8_t* OnDisk,
                        uint8_t* Merged) const {
  std::memcpy(Merged, OnDisk, static_cast<size_t>(FRecordSize));
  size_t Offset = 0;
  for (const TFieldDesc& Desc : FFields) {
    const auto Width = static_cast<size_t>(FieldWidth(Desc));
    // The whole width is compared, so a change behind a string's counted characters is carried
    // over too. An unknown kind has width 0 and never differs.
    if (std::memcmp(Edited + Offset, Original + Offset, Width) != 0)
      std::memcpy(Merged + Offset, Edited + Offset, Width);
    Offset += Width;
  }
}

int32_t TFieldCodec::IdOffset() const {
  for (int32_t i = 0; i < FieldCount(); ++i)
    if (Field(i).Kind == fkCounter && Field(i).Visible) return FieldOffset(i);
  return -1;
}

bool TFieldCodec::SameRecord(const uint8_t* Original, const uint8_t* OnDisk) const {
  bool Any = false;
  size_t Offset = 0;
  for (const TFieldDesc& Desc : FFields) {
    // Hidden counters are compared too, unlike in IdOffset and StampCounter.
    if (Desc.Kind == fkCounter) {
      if (std::memcmp(OnDisk + Offset, Original + Offset, 4) != 0) return false;
      Any = true;
    }
    Offset += static_cast<size_t>(FieldWidth(Desc));
  }
  return Any;
}
