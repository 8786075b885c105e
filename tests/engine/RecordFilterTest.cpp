// The filter: which records it shows (the search's rule), in which order (file
// order, a sort index, positions past the index), what it keeps when a pass
// is stopped or fails, and how the shown records are carried across a
// re-sort, a delete and a put-back.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "MemoryTable.h"
#include "engine/TRecordFilter.h"
#include "support/NameSearch.h"

namespace {

// Records whose names hold no 'q'; the slots listed are named Marquez.
std::vector<TNameRecord> RecordsMarkedAt(int32_t Count, const std::vector<int32_t>& Marked) {
  std::vector<TNameRecord> Records;
  for (int32_t i = 0; i < Count; ++i)
    Records.push_back({1000000 + i, "Smith" + std::to_string(i % 97), "Anna"});
  for (const int32_t Slot : Marked) Records[static_cast<size_t>(Slot)].LastName = "Marquez";
  return Records;
}

// The slots the filter shows, in its order.
std::vector<int32_t> ShownSlots(const TRecordFilter& Filter, const TSearchOrder& Order) {
  std::vector<int32_t> Slots;
  for (int32_t i = 0; i < Filter.Count(); ++i) Slots.push_back(SlotAt(Order, Filter.Beneath(i)));
  return Slots;
}

// The slots of Matching in the order's sequence, as a plain walk gives them.
std::vector<int32_t> WalkedSlots(const TSearchOrder& Order, const std::vector<int32_t>& Matching) {
  std::vector<int32_t> Slots;
  for (int32_t p = 0; p < Order.Count; ++p)
    if (std::count(Matching.begin(), Matching.end(), SlotAt(Order, p)))
      Slots.push_back(SlotAt(Order, p));
  return Slots;
}

TFilterOutcome Apply(TRecordFilter& Filter, TTableFile& File, const TSearchOrder& Order,
                     std::string_view Text, int32_t Threads = 0,
                     TStepProgress* Progress = nullptr) {
  TRecordSearch Search(kNameLayout, Threads);
  return Filter.Apply(Search, File, Order, Text, Progress);
}

class TStopAt final : public TStepProgress {
 public:
  explicit TStopAt(int32_t Calls) : FCallsLeft(Calls) {}
  bool Step(int64_t, int64_t) override { return --FCallsLeft > 0; }
  int32_t FCallsLeft;
};

// --- What the filter shows ------------------------------------------------------------

struct TShowCase {
  const char* Why;
  std::string Text;  // Windows-1252
  std::vector<int32_t> Slots;
};

class FilterShows : public ::testing::TestWithParam<TShowCase> {};

TEST_P(FilterShows, TheRecordsWhoseNameHoldsTheTextInAnyCaseOrWhoseIdItIs) {
  const TShowCase& Case = GetParam();
  TMemoryTable File(NameTableBytes({{7, "SMITH", "Anna"},
                                    {12, "\xC9tienne", "Paul"},
                                    {3, "Jones", "Kl\xE9mence"},
                                    {-4, "Smithers", "Ren\xE9"},
                                    {70, "Brown", "12"}}));
  TRecordFilter Filter;
  ASSERT_EQ(Apply(Filter, File, FileOrder(5), Case.Text), TFilterOutcome::Applied) << Case.Why;
  EXPECT_TRUE(Filter.Active());
  EXPECT_EQ(ShownSlots(Filter, FileOrder(5)), Case.Slots) << Case.Why;
}

INSTANTIATE_TEST_SUITE_P(
    TheFindsRule, FilterShows,
    ::testing::Values(TShowCase{"lower finds upper", "smith", {0, 3}},
                      TShowCase{"\xE9 finds \xC9", "\xE9t", {1}},
                      TShowCase{"\xC9 finds \xE9, in FirstName", "N\xC9", {3}},
                      TShowCase{"an ID, and a name holding its digits", "12", {1, 4}},
                      TShowCase{"a negative ID", "-4", {3}},
                      TShowCase{"an ID that is only part of another is not it", "0", {}},
                      TShowCase{"no record", "qxz", {}},
                      TShowCase{"an empty text shows none", "", {}}));

// Many blocks, matches at block edges, on one to four threads, in file order,
// in a shuffled order and with positions past the index: the filter shows the
// matches in the order's sequence, its positions ascending.
TEST(RecordFilter, ShowsTheMatchesInTheOrderBeneathOnAnyThreads) {
  constexpr int32_t kCount = 12000;
  const std::vector<int32_t> Marked = {0, 3, 1087, 1088, 5000, 9999, 11500, 11999};
  TMemoryTable File(NameTableBytes(RecordsMarkedAt(kCount, Marked)));
  const std::vector<TOrderEntry> Shuffled = ShuffledOrder(kCount, 5);
  const std::vector<TOrderEntry> Partial = ShuffledOrder(11000, 6);  // 1000 appended since
  for (const TSearchOrder& Order :
       {FileOrder(kCount), SortedOrder(Shuffled), SortedOrder(Partial, kCount)})
    for (const int32_t Threads : {1, 2, 4}) {
      TRecordFilter Filter;
      ASSERT_EQ(Apply(Filter, File, Order, "ARQU", Threads), TFilterOutcome::Applied);
      EXPECT_EQ(ShownSlots(Filter, Order), WalkedSlots(Order, Marked)) << Threads;
      for (int32_t i = 0; i < Filter.Count(); ++i) {
        if (i > 0) {
          EXPECT_LT(Filter.Beneath(i - 1), Filter.Beneath(i));
        }
        EXPECT_EQ(Filter.PositionOf(Filter.Beneath(i)), i);
      }
      EXPECT_EQ(Filter.HeldBytes(), Marked.size() * 4);
    }
}

TEST(RecordFilter, AnOrderShorterThanTheFileShowsOnlyItsOwnPositions) {
  TMemoryTable File(NameTableBytes(RecordsMarkedAt(100, {10, 60, 90})));
  TRecordFilter Filter;
  ASSERT_EQ(Apply(Filter, File, FileOrder(80), "marq"), TFilterOutcome::Applied);
  EXPECT_EQ(ShownSlots(Filter, FileOrder(80)), (std::vector<int32_t>{10, 60}));
  EXPECT_EQ(Filter.HeldBytes(), 8u);
}

TEST(RecordFilter, SlotsTheFileNoLongerHoldsAreNotShown) {
  TMemoryTable File(NameTableBytes(RecordsMarkedAt(3000, {1000, 2500, 2999})));
  File.FBytes.resize(static_cast<size_t>(NameSlotOffset(2500) + 8));
  const std::vector<TOrderEntry> Shuffled = ShuffledOrder(3000, 1);
  for (const TSearchOrder& Order : {FileOrder(3000), SortedOrder(Shuffled)}) {
    TRecordFilter Filter;
    ASSERT_EQ(Apply(Filter, File, Order, "marq"), TFilterOutcome::Applied);
    EXPECT_EQ(ShownSlots(Filter, Order), (std::vector<int32_t>{1000}));
  }
}

// --- How a pass ends ------------------------------------------------------------------

TEST(RecordFilter, AStoppedOrFailedPassLeavesTheFilterAsItWas) {
  TMemoryTable File(NameTableBytes(RecordsMarkedAt(20000, {5, 19999})));
  const std::vector<TOrderEntry> Shuffled = ShuffledOrder(20000, 3);
  for (const TSearchOrder& Order : {FileOrder(20000), SortedOrder(Shuffled)}) {
    TRecordFilter Filter;
    ASSERT_EQ(Apply(Filter, File, Order, "marq"), TFilterOutcome::Applied);
    const std::vector<int32_t> Before = ShownSlots(Filter, Order);
    TStopAt Progress(1);
    EXPECT_EQ(Apply(Filter, File, Order, "smith", 2, &Progress), TFilterOutcome::Stopped);
    EXPECT_EQ(ShownSlots(Filter, Order), Before);
    EXPECT_EQ(Filter.Text(), "marq");
    File.FFailFrom = NameSlotOffset(15000);
    EXPECT_EQ(Apply(Filter, File, Order, "smith"), TFilterOutcome::ReadFailed);
    File.FFailFrom = INT64_MAX;
    File.FailSize = true;
    EXPECT_EQ(Apply(Filter, File, Order, "smith"), TFilterOutcome::ReadFailed);
    File.FailSize = false;
    EXPECT_EQ(ShownSlots(Filter, Order), Before);
  }
}

TEST(RecordFilter, ClearShowsEveryRecordAgain) {
  TMemoryTable File(NameTableBytes(RecordsMarkedAt(50, {4})));
  TRecordFilter Filter;
  ASSERT_EQ(Apply(Filter, File, FileOrder(50), "marq"), TFilterOutcome::Applied);
  Filter.Clear();
  EXPECT_FALSE(Filter.Active());
  EXPECT_EQ(Filter.Count(), 0);
  EXPECT_EQ(Filter.HeldBytes(), 0u);
}

// --- Changes while the filter is applied -----------------------------------------------

TEST(RecordFilter, ARecordShownLaterJoinsInItsPlaceOnce) {
  TMemoryTable File(NameTableBytes(RecordsMarkedAt(100, {10, 50})));
  TRecordFilter Filter;
  ASSERT_EQ(Apply(Filter, File, FileOrder(100), "marq"), TFilterOutcome::Applied);
  for (const int32_t Beneath : {100, 30, 30, 0}) Filter.Show(Beneath);
  EXPECT_EQ(ShownSlots(Filter, FileOrder(101)), (std::vector<int32_t>{0, 10, 30, 50, 100}));
  EXPECT_EQ(Filter.PositionOf(29), -1);
  EXPECT_EQ(Filter.HeldBytes(), 5u * 4);
}

// A re-sort moves every position: the same records stay shown, in the new
// order's sequence.
TEST(RecordFilter, AReorderKeepsTheSameRecordsInTheNewOrder) {
  constexpr int32_t kCount = 3000;
  const std::vector<int32_t> Marked = {2, 64, 700, 2999};
  TMemoryTable File(NameTableBytes(RecordsMarkedAt(kCount, Marked)));
  const std::vector<TOrderEntry> Before = ShuffledOrder(kCount, 11);
  const std::vector<TOrderEntry> After = ShuffledOrder(kCount, 12);
  TRecordFilter Filter;
  ASSERT_EQ(Apply(Filter, File, SortedOrder(Before), "marq"), TFilterOutcome::Applied);
  Filter.Show(0);  // an edit that matches nothing stays shown as well
  std::vector<int32_t> Shown = Marked;
  Shown.push_back(SlotAt(SortedOrder(Before), 0));
  const TSlotSet Slots = Filter.Slots(SortedOrder(Before));
  Filter.Reorder(Slots, SortedOrder(After));
  EXPECT_EQ(ShownSlots(Filter, SortedOrder(After)), WalkedSlots(SortedOrder(After), Shown));
  Filter.Reorder(Filter.Slots(SortedOrder(After)), FileOrder(kCount));
  std::sort(Shown.begin(), Shown.end());
  EXPECT_EQ(ShownSlots(Filter, FileOrder(kCount)), Shown);
}

// A delete moves the slots after it down by one, a put-back those from its
// slot on up by one: at word edges as well, as a plain list of slots does.
TEST(SlotSet, RemovingAndInsertingSlotsMovesTheOnesAfterAsAListWould) {
  const std::vector<int32_t> Start = {0, 1, 62, 63, 64, 65, 127, 128, 190, 191};
  for (const int32_t Slot : {0, 1, 5, 62, 63, 64, 65, 127, 128, 191, 192, 500})
    for (const bool Insert : {false, true}) {
      TSlotSet Set;
      for (const int32_t s : Start) Set.Add(s);
      std::vector<int32_t> Expected;
      for (const int32_t s : Start) {
        if (!Insert && s == Slot) continue;
        Expected.push_back(s > Slot || (Insert && s == Slot) ? s + (Insert ? 1 : -1) : s);
      }
      if (Insert) {
        Set.InsertSlot(Slot, true);
        Expected.push_back(Slot);
      } else {
        Set.RemoveSlot(Slot);
      }
      std::sort(Expected.begin(), Expected.end());
      std::vector<int32_t> Got;
      for (int32_t s = 0; s < 600; ++s)
        if (Set.Has(s)) Got.push_back(s);
      EXPECT_EQ(Got, Expected) << (Insert ? "insert at " : "remove ") << Slot;
    }
}

// Many records leaving at once (an import taken back) move the slots as one
// delete after another would, from the last of them down.
TEST(SlotSet, RemovingManySlotsAtOnceMovesTheOthersAsOneByOneWould) {
  const std::vector<int32_t> Start = {0, 1, 62, 63, 64, 65, 127, 128, 190, 191, 300};
  const std::vector<std::vector<int32_t>> Cases = {{0},
                                                   {63, 64},
                                                   {1, 2, 3, 65},
                                                   {0, 1, 62, 63, 64, 65, 127, 128, 190, 191, 300},
                                                   {128, 129, 130, 131, 299, 500},
                                                   {250, 251, 252},
                                                   {}};
  for (const std::vector<int32_t>& Removed : Cases) {
    TSlotSet Many;
    TSlotSet OneByOne;
    for (const int32_t s : Start) {
      Many.Add(s);
      OneByOne.Add(s);
    }
    Many.RemoveSlots(Removed);
    for (auto It = Removed.rbegin(); It != Removed.rend(); ++It) OneByOne.RemoveSlot(*It);
    for (int32_t s = 0; s < 600; ++s)
      EXPECT_EQ(Many.Has(s), OneByOne.Has(s)) << "slot " << s << " after " << Removed.size();
  }
}

}  // namespace
