// The record's fields: their descriptors, where each lies in a record, and the
// codec between a record's bytes and field values. A record is the fields
// one after another, each as wide as its kind needs, then bytes that belong
// to no field, which every save carries unchanged.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// Field kinds, as stored in TFieldDesc::Kind.
constexpr uint8_t fkInteger = 1;  // 4 bytes, signed little-endian
constexpr uint8_t fkString = 2;   // a length byte, then Size characters
constexpr uint8_t fkCounter = 4;  // as fkInteger; a new record takes the header's Counter

struct TFieldDesc {
  std::string Name;  // at most 60 characters; the list view's column title
  uint8_t Kind = 0;
  int32_t Size = 0;  // fkString: the most characters the field holds (0 to 255)
  bool Visible = false;
};

// A decoded field: an integer for the integer kinds, otherwise the stored bytes.
using TFieldValue = std::variant<int32_t, std::string>;

// The text of a string field that starts at Offset in a record of RecordSize
// bytes: its length byte's count, cut at the record's end, since a byte
// another tool wrote may claim more than the field holds.
inline std::string_view StoredText(const uint8_t* Record, int32_t Offset, int32_t RecordSize) {
  const int32_t Room = RecordSize - Offset - 1;
  const int32_t Length = Room > 0 ? std::min<int32_t>(Record[Offset], Room) : 0;
  return {reinterpret_cast<const char*>(Record + Offset + 1), static_cast<size_t>(Length)};
}

// The kinds whose keys order records; keys of any other kind are all zero.
inline bool OrdersRecords(uint8_t Kind) {
  return Kind == fkInteger || Kind == fkCounter || Kind == fkString;
}

class TFieldCodec {
 public:
  TFieldCodec() = default;
  TFieldCodec(std::vector<TFieldDesc> Fields, int32_t RecordSize)
      : FFields(std::move(Fields)), FRecordSize(RecordSize) {}

  const std::vector<TFieldDesc>& Fields() const { return FFields; }
  const TFieldDesc& Field(int32_t FieldNo) const { return FFields[static_cast<size_t>(FieldNo)]; }
  int32_t FieldCount() const { return static_cast<int32_t>(FFields.size()); }
  int32_t RecordSize() const { return FRecordSize; }
  // A field number that names one of the descriptors.
  bool ValidFieldNo(int32_t FieldNo) const { return FieldNo >= 0 && FieldNo < FieldCount(); }

  // The bytes a field of Desc's kind takes: 0 for an unknown kind.
  static int32_t FieldWidth(const TFieldDesc& Desc);
  int32_t FieldOffset(int32_t FieldNo) const;
  // Whether the fields fit in the record and the record size can be served:
  // a string's Size lies within 0 to 255, and the widths add up to at most
  // the record's size.
  bool ShapeFits() const;

  // Field FieldNo of Record; an empty string for no such field. A string's
  // length byte above its size reads on into the following bytes, but never
  // past the end of the record.
  TFieldValue Get(int32_t FieldNo, const uint8_t* Record) const;
  // Sets field FieldNo of Record: an integer from Data's 4 bytes; a string's
  // length byte and first characters (Length, clamped to the field's size),
  // the bytes behind them keeping what they held. No such field: no change.
  void Set(int32_t FieldNo, uint8_t* Record, const void* Data, int32_t Length) const;
  // Sets every visible counter field of Record to Counter, as a new record's.
  void StampCounter(uint8_t* Record, int32_t Counter) const;

  // Merged = OnDisk, but for each field whose bytes in Edited differ from
  // Original (the record as read): that field comes whole from Edited.
  void Merge(const uint8_t* Original, const uint8_t* Edited, const uint8_t* OnDisk,
             uint8_t* Merged) const;
  // Whether OnDisk holds the same record as Original: the same values in its
  // counter fields, which no two records share. A shape without one cannot
  // tell, and answers false.
  bool SameRecord(const uint8_t* Original, const uint8_t* OnDisk) const;
  // Where a record's ID lies: the first visible counter field, which a new
  // record's Counter goes into; -1 for a shape without one.
  int32_t IdOffset() const;

 private:
  std::vector<TFieldDesc> FFields;
  int32_t FRecordSize = 0;
};
