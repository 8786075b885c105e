#include "engine/TRecordSearch.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>

namespace {

// A block of about half a megabyte: large enough that the cost of a read call
// (over a microsecond on a virtual machine) is small beside the copy, small
// enough to stay in the core's cache while it is searched.
constexpr size_t kBlockBytes = 512 * 1024;
// Blocks the calling thread searches alone before others join: a match near
// the start, the common case while the user types, is found without the
// cost of starting a thread.
constexpr size_t kSoloBlocks = 4;
// Positions of a sorted order looked at one record at a time before the whole
// file is searched: while the user types, the current record or one just
// after it often still matches.
constexpr int32_t kProbePositions = 64;

constexpr int64_t kNoRank = std::numeric_limits<int64_t>::max();

void LowerTo(std::atomic<int64_t>& Value, int64_t Candidate) {
  int64_t Seen = Value.load();
  while (Candidate < Seen && !Value.compare_exchange_weak(Seen, Candidate)) {
  }
}

}  // namespace

// One pass over blocks of consecutive slots, shared by the threads that run
// it. Blocks are taken in the order of the list, which is the search's order
// in file order, so that a block is taken only while no match before it is
// known; each taken block is searched to its end.
struct TRecordSearch::TScan {
  struct TBlock {
    int32_t FirstSlot;
    int32_t Count;
    // The search-order rank of the block's first record searched: its first
    // slot, or its last when searching backwards.
    int64_t FirstRank;
  };

  TScan(TTableFile& AFile, const TRecordMatcher& AMatcher) : File(AFile), Matcher(AMatcher) {}

  TTableFile& File;
  const TRecordMatcher& Matcher;
  bool Backward = false;
  uint64_t* Bits = nullptr;  // when set, every match is marked here by slot
  std::vector<TBlock> Blocks;
  int64_t Total = 0;

  std::atomic<size_t> Next{0};
  std::atomic<int64_t> Best{kNoRank};    // the least rank of a match
  std::atomic<int64_t> Failed{kNoRank};  // the least rank of a block that could not be read
  std::atomic<int64_t> Done{0};
  std::atomic<bool> Stop{false};
  std::atomic<bool> Stopped{false};  // by the progress
  std::atomic<bool> Marked{false};   // some slot was marked in Bits

  // Block lists in search order over the slots [Lo, Hi), whose ranks are
  // RankBase + (slot - Lo) forwards or RankBase + (Hi - 1 - slot) backwards.
  void AddBlocks(int32_t Lo, int32_t Hi, int64_t RankBase, int32_t BlockRecords) {
    if (Backward) {
      for (int32_t End = Hi; End > Lo; End -= BlockRecords) {
        const int32_t First = std::max(Lo, End - BlockRecords);
        Blocks.push_back({First, End - First, RankBase + (Hi - End)});
      }
    } else {
      for (int32_t First = Lo; First < Hi; First += BlockRecords)
        Blocks.push_back({First, std::min(BlockRecords, Hi - First), RankBase + (First - Lo)});
    }
    Total += Hi > Lo ? Hi - Lo : 0;
  }

  // Takes and searches blocks until none is left, the search must stop, or
  // Most blocks have been taken.
  void Work(const TSearchLayout& Layout, uint8_t* Buffer, TStepProgress* Progress, size_t Most) {
    const auto RecordSize = static_cast<int64_t>(Layout.RecordSize);
    for (size_t Taken = 0; Taken < Most && !Stop.load(std::memory_order_relaxed); ++Taken) {
      const size_t k = Next.fetch_add(1);
      if (k >= Blocks.size()) return;
      const TBlock& Block = Blocks[k];
      if (Block.FirstRank >= std::min(Best.load(), Failed.load())) return;
      const int32_t Got = File.ReadAt(Layout.HeaderSize + Block.FirstSlot * RecordSize, Buffer,
                                      static_cast<int32_t>(Block.Count * RecordSize));
      if (Got < 0) {
        LowerTo(Failed, Block.FirstRank);
        if (Bits) Stop = true;
        return;
      }
      // A record cut off by the end of the file is not searched.
      const auto Whole = static_cast<int32_t>(Got / RecordSize);
      if (Bits) {
        if (Matcher.MarkMatches(Buffer, Whole, Bits + Block.FirstSlot / 64))
          Marked.store(true, std::memory_order_relaxed);
      } else if (const int32_t i = Matcher.FirstMatch(Buffer, Whole, Backward); i >= 0) {
        LowerTo(Best, Block.FirstRank + (Backward ? Block.Count - 1 - i : i));
      }
      const int64_t Seen = Done.fetch_add(Block.Count) + Block.Count;
      if (Progress && !Progress->Step(Seen, Total)) {
        Stopped = true;
        Stop = true;
      }
    }
  }
};

