// Whether a file's bytes can be a table at all, before anything is written
// into it or read from it as records: a CSV file, a document or another
// program's data given as the table must be refused, not take a Counter and
// records over its bytes. Every open of a table (the window's, the command
// line's, a switch to a file renamed over the path) asks this first.
#pragma once

#include <cstdint>
#include <string>

#include "engine/FieldCodec.h"
#include "os/TTableFile.h"

// How many slots from the first are checked: a file that is no table shows
// it at once, and opening a large table stays one read.
constexpr int32_t kCheckedSlots = 8;

// Empty when File, Size bytes long, can be taken for a table of Codec's
// records: empty (it gets a header), or a header whose bytes 4..511 are zero
// and whose bytes 512..1020 are zero or a save journal's entry for records
// of this size, followed by slots whose first kCheckedSlots hold no string
// length above its field's size. Otherwise why not, a short English phrase
// ("its header holds text"); "it could not be read" when a read failed.
std::string WhyNotATable(TTableFile& File, int64_t Size, const TFieldCodec& Codec);
