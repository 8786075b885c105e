// The name form's costs at table sizes up to the largest the file format
// holds, each beside the machine's floor: reading the same file once,
// sequentially, in 1 MiB blocks. Every figure is taken in rounds, each round
// reading the file (the floor) just before the step it times, so that the
// ratio to the floor holds on a machine whose speed drifts; each round also
// notes how much of the file the page cache held. The tables are made here
// (random mixed-case names with shared prefixes and many duplicates, IDs in
// shuffled order) and deleted afterwards. The engine's figures (the sorts
// and the saves) are taken from the table engine alone, as the form drives
// it; only what the window does (start-up, page moves) opens a form.
//
//   nameform_bench [Google Benchmark flags]
//   NAMEFORM_BENCH_SIZES=10000,100000   the table sizes (default: 10 thousand
//                                       to 4,598,000, just under the limit)
//   NAMEFORM_BENCH_DIR=/some/folder     where the tables go (default: /tmp)
//   NAMEFORM_BENCH_OUT=results.tsv      the summary's file (default: bench-results.tsv)
//   NAMEFORM_BENCH_DUCKDB=peer.mjs      the DuckDB peer's installed script
//                                       (make bench sets it; without it, no DuckDB)
//
// At the end it prints a summary: per figure and size the median, its spread,
// the floor and the ratio to it, and the page cache's state; the peak memory
// above a baseline per record; and the same page asked of SQLite (the sqlite3
// command) and of DuckDB (its Node.js package).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QLineEdit>
#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "BenchRegistry.h"
#include "BenchRounds.h"
#include "BenchSummary.h"
#include "BenchTables.h"
#include "DeleteBench.h"
#include "DuckdbPeer.h"
#include "FilterBench.h"
#include "MemoryReading.h"
#include "PageCache.h"
#include "PeerLoad.h"
#include "SearchBench.h"
#include "SqlitePeer.h"
#include "TimedFileSystem.h"
#include "WindowBench.h"
#include "app/uNameForm.h"
#include "engine/TableEngine.h"
#include "os/ExePath.h"
#include "os/TTableFile.h"
#include "support/NameRecord.h"
#include "support/NameShape.h"

