/*
 * Keeps the ascending list of positions shown while a filter text is set, along with a count of
 * the matches. A search pass marks matching slots in a bit set, one bit per slot, and
 * ShownPositions turns that set into positions of the order given. Slots goes the other way, so
 * the records shown can outlive a new order: take the set under the old order, shift it as slots
 * come and go, then hand it to Reorder or Refresh with the new one.
 */
#include "engine/TRecordFilter.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace {

// Marks the slots whose records match Text in Into: Applied when the pass
// went over the whole table, else why it did not.
TFilterOutcome MarkMatches(TRecordSearch& Search, TTableFile& File, std::string_view Text,
                           TSlotSet& Into, TStepProgress* Progress) {
  int32_t Held = 0;
  switch (Search.MarkMatches(File, Text, Into.Words(), Held, Progress)) {
    case TSearchOutcome::Stopped:
      return TFilterOutcome::Stopped;
    case TSearchOutcome::ReadFailed:
      return TFilterOutcome::ReadFailed;
    // Both mean the pass reached the end; a text that matches nothing still gives an applied,
    // empty filter.
    case TSearchOutcome::Found:
    case TSearchOutcome::NotFound:
      break;
  }
  return TFilterOutcome::Applied;
}

// The bits below Bit of a word.
uint64_t BitsBelow(unsigned Bit) {
  // Bit 0 is handled apart because a shift by 64 is undefined. Bit 3 gives binary 111.
  return Bit == 0 ? 0 : ~uint64_t{0} >> (64 - Bit);
}

// The positions of Order whose slots are in Shown, ascending, in a vector
// allocated to their number.
std::vector<int32_t> ShownPositions(const TSlotSet& Shown, const TSearchOrder& Order) {
  const std::vector<uint64_t>& Words = Shown.Words();
  size_t Total = 0;
  for (const uint64_t Word : Words) Total += static_cast<size_t>(std::popcount(Word));
  std::vector<int32_t> Positions;
  if (Total == 0) return Positions;
  Positions.reserve(Total);
  if (!Order.Entries) {
    // File order: a position is its slot.
    for (size_t w = 0; w < Words.size(); ++w)
      for (uint64_t Word = Words[w]; Word != 0; Word &= Word - 1) {
        // The loop clears the lowest set bit each round, so slots come out ascending: bit 5 of
        // word 2 is slot 133.
        const auto Slot = static_cast<int64_t>(w * 64) + std::countr_zero(Word);
        if (Slot >= Order.Count) break;
        Positions.push_back(static_cast<int32_t>(Slot));
      }
  } else {
    // Walking the positions rather than the slots yields them ascending without a sort, at the
    // cost of a pass over the whole order.
    for (int32_t Position = 0; Position < Order.Count; ++Position)
      if (Shown.Has(SlotAt(Order, Position))) Positions.push_back(Position);
  }
  // Slots the order does not reach leave room unused.
  if (Positions.size() < Positions.capacity()) Positions.shrink_to_fit();
  return Positions;
}

}  // namespace

void TSlotSet::Add(int32_t Slot) {
  if (Slot < 0) return;
  const auto Word = static_cast<size_t>(Slot) / 64;
  if (Word >= FWords.size()) FWords.resize(Word + 1, 0);
  FWords[Word] |= uint64_t{1} << (Slot % 64);
}

void TSlotSet::RemoveSlot(int32_t Slot) {
  if (Slot < 0) return;
  const auto First = static_cast<size_t>(Slot) / 64;
  if (First >= FWords.size()) return;
  const auto Bit = static_cast<unsigned>(Slot % 64);
  const uint64_t Word = FWords[First];
  // The bits above the removed one move down by one: binary 10110 without bit 1 becomes 1010. Bit
  // 63 has none above it, and its shift would be by 64.
  const uint64_t Above = Bit == 63 ? 0 : Word >> (Bit + 1) << Bit;
  FWords[First] = (Word & BitsBelow(Bit)) | Above;
  for (size_t w = First + 1; w < FWords.size(); ++w) {
    // The shift before left bit 63 of the lower word empty, so the carry can be ORed in; it must
    // be taken before this word shifts.
    FWords[w - 1] |= (FWords[w] & 1) << 63;
    FWords[w] >>= 1;
  }
}

// Slots must be ascending, as Gone only moves forward. Removing 2 and 5 from the set 1, 2, 7
// leaves 1 and 5.
void TSlotSet::RemoveSlots(const std::vector<int32_t>& Slots) {
  if (Slots.empty()) return;
  TSlotSet Kept;
  size_t Gone = 0;  // the removed slots below the one looked at
  for (size_t w = 0; w < FWords.size(); ++w)
    for (uint64_t Word = FWords[w]; Word != 0; Word &= Word - 1) {
      const auto Slot = static_cast<int32_t>(w * 64) + std::countr_zero(Word);
      while (Gone < Slots.size() && Slots[Gone] < Slot) ++Gone;
      if (Gone < Slots.size() && Slots[Gone] == Slot) continue;
      Kept.Add(Slot - static_cast<int32_t>(Gone));
    }
  FWords = std::move(Kept.FWords);
}

