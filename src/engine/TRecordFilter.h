// The records a filter text lets through (the search's rule, TRecordMatcher.h),
// in the order the user sees. The filter stands on an order beneath it (file
// order or the sort index, as a TSearchOrder) and holds the positions of that
// order whose records matched when it was applied, in ascending order: 4 bytes
// a match and nothing else, so that a cursor maps its own positions through
// the filter to the order's positions, and from there to slots as it did
// without one. What is shown changes only when the filter is applied again or
// the caller says a record joins it; an edit that stops a record matching
// leaves it shown.
//
// When the order beneath changes (a sort) or slots come and go (a delete, a
// put-back), the caller carries the shown records across as a set of slots:
// Slots before the change, then Reorder on the order after it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/TRecordSearch.h"
#include "engine/TStepProgress.h"
#include "os/TTableFile.h"

// A set of slots, one bit a slot: a record's place kept across a change of
// its position.
class TSlotSet {
 public:
  bool Has(int32_t Slot) const {
    const auto Word = static_cast<size_t>(Slot) / 64;
    return Slot >= 0 && Word < FWords.size() && (FWords[Word] >> (Slot % 64) & 1);
  }
  void Add(int32_t Slot);
  // The slot left the table: the slots after it move down by one.
  void RemoveSlot(int32_t Slot);
  // The slots in Slots (ascending, distinct) left the table: each later slot
  // moves down by the number of them before it. One pass over the set.
  void RemoveSlots(const std::vector<int32_t>& Slots);
  // A record was put into the table at Slot: the slots from it on move up by
  // one, and Slot is in the set when Shown.
  void InsertSlot(int32_t Slot, bool Shown);
  // The bits, lowest slot first: word w holds slots 64w to 64w + 63.
  const std::vector<uint64_t>& Words() const { return FWords; }
  std::vector<uint64_t>& Words() { return FWords; }

 private:
  std::vector<uint64_t> FWords;
};

enum class TFilterOutcome : uint8_t {
  Applied,     // the filter shows the matches (perhaps none)
  Stopped,     // the progress said stop: the filter is as it was
  ReadFailed,  // the file could not be read: the filter is as it was
};

class TRecordFilter {
 public:
  // Whether a filter is applied; without one every record is shown.
  bool Active() const { return FActive; }
  // The text last applied (Windows-1252).
  const std::string& Text() const { return FText; }
  // The records shown.
  int32_t Count() const { return static_cast<int32_t>(FPositions.size()); }
  // Of the records shown, those that match the text: all of them after
  // Apply; fewer once edits made some stop matching (see Edited, Refresh).
  int32_t Matches() const { return FMatches; }
  // The position of the order beneath that the filter shows at Position
  // (0 to Count() - 1).
  int32_t Beneath(int32_t Position) const { return FPositions[static_cast<size_t>(Position)]; }
  // The filter's position that shows the order's position Beneath; -1 when
  // the filter does not show it.
  int32_t PositionOf(int32_t Beneath) const;
  // The memory the shown positions take: 4 bytes a match.
  size_t HeldBytes() const { return FPositions.capacity() * sizeof(int32_t); }

  // Reads the whole file once through Search (on its threads, reporting to
  // Progress) and shows the positions of Order whose records match Text
  // (Windows-1252; an empty text matches no record). Positions whose slots
  // the file does not hold are not shown. On Stopped or ReadFailed the
  // filter stays as it was.
  TFilterOutcome Apply(TRecordSearch& Search, TTableFile& File, const TSearchOrder& Order,
                       std::string_view Text, TStepProgress* Progress = nullptr);
  // Shows every record again.
  void Clear();
  // One pass as Apply's, with the text as it stands: the records that match
  // now are shown (those that joined the table or came to match), and so are
  // Kept (slots of records shown before, which stay shown whether they match
  // or not); Matches counts the matches. On Stopped or ReadFailed the filter
  // stays as it was.
  TFilterOutcome Refresh(TRecordSearch& Search, TTableFile& File, const TSearchOrder& Order,
                         const TSlotSet& Kept, TStepProgress* Progress = nullptr);
  // A record shown was saved: it matched the text before (false for a new
  // record) and does now, or not. Keeps Matches true.
  void Edited(bool MatchedBefore, bool MatchesNow);

  // The order's position Beneath is shown from now on as well (a record
  // added or moved while the filter is applied).
  void Show(int32_t Beneath);

  // The slots of the shown records, read through Order, the order beneath as
  // it stands now.
  TSlotSet Slots(const TSearchOrder& Order) const;
  // Shows, of Order (the order beneath after a change), the positions whose
  // slots are in Shown.
  void Reorder(const TSlotSet& Shown, const TSearchOrder& Order);

 private:
  bool FActive = false;
  std::string FText;
  int32_t FMatches = 0;
  // Ascending; allocated to size, so that it takes 4 bytes a match.
  std::vector<int32_t> FPositions;
};
