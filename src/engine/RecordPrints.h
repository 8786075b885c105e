// TRecordPrints: what this copy saved into the records it added (a new
// record, an import, records put back), as one 64-bit print of each record's
// fields, by ID. An undo that takes them off checks each against the disk
// under the lock, so that a record another copy changed since is kept, as
// the undo of a saved edit keeps it. A print costs 8 bytes where a record
// costs hundreds: an import of millions is remembered without its records.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/FieldCodec.h"

class TRecordPrints {
 public:
  TRecordPrints() = default;
  // For the records with IDs FirstId .. FirstId + Count - 1, none noted yet.
  TRecordPrints(int32_t FirstId, int32_t Count);

  // Notes Record (of Codec's shape) as this copy saved it; a record whose ID
  // lies outside the run is no concern of this and is ignored.
  void Note(const TFieldCodec& Codec, const uint8_t* Record);
  // Whether the record with Id was noted: one that was not (it stayed in the
  // table when an earlier undo kept it) is left alone.
  bool Noted(int32_t Id) const;
  // Whether Record's fields are all, byte for byte, what was noted for its ID.
  bool Unchanged(const TFieldCodec& Codec, const uint8_t* Record) const;

 private:
  static uint64_t PrintOf(const TFieldCodec& Codec, const uint8_t* Record);
  // The slot in FPrints of the record with Id; -1 outside the run.
  int64_t IndexOf(int32_t Id) const;

  int32_t FFirstId = 0;
  std::vector<uint64_t> FPrints;  // 0: not noted (a print is never 0)
};