void TSlotSet::InsertSlot(int32_t Slot, bool Shown) {
  if (Slot < 0) return;
  const auto First = static_cast<size_t>(Slot) / 64;
  if (First >= FWords.size()) {
    if (Shown) Add(Slot);
    return;
  }
  // A set top bit would be lost by the shift up, so it gets a new word to move into.
  if (FWords.back() >> 63) FWords.push_back(0);
  // From the top down, so that each word takes its lower neighbour's bit 63 before that neighbour
  // changes.
  for (size_t w = FWords.size() - 1; w > First; --w)
    FWords[w] = FWords[w] << 1 | FWords[w - 1] >> 63;
  const auto Bit = static_cast<unsigned>(Slot % 64);
  const uint64_t Word = FWords[First];
  // Binary 0110 with a shown slot inserted at bit 1 becomes 1110: bits 1 and 2 move up, and the
  // new bit fills the gap.
  const uint64_t Moved = Bit == 63 ? 0 : Word >> Bit << (Bit + 1);
  FWords[First] = (Word & BitsBelow(Bit)) | Moved | (Shown ? uint64_t{1} << Bit : 0);
}

// With positions 3, 8 and 9 shown, 8 gives 1 and 5 gives -1.
int32_t TRecordFilter::PositionOf(int32_t Beneath) const {
  const auto At = std::lower_bound(FPositions.begin(), FPositions.end(), Beneath);
  if (At == FPositions.end() || *At != Beneath) return -1;
  return static_cast<int32_t>(At - FPositions.begin());
}

// A stopped or failed pass returns before any member changes, so the earlier filter stays in
// force.
TFilterOutcome TRecordFilter::Apply(TRecordSearch& Search, TTableFile& File,
                                    const TSearchOrder& Order, std::string_view Text,
                                    TStepProgress* Progress) {
  TSlotSet Matches;
  if (const TFilterOutcome Marked = MarkMatches(Search, File, Text, Matches, Progress);
      Marked != TFilterOutcome::Applied)
    return Marked;
  // The old positions go first, so that the two never take room together.
  FPositions = std::vector<int32_t>();
  FPositions = ShownPositions(Matches, Order);
  FText = Text;
  FActive = true;
  FMatches = Count();
  return TFilterOutcome::Applied;
}

// Searches again for the text in force. Slots in Kept stay shown even if they no longer match, but
// only real matches are counted.
TFilterOutcome TRecordFilter::Refresh(TRecordSearch& Search, TTableFile& File,
                                      const TSearchOrder& Order, const TSlotSet& Kept,
                                      TStepProgress* Progress) {
  if (!FActive) return TFilterOutcome::Applied;
  TSlotSet Shown;
  if (const TFilterOutcome Marked = MarkMatches(Search, File, FText, Shown, Progress);
      Marked != TFilterOutcome::Applied)
    return Marked;
  std::vector<uint64_t>& Words = Shown.Words();
  // Matches past the order's records (a partial slot) are not shown.
  int64_t Matching = 0;
  for (size_t w = 0; w < Words.size(); ++w) {
    const int64_t First = static_cast<int64_t>(w) * 64;
    if (First >= Order.Count) {
      Words[w] = 0;
      continue;
    }
    // With 70 records, word 1 keeps its low 6 bits. This comes before Kept is merged in, so the
    // count covers matches alone.
    if (Order.Count - First < 64) Words[w] &= BitsBelow(static_cast<unsigned>(Order.Count - First));
    Matching += std::popcount(Words[w]);
  }
  const std::vector<uint64_t>& KeptWords = Kept.Words();
  if (KeptWords.size() > Words.size()) Words.resize(KeptWords.size(), 0);
  for (size_t w = 0; w < KeptWords.size(); ++w) Words[w] |= KeptWords[w];
  FPositions = std::vector<int32_t>();
  FPositions = ShownPositions(Shown, Order);
  FMatches = static_cast<int32_t>(std::min<int64_t>(Matching, Count()));
  return TFilterOutcome::Applied;
}

// Only the count changes: an edited record that stops matching keeps its place in the list.
void TRecordFilter::Edited(bool MatchedBefore, bool MatchesNow) {
  if (!FActive || MatchedBefore == MatchesNow) return;
  FMatches = std::clamp(FMatches + (MatchesNow ? 1 : -1), 0, Count());
}

void TRecordFilter::Clear() {
  FActive = false;
  FText.clear();
  FMatches = 0;
  // Assigning a new vector gives the memory back, which clear() need not do.
  FPositions = std::vector<int32_t>();
}

void TRecordFilter::Show(int32_t Beneath) {
  if (!FActive || Beneath < 0) return;
  const auto At = std::lower_bound(FPositions.begin(), FPositions.end(), Beneath);
  if (At != FPositions.end() && *At == Beneath) return;
  // Grown by one, not doubled: records join one at a time, as the user adds
  // them, and the positions stay at 4 bytes a match.
  std::vector<int32_t> Grown;
  Grown.reserve(FPositions.size() + 1);
  Grown.insert(Grown.end(), FPositions.begin(), At);
  Grown.push_back(Beneath);
  Grown.insert(Grown.end(), At, FPositions.end());
  FPositions = std::move(Grown);
}

// Order must be the one the positions were made under, or they would name other records.
TSlotSet TRecordFilter::Slots(const TSearchOrder& Order) const {
  TSlotSet Shown;
  // Sized once for the largest slot, rather than grown on the way.
  int32_t Largest = -1;
  for (const int32_t Position : FPositions) Largest = std::max(Largest, SlotAt(Order, Position));
  if (Largest >= 0) Shown.Words().assign(static_cast<size_t>(Largest) / 64 + 1, 0);
  for (const int32_t Position : FPositions) Shown.Add(SlotAt(Order, Position));
  return Shown;
}

// Runs no search and leaves the match count as it is, since the same records are shown in other
// places.
void TRecordFilter::Reorder(const TSlotSet& Shown, const TSearchOrder& Order) {
  if (!FActive) return;
  FPositions = std::vector<int32_t>();
  FPositions = ShownPositions(Shown, Order);
}
