// Whether a record answers a search text: one of its text fields contains the
// text without regard to case (Windows-1252), or its counter field equals the
// text when the text is a whole number. Knows the record's layout and nothing
// of files or orders; the search (TRecordSearch.h) hands it the bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/FieldCodec.h"

// Where a table's records and their searchable fields lie.
struct TSearchLayout {
  int32_t HeaderSize = 0;  // bytes before the first record
  int32_t RecordSize = 0;  // 1 to 4097
  // Each text field's offset in the record: a length byte, then the
  // characters. A length byte above the field's size is read as it stands,
  // the text running on into the following bytes but never past the record.
  std::vector<int32_t> TextOffsets;
  int32_t IdOffset = -1;  // the counter: a signed 32-bit little-endian ID; -1 for none
};

// A record handed to the matcher must be followed by this many readable bytes
// (any values): fields are compared 16 bytes at a time.
constexpr int32_t kRecordPadding = 16;

class TRecordMatcher {
 public:
  // Text is in Windows-1252. An empty text matches nothing; a text made only
  // of an optional minus and digits that fits 32 bits also matches that ID.
  TRecordMatcher(const TSearchLayout& Layout, std::string_view Text);

  // True when no record can match, so no search needs to run.
  bool MatchesNothing() const { return FNeedle.empty() && !FHasId; }

  bool Matches(const uint8_t* Record) const;

  // Of Count records laid one after another at Records, the index of the
  // first that matches, looking from the last backwards when Backward; -1
  // for none.
  int32_t FirstMatch(const uint8_t* Records, int32_t Count, bool Backward) const;

  // Sets bit i (of 64-bit words, lowest bit first) for each record i of
  // Count at Records that matches; clears the others. True when any matched.
  bool MarkMatches(const uint8_t* Records, int32_t Count, uint64_t* Bits) const;

 private:
  bool TextMatches(const uint8_t* Field, int32_t Room) const;
  bool RestMatches(const uint8_t* At) const;

  int32_t FRecordSize;
  // Per text field: its offset and the most characters its length byte may claim.
  std::vector<std::pair<int32_t, int32_t>> FFields;
  std::string FNeedle;  // folded (kCp1252Fold)
  // The two case forms of the text's first and last bytes (equal when the
  // byte has one form): a quick test for where a match may start.
  uint8_t FFirst[2] = {0, 0};
  uint8_t FLast[2] = {0, 0};
  int32_t FIdOffset = -1;
  bool FHasId = false;
  int32_t FId = 0;
};

// The searchable fields of a table of Codec's shape: every visible string
// field, and the first visible counter field as the ID.
TSearchLayout SearchLayoutOf(const TFieldCodec& Codec);
