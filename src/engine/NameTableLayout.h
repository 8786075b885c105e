// The name table as CSV files exchange it: the three fields a row carries
// (ID, LastName, FirstName) and where they lie in a record. Where a table is
// open, its codec says where (NameLayoutOf); the name form's own shape, the
// default, serves the tests, the benchmark and the fuzz target.
#pragma once

#include <cstdint>

#include "engine/FieldCodec.h"
#include "engine/TableFormat.h"

namespace NameTable {

// The most characters a name holds: the import refuses a longer one, which
// the field would cut.
constexpr int32_t kNameSize = 80;

// The most records a table of RecordSize-byte records holds: its file stays
// below the format's largest size, as every save checks.
constexpr int64_t MaxRecords(int32_t RecordSize) {
  return (kMaxFileSize - 1 - HeaderSize) / RecordSize;
}
// The name table's: 4,598,463.
constexpr int64_t kMaxRecords = MaxRecords(467);

}  // namespace NameTable

struct TNameLayout {
  int32_t RecordSize = 467;
  int32_t IdOffset = 0;          // 4 bytes, little-endian
  int32_t LastNameOffset = 4;    // a length byte, then up to 80 characters
  int32_t FirstNameOffset = 85;  // the same; the bytes after it belong to no field
};

// The layout of a table whose codec holds the name table's fields: a counter
// named ID and strings named LastName and FirstName of 80 characters, in any
// places. False for any other shape, which CSV files of names do not fit.
bool NameLayoutOf(const TFieldCodec& Codec, TNameLayout& Layout);