namespace {

using Clock = BenchClock;

constexpr int32_t kPageRows = 40;

// What the benchmarks of one run share; each is handed it.
struct TBenchRun {
  explicit TBenchRun(const std::string& Dir) : Tables(Dir) {}
  TBenchTables Tables;
  TBenchSummary Summary;
  TTimedFileSystem FileSystem;
  // Where the middle page that the peers are asked for starts, and the IDs
  // the form showed on it.
  int32_t MiddleTop = 0;
  std::vector<std::string> MiddleIds;
};

// --- Forms ------------------------------------------------------------------------------

TForm1* OpenForm(const std::string& Dir, TFileSystem& Files) {
  SetExePathForTesting(Dir + "/nameform");
  auto* Form = TDataForm::CreateOn<TForm1>(TEngineOptions{&Files}, nullptr);
  Form1 = Form;
  QCoreApplication::processEvents();
  return Form;
}

void CloseForm(TForm1*& Form) {
  if (Form) Form->Destroy(true);
  Form = nullptr;
  Form1 = nullptr;
  QCoreApplication::processEvents();
}

// The form shown in list view, sized for a page of about 40 rows.
TForm1* OpenListForm(const std::string& Dir, TFileSystem& Files) {
  TForm1* Form = OpenForm(Dir, Files);
  Form->resize(420, 300);
  Form->show();
  Form->SetView(vmList);
  QCoreApplication::processEvents();
  const int RowHeight = std::max(Form->Grid()->DefaultRowHeight(), 1);
  for (int Try = 0; Try < 10 && GridPageRows(Form->Grid()) != kPageRows; ++Try) {
    Form->resize(Form->width(),
                 Form->height() + (kPageRows - GridPageRows(Form->Grid())) * RowHeight);
    QCoreApplication::processEvents();
  }
  return Form;
}

// Rounds per figure: at least five everywhere, so that a median means
// something; more where a round is cheap.
int32_t Rounds(int32_t Records) {
  return Records >= 1000000 ? 5 : 7;
}

uint64_t KeyWord(const TIndexEntry& E) {
  uint64_t Word;
  std::memcpy(&Word, E.Key, sizeof Word);
  return std::endian::native == std::endian::little ? __builtin_bswap64(Word) : Word;
}

// --- The engine, without a window --------------------------------------------------------

// The name table's engine, open on the table in Dir; null when it cannot be.
std::unique_ptr<TTableEngine> OpenEngine(const std::string& Dir, TFileSystem& Files) {
  auto Engine = std::make_unique<TTableEngine>(Files, std::chrono::milliseconds(2000));
  if (Engine->Open(Dir + "/MyInfo.dat", NameShape) != TTableError::None) return nullptr;
  return Engine;
}

int32_t RecordCount(TTableEngine& Engine) {
  bool Failed = false;
  return Engine.RecordCount(Failed);
}

// Sorts on FieldNo as the form does when an order is chosen. False when a
// read failed.
bool SortOn(TTableEngine& Engine, int32_t FieldNo) {
  return Engine.Index().Sort(
      Engine.IndexSource(FieldNo, [&Engine] { return RecordCount(Engine); }));
}

// Reads the record at Position of the order into Record, as a move does.
bool ReadAt(TTableEngine& Engine, int32_t Position, std::vector<uint8_t>& Record) {
  Record.resize(kNameRecordSize);
  const int32_t Got = Engine.ReadSlot(Engine.Index().RecordSlot(Position), Record.data());
  Engine.RecordRead(Record.data(), Got);
  return Got == kNameRecordSize;
}

// A check that the benchmark measured a sort and not a fault.
bool IndexInKeyOrder(TTableEngine& Engine) {
  const TIndexEntry* Index = Engine.Index().Entries();
  const int32_t Size = Engine.Index().Size();
  for (int32_t i = 1; i < Size; ++i)
    if (KeyWord(Index[i - 1]) > KeyWord(Index[i])) return false;
  return Size == RecordCount(Engine) || Size == 0;
}

// --- Benchmarks -------------------------------------------------------------------------

void Floor(TBenchRun& Run, benchmark::State& State, int32_t Records) {
  if (!Ready(Run.Tables, State, Records)) return;
  std::vector<TRound> Rounds;
  for (auto _ : State) {
    TRound Round;
    Round.Resident = ResidentFraction(Run.Tables.Path());
    Round.FloorSeconds = ReadWhole(Run.Tables.Path());
    EndRound(State, Rounds, Round, Round.FloorSeconds);
  }
  Report(Run.Tables, Run.Summary, State, "floor", Rounds);
  State.counters["MB/s"] = double(Records) * kNameRecordSize / FigureOfRounds(Rounds).Value / 1e6;
}

// Opening the form until its first record shows: five opens a round, their
// median the round's figure.
void StartUp(TBenchRun& Run, benchmark::State& State, int32_t Records) {
  if (!Ready(Run.Tables, State, Records)) return;
  std::vector<TRound> Rounds;
  for (auto _ : State) {
    const TRound Round = StartRound(Run.Tables);
    std::vector<double> Opens;
    for (int i = 0; i < 5; ++i) {
      const auto Start = Clock::now();
      TForm1* Form = OpenForm(Run.Tables.Dir(), Run.FileSystem);
      Opens.push_back(Since(Start));
      const bool Shown = Form->FileOpen() && !Form->Edit1->text().isEmpty();
      CloseForm(Form);
      if (!Shown) return State.SkipWithError("no first record shown");
    }
    EndRound(State, Rounds, Round, Median(Opens));
  }
  Report(Run.Tables, Run.Summary, State, "startup", Rounds);
}

// The first choice of an order in a freshly opened form: the index is
// allocated, built and sorted. Cold, the file is first dropped from the page
// cache, and the round's floor is read cold as well.
void FirstSort(TBenchRun& Run, benchmark::State& State, int32_t Records, int32_t FieldNo,
               bool Cold) {
  if (!Ready(Run.Tables, State, Records)) return;
  const std::string Path = Run.Tables.Path();
  std::vector<TRound> Rounds;
  for (auto _ : State) {
    TRound Round;
    if (Cold) {
      if (!DropFromCache(Path)) return State.SkipWithError("the file stayed in the page cache");
      Round.FloorSeconds = ReadWhole(Path);
    }
    auto Engine = OpenEngine(Run.Tables.Dir(), Run.FileSystem);
    if (!Engine) return State.SkipWithError("the table did not open");
    if (Cold) {
      DropFromCache(Path);
      Round.Resident = ResidentFraction(Path);
    } else {
      Round = StartRound(Run.Tables);
    }
    std::vector<uint8_t> Record;
    const auto Start = Clock::now();
    const bool Read = SortOn(*Engine, FieldNo) && ReadAt(*Engine, 0, Record);
    EndRound(State, Rounds, Round, Since(Start));
    const bool Sorted = FieldNo != 1 || IndexInKeyOrder(*Engine);
    if (!Read || !Sorted) return State.SkipWithError("the index is not in key order");
  }
  Report(Run.Tables, Run.Summary, State,
         std::string(FieldNo == 1 ? "sort_lastname" : "sort_id") + (Cold ? "_cold" : ""), Rounds);
}

// The same order chosen again after a few edits: only the changed keys move.
void Resort(TBenchRun& Run, benchmark::State& State, int32_t Records) {
  if (!Ready(Run.Tables, State, Records)) return;
  auto Engine = OpenEngine(Run.Tables.Dir(), Run.FileSystem);
  if (!Engine || !SortOn(*Engine, 1)) return State.SkipWithError("the table did not sort");
  const TKeySource Key = Engine->KeySourceOf(1);
  std::mt19937 Random(7);
  std::vector<TRound> Rounds;
  std::vector<uint8_t> Record;
  int Edit = 0;
  for (auto _ : State) {
    for (int i = 0; i < 10; ++i) {
      const auto Position = static_cast<int32_t>(Random() % static_cast<uint32_t>(Records));
      if (!ReadAt(*Engine, Position, Record)) return State.SkipWithError("a record was not read");
      const std::string Text = "Resorted" + std::to_string(Edit++ % 7);
      NameShape().Set(1, Record.data(), Text.data(), static_cast<int32_t>(Text.size()));
      int32_t Moved = -1;
      bool Switched = false;
      if (Engine->Save(Record.data(), false, Engine->Index().RecordSlot(Position), Moved,
                       Switched) != TTableError::None)
        return State.SkipWithError("an edit was not saved");
      Engine->Index().RefreshKey(Position, Record.data(), Key);
    }
    const TRound Round = StartRound(Run.Tables);
    const auto Start = Clock::now();
    SortOn(*Engine, 1);
    EndRound(State, Rounds, Round, Since(Start));
  }
  if (!IndexInKeyOrder(*Engine)) return State.SkipWithError("the index is not in key order");
  Report(Run.Tables, Run.Summary, State, "resort_after_10_edits", Rounds);
}

// A move to a random position in list view, which reads and shows the page:
// 200 moves a round, their median the round's figure.
void Move(TBenchRun& Run, benchmark::State& State, int32_t Records, bool Sorted) {
  if (!Ready(Run.Tables, State, Records)) return;
  TForm1* Form = OpenListForm(Run.Tables.Dir(), Run.FileSystem);
  if (Sorted) Form->SetSortField(1);
  std::mt19937 Random(11);
  std::vector<TRound> Rounds;
  for (auto _ : State) {
    const TRound Round = StartRound(Run.Tables);
    std::vector<double> Moves;
    for (int i = 0; i < 200; ++i) {
      const auto Target = static_cast<int32_t>(Random() % static_cast<uint32_t>(Records));
      const auto Start = Clock::now();
      Form->GoToRecord(Target);
      Moves.push_back(Since(Start));
    }
    EndRound(State, Rounds, Round, Median(Moves));
  }
  State.counters["page_rows"] = GridPageRows(Form->Grid());
  const bool Filled = Form->RowsFilled() == std::min(kPageRows, Records);
  CloseForm(Form);
  if (!Filled) return State.SkipWithError("the page was not filled");
  Report(Run.Tables, Run.Summary, State, Sorted ? "move_sorted" : "move_unsorted", Rounds);
}

// The job the peers are compared on: the first sort on LastName, then the
// page in the middle of the table, in list view.
void SortAndMoveToMiddle(TBenchRun& Run, benchmark::State& State, int32_t Records) {
  if (!Ready(Run.Tables, State, Records)) return;
  std::vector<TRound> Rounds;
  TForm1* Form = nullptr;
  for (auto _ : State) {
    CloseForm(Form);
    Form = OpenListForm(Run.Tables.Dir(), Run.FileSystem);
    const TRound Round = StartRound(Run.Tables);
    const auto Start = Clock::now();
    Form->SetSortField(1);
    Form->GoToRecord(Records / 2);
    EndRound(State, Rounds, Round, Since(Start));
  }
  Run.MiddleTop = Form->TopRec();
  Run.MiddleIds.clear();
  const int Col = Form->FieldColumn(0) - 1;
  for (int Row = 1; Row <= Form->RowsFilled(); ++Row)
    Run.MiddleIds.push_back(Form->Grid()->Cell(Col, Row).toStdString());
  CloseForm(Form);
  Report(Run.Tables, Run.Summary, State, "sort_and_middle_page", Rounds);
}

// Asks Page (a peer's question, answering with the page's IDs and its
// seconds) once a round, and reports it as Figure; warns when the peer's page
// is not the form's.
template <typename TPage>
void AskPeer(TBenchRun& Run, benchmark::State& State, const std::string& Figure, TPage Page) {
  const int32_t Offset = Run.MiddleIds.empty() ? Run.Tables.Records() / 2 : Run.MiddleTop;
  std::vector<TRound> Rounds;
  std::vector<std::string> Ids;
  for (auto _ : State) {
    const TRound Round = StartRound(Run.Tables);
    const double Seconds = Page(Offset, kPageRows, Ids);
    if (Seconds < 0) return State.SkipWithError("the peer gave no time");
    EndRound(State, Rounds, Round, Seconds);
  }
  if (!Run.MiddleIds.empty() && Ids != Run.MiddleIds)
    std::fprintf(stderr, "%s: the page at %d differs from the form's\n", Figure.c_str(), Offset);
  Report(Run.Tables, Run.Summary, State, Figure, Rounds);
}

// SQLite given the same records and asked for the same page.
void Sqlite(TBenchRun& Run, benchmark::State& State, int32_t Records) {
  if (!Ready(Run.Tables, State, Records)) return;
  TSqlitePeer Peer(Run.Tables.Dir());
  const double LoadSeconds = LoadPeer(Run.Tables, State, Peer);
  if (LoadSeconds < 0) return;
  Run.Summary.Set("sqlite_load", Records, SingleFigure(LoadSeconds));
  State.counters["load_s"] = LoadSeconds;
  AskPeer(Run, State, "sqlite_page",
          [&](int32_t Offset, int32_t Rows, auto& Ids) { return Peer.Page(Offset, Rows, Ids); });
}

// DuckDB, in memory, given the same records and asked for the same page.
void Duckdb(TBenchRun& Run, benchmark::State& State, int32_t Records) {
  if (!Ready(Run.Tables, State, Records)) return;
  TDuckdbPeer Peer;
  const double LoadSeconds = LoadPeer(Run.Tables, State, Peer);
  if (LoadSeconds < 0) return;
  Run.Summary.Set("duckdb_load", Records, SingleFigure(LoadSeconds));
  State.counters["load_s"] = LoadSeconds;
  AskPeer(Run, State, "duckdb_page",
          [&](int32_t Offset, int32_t Rows, auto& Ids) { return Peer.Page(Offset, Rows, Ids); });
}

// The peak resident size while the form opens, sorts on both fields and moves
// in list view, above the size before it opened; the same steps on a table of
// one record give what does not depend on the table.
int64_t PeakAbove(const std::string& Dir, TFileSystem& Files, int32_t Records) {
  RestartPeak();
  const int64_t Before = ResidentBytes();
  TForm1* Form = OpenListForm(Dir, Files);
  std::mt19937 Random(3);
  for (int32_t FieldNo : {1, 0}) {
    Form->SetSortField(FieldNo);
    for (int i = 0; i < 50; ++i)
      Form->GoToRecord(static_cast<int32_t>(Random() % static_cast<uint32_t>(Records)));
  }
  CloseForm(Form);
  return PeakResidentBytes() - Before;
}

void Memory(TBenchRun& Run, benchmark::State& State, int32_t Records) {
  if (!Ready(Run.Tables, State, Records)) return;
  const std::string TinyDir = Run.Tables.TinyDir();
  int64_t Tiny = 0;
  int64_t Peak = 0;
  for (auto _ : State) {
    Tiny = PeakAbove(TinyDir, Run.FileSystem, 1);
    Peak = PeakAbove(Run.Tables.Dir(), Run.FileSystem, Records);
    State.SetIterationTime(1);
  }
  const double PerRecord = double(Peak - Tiny) / Records;
  Run.Summary.Set("peak_bytes_per_record", Records, SingleFigure(PerRecord));
  Run.Summary.Set("peak_above_baseline_mb", Records, SingleFigure(double(Peak - Tiny) / 1e6));
  State.counters["bytes_per_record"] = PerRecord;
  State.counters["peak_MB"] = double(Peak - Tiny) / 1e6;
}

// Saves in rounds of Batch, each round's figure their median: Prepare sets a
// record up in the buffer and says whether it is new, the engine saves it. Reported as Figure, and
// beside it the mean time and number of flushes per save that the
// file-system wrapper counted.
template <typename TPrepare>
void Saves(TBenchRun& Run, benchmark::State& State, const std::string& Figure, int Batch,
           TPrepare Prepare) {
  auto Engine = OpenEngine(Run.Tables.Dir(), Run.FileSystem);
  if (!Engine) return State.SkipWithError("the table did not open");
  std::vector<TRound> Rounds;
  std::vector<uint8_t> Record(kNameRecordSize);
  Run.FileSystem.ResetSyncs();
  int Posts = 0;
  for (auto _ : State) {
    const TRound Round = StartRound(Run.Tables);
    std::vector<double> Times;
    for (int i = 0; i < Batch; ++i, ++Posts) {
      int32_t Slot = 0;
      const bool New = Prepare(*Engine, Record, Slot);
      int32_t Moved = -1;
      bool Switched = false;
      const auto Start = Clock::now();
      const bool Saved =
          Engine->Save(Record.data(), New, Slot, Moved, Switched) == TTableError::None;
      Times.push_back(Since(Start));
      if (!Saved) return State.SkipWithError("a record was not saved");
    }
    EndRound(State, Rounds, Round, Median(Times));
  }
  Report(Run.Tables, Run.Summary, State, Figure, Rounds);
  const TSyncTally& Syncs = Run.FileSystem.Syncs();
  Run.Summary.Set(Figure + "_sync", Run.Tables.Records(), SingleFigure(Syncs.Seconds / Posts));
  State.counters["sync_ms"] = Syncs.Seconds / Posts * 1e3;
  State.counters["syncs"] = double(Syncs.Calls) / Posts;
}

// Saving an edited record: the slot is written and flushed to the disk.
void PostExisting(TBenchRun& Run, benchmark::State& State, int32_t Records) {
  if (!Ready(Run.Tables, State, Records)) return;
  std::mt19937 Random(5);
  int Edit = 0;
  Saves(Run, State, "post_existing", 5,
        [&](TTableEngine& Engine, std::vector<uint8_t>& Record, int32_t& Slot) {
          Slot = static_cast<int32_t>(Random() % static_cast<uint32_t>(Records));
          ReadAt(Engine, Slot, Record);
          const std::string Text = "Edited" + std::to_string(Edit++);
          NameShape().Set(1, Record.data(), Text.data(), static_cast<int32_t>(Text.size()));
          return false;
        });
}

// Saving a new record: the header's counter and the record, each flushed.
void PostNew(TBenchRun& Run, benchmark::State& State, int32_t Records) {
  if (!Ready(Run.Tables, State, Records)) return;
  Saves(Run, State, "post_new", 4, [&](TTableEngine&, std::vector<uint8_t>& Record, int32_t&) {
    std::fill(Record.begin(), Record.end(), 0);
    const std::string Text = "Appended" + std::to_string(Run.Tables.NextAppended());
    NameShape().Set(1, Record.data(), Text.data(), static_cast<int32_t>(Text.size()));
    return true;
  });
}

std::vector<int32_t> Sizes() {
  std::vector<int32_t> Result;
  if (const char* Listed = std::getenv("NAMEFORM_BENCH_SIZES")) {
    std::istringstream In(Listed);
    std::string Item;
    while (std::getline(In, Item, ','))
      if (const long Value = std::atol(Item.c_str()); Value > 0 && Value <= 4598463)
        Result.push_back(static_cast<int32_t>(Value));
  }
  if (Result.empty()) Result = {10000, 100000, 1000000, 4598000};
  return Result;
}

void RegisterAll(TBenchRun& Run) {
  for (const int32_t N : Sizes()) {
    const TFigureRegistrar Add(Run.Tables, Run.Summary, N, Rounds(N));
    Add("Floor", [&Run, N](benchmark::State& S) { Floor(Run, S, N); });
    Add("StartUp", [&Run, N](benchmark::State& S) { StartUp(Run, S, N); });
    Add("SortLastName", [&Run, N](benchmark::State& S) { FirstSort(Run, S, N, 1, false); });
    Add("SortId", [&Run, N](benchmark::State& S) { FirstSort(Run, S, N, 0, false); });
    // Cold only where reading the disk takes long enough to matter.
    if (N >= 1000000)
      Add("SortLastNameCold", [&Run, N](benchmark::State& S) { FirstSort(Run, S, N, 1, true); });
    Add("ResortAfter10Edits", [&Run, N](benchmark::State& S) { Resort(Run, S, N); });
    Add("MoveUnsorted", [&Run, N](benchmark::State& S) {
      Move(Run, S, N, false);
    })->Unit(benchmark::kMicrosecond);
    Add("MoveSorted", [&Run, N](benchmark::State& S) {
      Move(Run, S, N, true);
    })->Unit(benchmark::kMicrosecond);
    Add("SortAndMiddlePage", [&Run, N](benchmark::State& S) { SortAndMoveToMiddle(Run, S, N); });
    Add("SqliteMiddlePage", [&Run, N](benchmark::State& S) { Sqlite(Run, S, N); })->Iterations(5);
    Add("DuckdbMiddlePage", [&Run, N](benchmark::State& S) { Duckdb(Run, S, N); })->Iterations(5);
    RegisterSearchBenchmarks(Run.Tables, Run.Summary, N, Rounds(N));
    RegisterFilterBenchmarks(Run.Tables, Run.Summary, N, Rounds(N));
    Add("PeakMemory", [&Run, N](benchmark::State& S) { Memory(Run, S, N); })->Iterations(1);
    Add("PostExisting", [&Run, N](benchmark::State& S) { PostExisting(Run, S, N); })->Iterations(6);
    // Few: the largest table leaves room for only a few hundred more records.
    Add("PostNew", [&Run, N](benchmark::State& S) { PostNew(Run, S, N); })->Iterations(5);
    RegisterDeleteBenchmarks(Run.Tables, Run.Summary, N, 5);
    RegisterWindowBenchmarks(Run.Tables, Run.Summary, N, 5);
  }
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Large blocks always come from and go back to the system, so that the peak
  // resident size shows what each step holds rather than what malloc kept.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
  QApplication App(argc, argv);

  const char* Base = std::getenv("NAMEFORM_BENCH_DIR");
  std::string Template = std::string(Base ? Base : "/tmp") + "/nameform-bench-XXXXXX";
  if (!::mkdtemp(Template.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const char* OutPath = std::getenv("NAMEFORM_BENCH_OUT");
  {
    TBenchRun Run(Template);
    benchmark::Initialize(&argc, argv);
    RegisterAll(Run);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Run.Summary.Write(Sizes(), OutPath ? OutPath : "bench-results.tsv");
  }
  std::filesystem::remove_all(Template);
  return 0;
}