TRecordSearch::TRecordSearch(TSearchLayout Layout, int32_t Threads) : FLayout(std::move(Layout)) {
  FThreads = Threads > 0 ? Threads
                         : std::clamp<int32_t>(
                               static_cast<int32_t>(std::thread::hardware_concurrency()), 1, 4);
  // Whole 64-record groups, so that each block marks whole words of the bitmap.
  const auto PerBlock =
      static_cast<int32_t>(kBlockBytes / static_cast<size_t>(std::max(FLayout.RecordSize, 1)));
  FBlockRecords = std::max<int32_t>(64, PerBlock / 64 * 64);
}

TRecordSearch::~TRecordSearch() = default;

uint8_t* TRecordSearch::Buffer(size_t Thread) {
  if (FBuffers.size() <= Thread) FBuffers.resize(Thread + 1);
  auto& Block = FBuffers[Thread];
  if (!Block)
    Block = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(FBlockRecords) *
                                                          static_cast<size_t>(FLayout.RecordSize) +
                                                      kRecordPadding);
  return Block.get();
}

void TRecordSearch::RunScan(TScan& Scan, TStepProgress* Progress) {
  uint8_t* Mine = Buffer(0);
  Scan.Work(FLayout, Mine, Progress, kSoloBlocks);
  std::vector<std::thread> Helpers;
  const bool Open = !Scan.Stop && Scan.Next < Scan.Blocks.size() &&
                    std::min(Scan.Best.load(), Scan.Failed.load()) == kNoRank;
  for (int32_t t = 1; Open && t < FThreads; ++t) {
    uint8_t* Theirs = Buffer(static_cast<size_t>(t));
    try {
      Helpers.emplace_back([this, &Scan, Theirs] {
        Scan.Work(FLayout, Theirs, nullptr, std::numeric_limits<size_t>::max());
      });
    } catch (const std::system_error&) {
      break;  // no thread to be had: the calling thread searches on alone
    }
  }
  Scan.Work(FLayout, Mine, Progress, std::numeric_limits<size_t>::max());
  for (std::thread& Helper : Helpers) Helper.join();
}

int32_t TRecordSearch::WholeSlots(TTableFile& File) const {
  const int64_t Size = File.Size();
  if (Size < 0) return -1;
  return static_cast<int32_t>(std::clamp<int64_t>((Size - FLayout.HeaderSize) / FLayout.RecordSize,
                                                  0, std::numeric_limits<int32_t>::max()));
}

TSearchOutcome TRecordSearch::MarkAll(TTableFile& File, const TRecordMatcher& Matcher, int32_t Held,
                                      std::vector<uint64_t>& Bits, TStepProgress* Progress) {
  Bits.assign((static_cast<size_t>(Held) + 63) / 64, 0);
  TScan Scan(File, Matcher);
  Scan.Bits = Bits.data();
  Scan.AddBlocks(0, Held, 0, FBlockRecords);
  RunScan(Scan, Progress);
  if (Scan.Failed != kNoRank) return TSearchOutcome::ReadFailed;
  if (Scan.Stopped) return TSearchOutcome::Stopped;
  return Scan.Marked ? TSearchOutcome::Found : TSearchOutcome::NotFound;
}

