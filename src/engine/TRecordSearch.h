// Finding the next record that answers a search text (TRecordMatcher.h) in
// the order the user sees: file order or a sort index. It reads the table
// through TTableFile only, in large blocks, on several threads when the
// search runs long, and never moves a cursor: it gives a position, and the
// caller moves there its own way (saving a pending edit first).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/TRecordMatcher.h"
#include "engine/TStepProgress.h"
#include "os/TTableFile.h"

// The order positions run in, positions 0 to Count - 1. Without Entries
// position n is slot n (file order). With them, each of the first EntryCount
// positions n takes its slot from the first 4 bytes (a native int32) of the
// n-th entry of EntrySize bytes, as in the sort index, and a position past
// them is its own slot, as for records appended since the index was built.
// Slots the file does not hold (it was cut short) match nothing.
struct TSearchOrder {
  int32_t Count = 0;
  const void* Entries = nullptr;
  int32_t EntryCount = 0;
  int32_t EntrySize = 0;
};

// The slot Order shows at Position (0 to Order.Count - 1).
inline int32_t SlotAt(const TSearchOrder& Order, int32_t Position) {
  if (!Order.Entries || Position >= Order.EntryCount) return Position;
  int32_t Slot;
  std::memcpy(&Slot,
              static_cast<const uint8_t*>(Order.Entries) +
                  static_cast<size_t>(Position) * static_cast<size_t>(Order.EntrySize),
              sizeof Slot);
  return Slot;
}

enum class TSearchDirection : uint8_t { Forward, Backward };

// A long search reports how far it is, and learns that it must stop, through
// a TStepProgress asked only on the thread that called Find, after each block
// of records it searched itself (every fraction of a millisecond), so the
// window may repaint and read keys inside it. Other threads go on reading
// meanwhile: the file and the order's entries must stay open and unchanged
// until Find returns, so whatever would close the table or re-sort it waits
// till then.

enum class TSearchOutcome : uint8_t {
  Found,       // Position holds the match
  NotFound,    // no position matches (an empty text never does)
  Stopped,     // the progress said stop before a match was certain
  ReadFailed,  // the file could not be read before a match was seen
};

struct TSearchResult {
  TSearchOutcome Outcome = TSearchOutcome::NotFound;
  int32_t Position = -1;  // when Found
};

class TRecordSearch {
 public:
  // Threads: at most this many threads search at once (the caller's among
  // them); 0 for one per core, at most 4.
  explicit TRecordSearch(TSearchLayout Layout, int32_t Threads = 0);
  ~TRecordSearch();
  TRecordSearch(const TRecordSearch&) = delete;
  TRecordSearch& operator=(const TRecordSearch&) = delete;

  // Looks at each of Order's positions once, from Start on in Direction,
  // wrapping past the last (or first) position back to the other end, and
  // gives the first that matches Text (Windows-1252). Start itself is looked
  // at first: to find the next match after the current record, pass the
  // position after it. A Start outside the order is taken as 0 (forward) or
  // the last position (backward). Only whole records the file holds are
  // looked at; the file's size is taken once, when the search begins.
  TSearchResult Find(TTableFile& File, const TSearchOrder& Order, int32_t Start,
                     TSearchDirection Direction, std::string_view Text,
                     TStepProgress* Progress = nullptr);

  // Reads every whole record the file holds, in file order, and marks in Bits
  // (one bit a slot, lowest bit of word 0 first; resized to cover Held slots,
  // the bits past them clear) each slot whose record matches Text. Held gives
  // the whole slots the file held when the pass began. Found when any slot
  // was marked, NotFound when none (an empty text marks none); after Stopped
  // or ReadFailed the bits are not to be used.
  TSearchOutcome MarkMatches(TTableFile& File, std::string_view Text, std::vector<uint64_t>& Bits,
                             int32_t& Held, TStepProgress* Progress = nullptr);

 private:
  struct TScan;
  uint8_t* Buffer(size_t Thread);
  void RunScan(TScan& Scan, TStepProgress* Progress);
  // The whole slots the file holds now; -1 when its size cannot be had.
  int32_t WholeSlots(TTableFile& File) const;
  TSearchOutcome MarkAll(TTableFile& File, const TRecordMatcher& Matcher, int32_t Held,
                         std::vector<uint64_t>& Bits, TStepProgress* Progress);

  TSearchLayout FLayout;
  int32_t FThreads;
  int32_t FBlockRecords;
  // One read buffer per thread, kept between searches: fresh memory costs
  // more to touch the first time than reading the file into it.
  std::vector<std::unique_ptr<uint8_t[]>> FBuffers;
};
