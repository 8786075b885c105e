// The search for the next matching record: what matches (case over the whole
// code page, IDs), where the search goes (start, wrap, direction, sorted
// order, across blocks and threads), and how it ends (stopped, a file cut
// short or failing, an empty table).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "MemoryTable.h"
#include "engine/TRecordSearch.h"
#include "support/NameSearch.h"

namespace {

// Records whose names hold no 'q', so that a text with one matches only the
// records a test marks.
std::vector<TNameRecord> PlainRecords(int32_t Count) {
  // IDs run on from 1000000 in slot order, and the names repeat after 97 records, so a text such
  // as Smith5 would match many slots. Only texts with a q, or ones absent from all these names,
  // give a test a result it can predict.
  std::vector<TNameRecord> Records;
  for (int32_t i = 0; i < Count; ++i)
    Records.push_back({1000000 + i, "Smith" + std::to_string(i % 97), "Anna"});
  return Records;
}

// The tests search for pieces of this name in other case, such as RQU, marq and arque. Each piece
// holds the q that PlainRecords leaves out, so a hit can only come from a marked record.
constexpr const char* kMarked = "Marquez";

// Builds a fresh TRecordSearch for each call, so nothing kept in the object by one search can help
// or disturb the next. Tests that need another layout than kNameLayout must build their own.
TSearchResult Find(TTableFile& File, const TSearchOrder& Order, int32_t Start,
                   TSearchDirection Direction, std::string_view Text, int32_t Threads = 0,
                   TStepProgress* Progress = nullptr) {
  TRecordSearch Search(kNameLayout, Threads);
  return Search.Find(File, Order, Start, Direction, Text, Progress);
}

// The position a plain walk of the order finds: the first from Start, in
// Direction, whose slot is in Matching; -1 for none. Positions past the
// entries are their own slots.
int32_t WalkedMatch(int32_t Count, int32_t Start, TSearchDirection Direction,
                    const std::vector<bool>& Matching, const std::vector<TOrderEntry>* Entries) {
  // Visits each position once, Start included, and wraps at either end. With Count 8 and Start 1,
  // backward goes 1, 0, 7, 6, 5, 4, 3, 2. Adding Count keeps the remainder from going negative,
  // which holds only while Start lies in 0 to Count - 1; a Count of 0 skips the loop and so never
  // divides by it.
  for (int32_t Step = 0; Step < Count; ++Step) {
    const int32_t Position = Direction == TSearchDirection::Forward
                                 ? (Start + Step) % Count
                                 : (Start - Step + Count) % Count;
    // Without Entries every position is its own slot. With 900 entries, position 899 goes through
    // the index and position 900 is slot 900.
    const bool Mapped = Entries && Position < static_cast<int32_t>(Entries->size());
    const int32_t Slot = Mapped ? (*Entries)[static_cast<size_t>(Position)].Slot : Position;
    // Matching is indexed by slot, but the answer is the position in the order, as in
    // TSearchResult::Position. The two differ once the order is shuffled.
    if (Matching[static_cast<size_t>(Slot)]) return Position;
  }
  return -1;
}

// --- What matches -----------------------------------------------------------------------

struct TMatchCase {
  const char* Why;
  TNameRecord Record;
  // Given as raw bytes: an accented letter is one escape such as \xE9, not a UTF-8 pair.
  std::string Text;  // Windows-1252
  bool Matches;
};

class RecordMatches : public ::testing::TestWithParam<TMatchCase> {};

TEST_P(RecordMatches, AsTheNamesAndTheIdSay) {
  const TMatchCase& Case = GetParam();
  // The table holds this one record, so Found can only mean that this record matched. Comparing
  // the whole outcome, not just a match flag, also makes a case that expects no match fail if the
  // search ended as ReadFailed or Stopped.
  TMemoryTable File(NameTableBytes({Case.Record}));
  const TSearchResult Result = Find(File, FileOrder(1), 0, TSearchDirection::Forward, Case.Text);
  EXPECT_EQ(Result.Outcome, Case.Matches ? TSearchOutcome::Found : TSearchOutcome::NotFound)
      << Case.Why;
}

// No single offset folds this code page: \xE9 and \xC9 lie 0x20 apart, \x9A and \x8A 0x10, \xFF
// and \x9F 0x60, while \xD7 and \xF7 lie 0x20 apart and are signs, not letters. The ID case with
// 4294967295 would match -1 if the number were cut to 32 bits. A hex escape takes in every hex
// digit after it, so a literal like \x9E followed by ek has to stay split in two.
INSTANTIATE_TEST_SUITE_P(
    CaseOverTheCodePage, RecordMatches,
    ::testing::Values(
        TMatchCase{"ASCII, lower finds upper", {1, "SMITH", "Anna"}, "smi", true},
        TMatchCase{"ASCII, upper finds lower", {1, "smith", "Anna"}, "MITH", true},
        TMatchCase{"inside the name", {1, "McDonald", "Anna"}, "dona", true},
        TMatchCase{"in FirstName", {1, "Smith", "Kl\xE9mence"}, "KL\xC9M", true},
        TMatchCase{"\xE9 finds \xC9", {1, "\xC9tienne", "x"}, "\xE9t", true},
        TMatchCase{"\xC9 finds \xE9", {1, "Ren\xE9", "x"}, "N\xC9", true},
        TMatchCase{"\x9A finds \x8A",
                   {1,
                    "\x8A"
                    "koda",
                    "x"},
                   "\x9A"
                   "k",
                   true},
        TMatchCase{"\x9C finds \x8C",
                   {1,
                    "\x8C"
                    "uvre",
                    "x"},
                   "\x9C"
                   "u",
                   true},
        TMatchCase{"\x9E finds \x8E",
                   {1,
                    "\x8E"
                    "i\x9E"
                    "ek",
                    "x"},
                   "\x9E"
                   "I\x8E",
                   true},
        TMatchCase{"\xFF finds \x9F", {1, "Ha\x9F", "x"}, "A\xFF", true},
        TMatchCase{"\xDE finds \xFE",
                   {1,
                    "\xFE"
                    "ora",
                    "x"},
                   "\xDE",
                   true},
        TMatchCase{"\xE0 is not a", {1, "Andr\xE0", "x"}, "andra", false},
        TMatchCase{"\xD7 is no letter: \xF7 is not its lower case",
                   {1,
                    "a\xD7"
                    "b",
                    "x"},
                   "a\xF7"
                   "b",
                   false},
        TMatchCase{"\xDF stands alone",
                   {1,
                    "Stra\xDF"
                    "e",
                    "x"},
                   "strasse",
                   false},
        TMatchCase{"\xB5 stands alone", {1, "\xB5", "x"}, "M", false},
        TMatchCase{"the whole name", {1, "Lee", "x"}, "lee", true},
        TMatchCase{"longer than the name", {1, "Lee", "x"}, "Leeds", false},
        TMatchCase{
            "first and last letters alike but not between", {1, "Sachs", "x"}, "sacks", false},
        TMatchCase{"a full 80 characters, matched at their end",
                   {1, std::string(77, 'a') + "xyz", "x"},
                   "AXYZ",
                   true},
        TMatchCase{"bytes after the length byte are no part of the name",
                   {1, "Abc", std::string("Zed")},
                   "cZ",
                   false},
        TMatchCase{"an empty text", {1, "Smith", "Anna"}, "", false},
        TMatchCase{"a number equal to the ID", {42, "Smith", "Anna"}, "42", true},
        TMatchCase{"a negative ID", {-7, "Smith", "Anna"}, "-7", true},
        TMatchCase{"leading zeros", {42, "Smith", "Anna"}, "0042", true},
        TMatchCase{"another number", {42, "Smith", "Anna"}, "43", false},
        TMatchCase{"part of the ID is no match", {421, "Smith", "Anna"}, "42", false},
        TMatchCase{"a plus sign is not a whole number", {42, "Smith", "Anna"}, "+42", false},
        TMatchCase{"a space is not a whole number", {42, "Smith", "Anna"}, "42 ", false},
        TMatchCase{"beyond 32 bits", {-1, "Smith", "Anna"}, "4294967295", false},
        TMatchCase{"a number inside a name", {1, "Flat42b", "Anna"}, "42", true}));

TEST(RecordSearch, TheNameTablesLayoutComesFromItsFieldsBothNamesAndTheId) {
  // The other tests search with the handwritten kNameLayout. This comparison ties it to the layout
  // worked out from the table's fields; if the two drifted apart, those tests would check offsets
  // the real table does not use.
  const TSearchLayout Layout = SearchLayoutOf(NameShape());
  EXPECT_EQ(Layout.HeaderSize, kNameLayout.HeaderSize);
  EXPECT_EQ(Layout.RecordSize, kNameLayout.RecordSize);
  EXPECT_EQ(Layout.TextOffsets, kNameLayout.TextOffsets);
  EXPECT_EQ(Layout.IdOffset, kNameLayout.IdOffset);
}

TEST(RecordSearch, HiddenFieldsAreNotSearched) {
  // The last value of each field says whether it is shown. Only LastName is, so its offset is the
  // one text offset left, and the hidden ID gives an IdOffset of -1, which stands for no ID to
  // compare.
  TFieldCodec Shape({{"ID", fkCounter, 4, false},
                     {"LastName", fkString, kNameFieldSize, true},
                     {"FirstName", fkString, kNameFieldSize, false}},
                    kNameRecordSize);
  const TSearchLayout Layout = SearchLayoutOf(Shape);
  EXPECT_EQ(Layout.TextOffsets, std::vector<int32_t>{kLastNameOffset});
  EXPECT_EQ(Layout.IdOffset, -1);
}

TEST(RecordSearch, ALengthByteAbove80ReadsOnIntoTheFollowingBytes) {
  // LastName starts out empty so that its length byte and characters can be set by hand below,
  // while FirstName keeps a true length byte of 4 for Bart.
  std::string Bytes = NameTableBytes({{1, "", "Bart"}});
  // LastName claims 90 characters: its 80, the FirstName's length byte, then
  // 9 of the FirstName's characters.
  Bytes[kNameHeaderSize + kLastNameOffset] = 90;
  // The + 1 skips the length byte just set. The fill ends at the field's last character, so
  // FirstName's length byte stays 4.
  std::memset(Bytes.data() + kNameHeaderSize + kLastNameOffset + 1, 'y', 80);
  TMemoryTable File(Bytes);
  // Each text starts in LastName, crosses FirstName's length byte, 4, and ends in Bart, so it is
  // found only if the 90 claimed characters are read as one run. The literals are split because
  // the b after \x04 is itself a hex digit.
  for (const char* Text : {"yy\x04"
                           "ba",
                           "Y\x04"
                           "BART"})
    EXPECT_EQ(Find(File, FileOrder(1), 0, TSearchDirection::Forward, Text).Outcome,
              TSearchOutcome::Found)
        << Text;
}

TEST(RecordSearch, ALengthByteNeverReadsPastTheRecord) {
  // A text field 66 bytes before the record's end whose length byte claims 255.
  const TSearchLayout NearTheEnd{kNameHeaderSize, kNameRecordSize, {400}, -1};
  std::string Bytes = NameTableBytes({{1, "", ""}, {2, "", ""}});
  // Only 65 characters fit between this length byte and the record's end, so a claim of 255 would
  // reach 190 bytes into the next record.
  Bytes[kNameHeaderSize + 400] = static_cast<char>(255);
  std::memset(Bytes.data() + kNameHeaderSize + kNameRecordSize - 20, 'k', 20);
  TMemoryTable File(Bytes);
  TRecordSearch Search(NearTheEnd);
  // The two searches fix the limit from both sides: this one needs the record's last 20 bytes to
  // be read, the next one must not get a single byte further.
  EXPECT_EQ(Search.Find(File, FileOrder(2), 0, TSearchDirection::Forward, "kkkk").Position, 0);
  // The next record's ID, 2, follows the last 'k'.
  EXPECT_EQ(Search.Find(File, FileOrder(2), 0, TSearchDirection::Forward, "kk\x02").Outcome,
            TSearchOutcome::NotFound);
}

// --- Where the search goes ----------------------------------------------------------------

struct TRouteCase {
  int32_t Start;
  TSearchDirection Direction;
  int32_t Expected;
};

TEST(RecordSearch, StartsAtStartAndWrapsOnceEitherWay) {
  // Matches at 2 and 5 of 8 records.
  std::vector<TNameRecord> Records = PlainRecords(8);
  // One mark goes into FirstName and the other into LastName, so the routes also cover a search
  // that has to look at both fields on its way.
  Records[2].FirstName = kMarked;
  Records[5].LastName = kMarked;
  TMemoryTable File(NameTableBytes(Records));
  const auto F = TSearchDirection::Forward;
  const auto B = TSearchDirection::Backward;
  // The start itself is tried first: from 2 forward the answer is 2. From 6 forward the way is 6,
  // 7, 0, 1, 2. The last two starts lie outside the table, and their answers do not depend on how
  // they are brought back in: -1 forward gives 2 from either 0 or 7, and 8 backward gives 5 from
  // either 7 or 0.
  for (const TRouteCase& Case : std::vector<TRouteCase>{{0, F, 2},
                                                        {2, F, 2},
                                                        {3, F, 5},
                                                        {6, F, 2},
                                                        {7, F, 2},
                                                        {7, B, 5},
                                                        {5, B, 5},
                                                        {4, B, 2},
                                                        {1, B, 5},
                                                        {-1, F, 2},
                                                        {8, B, 5}})
    for (const int32_t Threads : {1, 2})
      EXPECT_EQ(Find(File, FileOrder(8), Case.Start, Case.Direction, "RQU", Threads).Position,
                Case.Expected)
          << "from " << Case.Start << (Case.Direction == F ? " forward" : " backward");
}

TEST(RecordSearch, TheOnlyMatchIsFoundAgainAfterAWholeTurn) {
  std::vector<TNameRecord> Records = PlainRecords(5);
  Records[3].LastName = kMarked;
  TMemoryTable File(NameTableBytes(Records));
  // The match is the last position of the turn both times: 4, 0, 1, 2, 3 forward and 2, 1, 0, 4, 3
  // backward. A search that stopped one step early would miss it.
  EXPECT_EQ(Find(File, FileOrder(5), 4, TSearchDirection::Forward, "marq").Position, 3);
  EXPECT_EQ(Find(File, FileOrder(5), 2, TSearchDirection::Backward, "marq").Position, 3);
}

// A table of many blocks, with matches on both sides of block edges, in file
// order and in a shuffled order, on one to four threads: each search finds
// what a plain walk of the order finds.
TEST(RecordSearch, FindsWhatAPlainWalkFindsInAnyOrderOnAnyThreads) {
  constexpr int32_t kCount = 12000;
  std::vector<TNameRecord> Records = PlainRecords(kCount);
  std::vector<bool> Matching(kCount, false);
  // Three neighbouring matches make an error of one show up as a different position instead of as
  // no match. In file order, a start at 1090 must give 1089 backward and 5000 forward.
  for (const int32_t Slot : {3, 1087, 1088, 1089, 5000, 9999, 11999}) {
    Records[static_cast<size_t>(Slot)].LastName = kMarked;
    Matching[static_cast<size_t>(Slot)] = true;
  }
  TMemoryTable File(NameTableBytes(Records));
  const std::vector<TOrderEntry> Shuffled = ShuffledOrder(kCount, 5);
  // The cast is needed because a braced list in a range for must have elements of one type, and a
  // bare nullptr is not a pointer to a vector. Null stands for file order here and in WalkedMatch.
  for (const std::vector<TOrderEntry>* Entries :
       {(const std::vector<TOrderEntry>*)nullptr, &Shuffled}) {
    const TSearchOrder Order = Entries ? SortedOrder(*Entries) : FileOrder(kCount);
    for (const int32_t Start : {0, 4, 1088, 1090, 6000, 11999})
      for (const auto Direction : {TSearchDirection::Forward, TSearchDirection::Backward})
        for (const int32_t Threads : {1, 2, 4}) {
          const TSearchResult Result = Find(File, Order, Start, Direction, "arque", Threads);
          // The answer must not depend on the number of threads: with several matches in the
          // table, the one nearest to Start in the search's direction counts, even if another
          // thread comes upon a later one first.
          EXPECT_EQ(Result.Position, WalkedMatch(kCount, Start, Direction, Matching, Entries))
              << (Entries ? "shuffled" : "file order") << " from " << Start
              << (Direction == TSearchDirection::Forward ? " forward on " : " backward on ")
              << Threads;
        }
  }
}

TEST(RecordSearch, NoMatchAnywhereIsNotFoundInEitherOrder) {
  // The text has a q but is no part of any plain name, so both searches have to go through all
  // 6000 records before they can answer.
  TMemoryTable File(NameTableBytes(PlainRecords(6000)));
  const std::vector<TOrderEntry> Shuffled = ShuffledOrder(6000, 9);
  for (const TSearchOrder& Order : {FileOrder(6000), SortedOrder(Shuffled)})
    EXPECT_EQ(Find(File, Order, 100, TSearchDirection::Forward, "quarz").Outcome,
              TSearchOutcome::NotFound);
}

TEST(RecordSearch, PositionsPastTheSortIndexAreTheirOwnSlots) {
  // Records 900 to 999 were appended after the index of 900 entries was built.
  std::vector<TNameRecord> Records = PlainRecords(1000);
  std::vector<bool> Matching(1000, false);
  for (const int32_t Slot : {7, 950}) {
    Records[static_cast<size_t>(Slot)].LastName = kMarked;
    Matching[static_cast<size_t>(Slot)] = true;
  }
  TMemoryTable File(NameTableBytes(Records));
  const std::vector<TOrderEntry> Entries = ShuffledOrder(900, 8);
  // The order covers 1000 positions but has entries for only the first 900; the last value is the
  // distance in bytes from one entry to the next. It points into Entries, which must therefore
  // outlive it.
  const TSearchOrder Order{1000, Entries.data(), 900, sizeof(TOrderEntry)};
  // Starts 899 and 900 lie on either side of the index's end. From 951, backward meets the match
  // at 950 at once, while forward has to wrap into the indexed part and find slot 7 through its
  // entry.
  for (const int32_t Start : {0, 500, 899, 900, 951, 999})
    for (const auto Direction : {TSearchDirection::Forward, TSearchDirection::Backward})
      EXPECT_EQ(Find(File, Order, Start, Direction, "marq").Position,
                WalkedMatch(1000, Start, Direction, Matching, &Entries))
          << Start;
}

// --- How the search ends ------------------------------------------------------------------

class TStopAt final : public TStepProgress {
 public:
  // Calls is the number of the call that says stop: with 1 the first Step already returns false.
  // Later calls return false as well, since the count only goes down.
  explicit TStopAt(int32_t Calls) : FCallsLeft(Calls) {}
  bool Step(int64_t Done, int64_t Total) override {
    EXPECT_LE(Done, Total);
    FLastDone = Done;
    FLastTotal = Total;
    return --FCallsLeft > 0;
  }
  int32_t FCallsLeft;
  // Stays -1 until the first Step, so a test can tell a search that reported nothing from one that
  // reported 0.
  int64_t FLastDone = -1;
  int64_t FLastTotal = -1;
};

TEST(RecordSearch, AProgressThatSaysStopEndsTheSearchInEitherOrder) {
  std::vector<TNameRecord> Records = PlainRecords(20000);
  // The match is the last record, so in file order a search that ignored the stop would run on and
  // return Found.
  Records.back().LastName = kMarked;
  TMemoryTable File(NameTableBytes(Records));
  const std::vector<TOrderEntry> Shuffled = ShuffledOrder(20000, 3);
  for (const TSearchOrder& Order : {FileOrder(20000), SortedOrder(Shuffled)}) {
    // Made anew for each order, because a used one has no calls left and would no longer tell
    // which call stopped the search.
    TStopAt Progress(1);
    EXPECT_EQ(Find(File, Order, 0, TSearchDirection::Forward, "marq", 2, &Progress).Outcome,
              TSearchOutcome::Stopped);
  }
}

TEST(RecordSearch, ProgressCountsTowardsTheWholeTable) {
  TMemoryTable File(NameTableBytes(PlainRecords(20000)));
  // Allows so many calls that the search ends by itself, which the NotFound below confirms.
  TStopAt Progress(1000000);
  EXPECT_EQ(
      Find(File, FileOrder(20000), 7000, TSearchDirection::Backward, "qq", 2, &Progress).Outcome,
      TSearchOutcome::NotFound);
  // The search starts at 7000 and goes backward, yet the total is all 20000 records, since the
  // wrap takes it through the rest too. Step itself checks at each call that Done does not pass
  // the total.
  EXPECT_EQ(Progress.FLastTotal, 20000);
  EXPECT_GT(Progress.FLastDone, 0);
}

TEST(RecordSearch, AFileCutShortMatchesOnlyTheWholeRecordsItStillHolds) {
  std::vector<TNameRecord> Records = PlainRecords(3000);
  for (const int32_t Slot : {1000, 2500, 2999})
    Records[static_cast<size_t>(Slot)].LastName = kMarked;
  TMemoryTable File(NameTableBytes(Records));
  const int64_t FullSize = static_cast<int64_t>(File.FBytes.size());
  // Cut in the middle of record 2500's name, after the search took the size.
  File.FBytes.resize(static_cast<size_t>(NameSlotOffset(2500) + 8));
  // The file goes on telling its old length while its bytes end inside slot 2500, so the search
  // plans reads that come back short. Slots 0 to 2499 are still whole.
  File.FToldSize = FullSize;
  const std::vector<TOrderEntry> Shuffled = ShuffledOrder(3000, 1);
  // Of the three marked slots only 1000 is left whole: 2500 is cut inside its name and 2999 is
  // gone. Neither may match, not even from bytes left in a buffer by an earlier read.
  const std::vector<bool> Held = [&] {
    std::vector<bool> M(3000, false);
    M[1000] = true;
    return M;
  }();
  for (const std::vector<TOrderEntry>* Entries :
       {(const std::vector<TOrderEntry>*)nullptr, &Shuffled})
    for (const auto Direction : {TSearchDirection::Forward, TSearchDirection::Backward}) {
      const TSearchOrder Order = Entries ? SortedOrder(*Entries) : FileOrder(3000);
      EXPECT_EQ(Find(File, Order, 2000, Direction, kMarked).Position,
                WalkedMatch(3000, 2000, Direction, Held, Entries));
    }
  // Cut before the search began: positions past the end match nothing.
  File.FToldSize = -1;
  EXPECT_EQ(Find(File, FileOrder(3000), 1500, TSearchDirection::Forward, kMarked).Position, 1000);
  EXPECT_EQ(Find(File, FileOrder(3000), 2800, TSearchDirection::Backward, kMarked).Position, 1000);
}

TEST(RecordSearch, AReadFailureIsReportedUnlessAMatchCameBeforeIt) {
  std::vector<TNameRecord> Records = PlainRecords(8000);
  Records[10].LastName = kMarked;
  TMemoryTable File(NameTableBytes(Records));
  // Reads that reach slot 5000 or beyond fail from here on, while the slots before it can still be
  // read.
  File.FFailFrom = NameSlotOffset(5000);
  EXPECT_EQ(Find(File, FileOrder(8000), 0, TSearchDirection::Forward, "marq").Position, 10);
  // Going forward from 20, the search reaches slot 5000 before it can wrap round to the match at
  // 10. The failure comes first in search order, so it is the result.
  EXPECT_EQ(Find(File, FileOrder(8000), 20, TSearchDirection::Forward, "marq").Outcome,
            TSearchOutcome::ReadFailed);
  const std::vector<TOrderEntry> Shuffled = ShuffledOrder(8000, 2);
  // The text matches nothing, so the search cannot end before it needs a slot that fails. With
  // marq the result would hang on where the shuffle put slot 10.
  EXPECT_EQ(Find(File, SortedOrder(Shuffled), 0, TSearchDirection::Forward, "zzz").Outcome,
            TSearchOutcome::ReadFailed);
}

TEST(RecordSearch, AnEmptyTableHasNothingToFind) {
  TMemoryTable HeaderOnly(NameHeaderBytes(0));
  TMemoryTable Nothing("");
  // Five entries for a table that holds no record, as when an index outlives the records it was
  // built from.
  const std::vector<TOrderEntry> Stale = ShuffledOrder(5, 4);
  for (TMemoryTable* File : {&HeaderOnly, &Nothing}) {
    EXPECT_EQ(Find(*File, FileOrder(0), 0, TSearchDirection::Forward, "a").Outcome,
              TSearchOutcome::NotFound);
    // The order claims five records the file does not have. That must end as NotFound, not as
    // ReadFailed.
    EXPECT_EQ(Find(*File, FileOrder(5), 0, TSearchDirection::Forward, "a").Outcome,
              TSearchOutcome::NotFound);
    // The text 0 is also a number and would match an ID of 0, which is what a zeroed buffer taken
    // for a record would show.
    EXPECT_EQ(Find(*File, SortedOrder(Stale), 3, TSearchDirection::Backward, "0").Outcome,
              TSearchOutcome::NotFound);
  }
}

}  // namespace