TSearchOutcome TRecordSearch::MarkMatches(TTableFile& File, std::string_view Text,
                                          std::vector<uint64_t>& Bits, int32_t& Held,
                                          TStepProgress* Progress) {
  Bits.clear();
  Held = 0;
  if (FLayout.RecordSize <= 0) return TSearchOutcome::NotFound;
  Held = WholeSlots(File);
  if (Held < 0) {
    Held = 0;
    return TSearchOutcome::ReadFailed;
  }
  const TRecordMatcher Matcher(FLayout, Text);
  if (Matcher.MatchesNothing()) {
    Bits.assign((static_cast<size_t>(Held) + 63) / 64, 0);
    return TSearchOutcome::NotFound;
  }
  return MarkAll(File, Matcher, Held, Bits, Progress);
}

TSearchResult TRecordSearch::Find(TTableFile& File, const TSearchOrder& Order, int32_t Start,
                                  TSearchDirection Direction, std::string_view Text,
                                  TStepProgress* Progress) {
  const int32_t Count = Order.Count;
  const bool Backward = Direction == TSearchDirection::Backward;
  if (Count <= 0 || FLayout.RecordSize <= 0) return {};
  if (Start < 0 || Start >= Count) Start = Backward ? Count - 1 : 0;
  const TRecordMatcher Matcher(FLayout, Text);
  if (Matcher.MatchesNothing()) return {};
  const int32_t Held = WholeSlots(File);
  if (Held < 0) return {TSearchOutcome::ReadFailed};
  // The position Rank steps from Start in the search's direction.
  auto PositionOf = [&](int64_t Rank) {
    const int64_t Step = Backward ? Count - Rank : Rank;
    return static_cast<int32_t>((Start + Step) % Count);
  };

  if (!Order.Entries) {
    // File order: the slots from Start to the end, then from the beginning
    // back to Start (mirrored backwards), only those the file holds.
    TScan Scan(File, Matcher);
    Scan.Backward = Backward;
    const int32_t Limit = std::min(Count, Held);
    if (Backward) {
      const int32_t Before = std::min(Start + 1, Limit);
      Scan.AddBlocks(0, Before, Start + 1 - Before, FBlockRecords);
      Scan.AddBlocks(Start + 1, Limit, Start + 1 + (Count - Limit), FBlockRecords);
    } else {
      Scan.AddBlocks(Start, Limit, 0, FBlockRecords);
      Scan.AddBlocks(0, std::min(Start, Limit), Count - Start, FBlockRecords);
    }
    RunScan(Scan, Progress);
    const int64_t Best = Scan.Best;
    if (Scan.Failed < Best) return {TSearchOutcome::ReadFailed};
    if (Best != kNoRank) return {TSearchOutcome::Found, PositionOf(Best)};
    return {Scan.Stopped ? TSearchOutcome::Stopped : TSearchOutcome::NotFound};
  }

  // A sorted order: positions near Start one record at a time, then, rather
  // than reading the file in the order's random slots, every slot in file
  // order into a bitmap of matches, which the positions are then walked
  // through.
  const int32_t Probed = std::min(Count, kProbePositions);
  std::vector<uint8_t> Record(static_cast<size_t>(FLayout.RecordSize) + kRecordPadding);
  for (int32_t Rank = 0; Rank < Probed; ++Rank) {
    const int32_t Position = PositionOf(Rank);
    const int32_t Slot = SlotAt(Order, Position);
    if (Slot < 0 || Slot >= Held) continue;
    const int32_t Got = File.ReadAt(FLayout.HeaderSize + int64_t{Slot} * FLayout.RecordSize,
                                    Record.data(), FLayout.RecordSize);
    if (Got < 0) return {TSearchOutcome::ReadFailed};
    if (Got == FLayout.RecordSize && Matcher.Matches(Record.data()))
      return {TSearchOutcome::Found, Position};
  }
  if (Probed == Count) return {};

  std::vector<uint64_t> Bits;
  const TSearchOutcome Marked = MarkAll(File, Matcher, Held, Bits, Progress);
  // With no slot marked, walking every position could only confirm it.
  if (Marked != TSearchOutcome::Found) return {Marked};
  for (int64_t Rank = Probed; Rank < Count; ++Rank) {
    const int32_t Position = PositionOf(Rank);
    const int32_t Slot = SlotAt(Order, Position);
    if (Slot >= 0 && Slot < Held && (Bits[static_cast<size_t>(Slot) / 64] >> (Slot % 64) & 1))
      return {TSearchOutcome::Found, Position};
  }
  return {};
}
