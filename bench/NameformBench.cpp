// The name form's costs at table sizes up to the largest the file format
// holds, each beside the machine's floor: reading the same file once,
// sequentially, in 1 MiB blocks. The tables are made here (random mixed-case
// names with shared prefixes and many duplicates, IDs in shuffled order), kept
// in the page cache while they are measured, and deleted afterwards.
//
//   nameform_bench [Google Benchmark flags]
//   NAMEFORM_BENCH_SIZES=10000,100000   the table sizes (default: 10 thousand
//                                       to 4,598,000, just under the limit)
//   NAMEFORM_BENCH_DIR=/some/folder     where the tables go (default: /tmp)
//   NAMEFORM_BENCH_OUT=results.tsv      the summary's file (default: bench-results.tsv)
//
// At the end it prints a summary: the median of each figure per size and its
// ratio to the floor, the peak memory above a baseline per record, and the
// same page fetched from SQLite (the sqlite3 command).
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

#include "BenchSummary.h"
#include "BenchTables.h"
#include "MemoryReading.h"
#include "SqlitePeer.h"
#include "TimedFileSystem.h"
#include "platform/ExePath.h"
#include "platform/TTableFile.h"
#include "support/NameRecord.h"
#include "uNameForm.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point Start) {
  return std::chrono::duration<double>(Clock::now() - Start).count();
}

constexpr int32_t kPageRows = 40;

// What the benchmarks of one run share; each is handed it.
struct TBenchRun {
  explicit TBenchRun(const std::string& Dir) : Tables(Dir) {}
  TBenchTables Tables;
  TBenchSummary Summary;
  TTimedFileSystem FileSystem;
  double Floor = 0;  // seconds to read the current table once
  // Where the middle page that the peers are asked for starts, and its keys.
  int32_t MiddleTop = 0;
  std::vector<std::string> MiddleKeys;
};

// --- Forms ------------------------------------------------------------------------------

TForm1* OpenForm(const std::string& Dir) {
  SetExePathForTesting(Dir + "/nameform");
  auto* Form = TDataForm::Create<TForm1>(nullptr);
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
TForm1* OpenListForm(const std::string& Dir) {
  TForm1* Form = OpenForm(Dir);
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

// Reports the median of Times as Figure, with its ratio to the floor.
void Report(TBenchRun& Run, benchmark::State& State, const std::string& Figure,
            const std::vector<double>& Times) {
  const double Value = Median(Times);
  Run.Summary.Set(Figure, Run.Tables.Records(), Value);
  State.counters["median_ms"] = Value * 1e3;
  State.counters["x_floor"] = Run.Floor > 0 ? Value / Run.Floor : 0;
}

// Makes the table of Records records current; a new one is read five times
// for its floor. False, with the benchmark skipped, when it cannot be had.
bool Ready(TBenchRun& Run, benchmark::State& State, int32_t Records) {
  std::string Why;
  const bool Fresh = Run.Tables.Records() != Records;
  if (!Run.Tables.Use(Records, Why)) {
    State.SkipWithError(Why.c_str());
    return false;
  }
  if (Fresh) {
    std::vector<double> Reads;
    for (int i = 0; i < 5; ++i) Reads.push_back(ReadWhole(Run.Tables.Path()));
    Run.Floor = Median(Reads);
    Run.Summary.Set("floor", Records, Run.Floor);
  }
  return true;
}

uint64_t KeyWord(const TIndexEntry& E) {
  uint64_t Word;
  std::memcpy(&Word, E.Key, sizeof Word);
  return std::endian::native == std::endian::little ? __builtin_bswap64(Word) : Word;
}

// A check that the benchmark measured a sort and not a fault.
bool IndexInKeyOrder(TDataForm& Form) {
  const TIndexEntry* Index = Form.GetIndex();
  for (int32_t i = 1; i < Form.IndexSize(); ++i)
    if (KeyWord(Index[i - 1]) > KeyWord(Index[i])) return false;
  return Form.IndexSize() == Form.GetRecordCount() || Form.IndexSize() == 0;
}

// --- Benchmarks -------------------------------------------------------------------------

void Floor(TBenchRun& Run, benchmark::State& State, int32_t Records) {
  if (!Ready(Run, State, Records)) return;
  std::vector<double> Times;
  for (auto _ : State) {
    Times.push_back(ReadWhole(Run.Tables.Path()));
    State.SetIterationTime(Times.back());
  }
  State.counters["x_floor"] = Run.Floor > 0 ? Median(Times) / Run.Floor : 0;
  State.counters["median_ms"] = Median(Times) * 1e3;
  State.counters["MB/s"] = double(Records) * kNameRecordSize / Median(Times) / 1e6;
}

void StartUp(TBenchRun& Run, benchmark::State& State, int32_t Records) {
  if (!Ready(Run, State, Records)) return;
  std::vector<double> Times;
  for (auto _ : State) {
    const auto Start = Clock::now();
    TForm1* Form = OpenForm(Run.Tables.Dir());
    Times.push_back(Since(Start));
    State.SetIterationTime(Times.back());
    const bool Shown = Form->FileOpen() && !Form->Edit1->text().isEmpty();
    CloseForm(Form);
    if (!Shown) return State.SkipWithError("no first record shown");
  }
  Report(Run, State, "startup", Times);
}

// The first choice of an order in a freshly opened form: the index is
// allocated, built and sorted.
void FirstSort(TBenchRun& Run, benchmark::State& State, int32_t Records, int32_t FieldNo) {
  if (!Ready(Run, State, Records)) return;
  std::vector<double> Times;
  for (auto _ : State) {
    TForm1* Form = OpenForm(Run.Tables.Dir());
    const auto Start = Clock::now();
    Form->SetSortField(FieldNo);
    Times.push_back(Since(Start));
    State.SetIterationTime(Times.back());
    const bool Sorted = FieldNo != 1 || IndexInKeyOrder(*Form);
    CloseForm(Form);
    if (!Sorted) return State.SkipWithError("the index is not in key order");
  }
  Report(Run, State, FieldNo == 1 ? "sort_lastname" : "sort_id", Times);
}

// The same order chosen again after a few edits: only the changed keys move.
void Resort(TBenchRun& Run, benchmark::State& State, int32_t Records) {
  if (!Ready(Run, State, Records)) return;
  TForm1* Form = OpenForm(Run.Tables.Dir());
  Form->SetSortField(1);
  std::mt19937 Random(7);
  std::vector<double> Times;
  int Edit = 0;
  for (auto _ : State) {
    for (int i = 0; i < 10; ++i) {
      Form->GoToRecord(static_cast<int32_t>(Random() % static_cast<uint32_t>(Records)));
      Form->Edit1->setText(QStringLiteral("Resorted%1").arg(Edit++ % 7));
      if (!Form->Post()) return State.SkipWithError("an edit was not saved");
    }
    const auto Start = Clock::now();
    Form->SetSortField(1);
    Times.push_back(Since(Start));
    State.SetIterationTime(Times.back());
  }
  const bool Sorted = IndexInKeyOrder(*Form);
  CloseForm(Form);
  if (!Sorted) return State.SkipWithError("the index is not in key order");
  Report(Run, State, "resort_after_10_edits", Times);
}

// A move to a random position in list view, which reads and shows the page.
void Move(TBenchRun& Run, benchmark::State& State, int32_t Records, bool Sorted) {
  if (!Ready(Run, State, Records)) return;
  TForm1* Form = OpenListForm(Run.Tables.Dir());
  if (Sorted) Form->SetSortField(1);
  std::mt19937 Random(11);
  std::vector<int32_t> Targets(4096);
  for (int32_t& T : Targets) T = static_cast<int32_t>(Random() % static_cast<uint32_t>(Records));
  std::vector<double> Times;
  Times.reserve(1 << 20);
  size_t Next = 0;
  for (auto _ : State) {
    const int32_t Target = Targets[Next++ % Targets.size()];
    const auto Start = Clock::now();
    Form->GoToRecord(Target);
    const double Seconds = Since(Start);
    if (Times.size() < Times.capacity()) Times.push_back(Seconds);
    State.SetIterationTime(Seconds);
  }
  State.counters["page_rows"] = GridPageRows(Form->Grid());
  const bool Filled = Form->RowsFilled() == std::min(kPageRows, Records);
  CloseForm(Form);
  if (!Filled) return State.SkipWithError("the page was not filled");
  Report(Run, State, Sorted ? "move_sorted" : "move_unsorted", Times);
}

// The job the peers are compared on: the first sort on LastName, then the
// page in the middle of the table, in list view.
void SortAndMoveToMiddle(TBenchRun& Run, benchmark::State& State, int32_t Records) {
  if (!Ready(Run, State, Records)) return;
  std::vector<double> Times;
  TForm1* Form = nullptr;
  for (auto _ : State) {
    CloseForm(Form);
    Form = OpenListForm(Run.Tables.Dir());
    const auto Start = Clock::now();
    Form->SetSortField(1);
    Form->GoToRecord(Records / 2);
    Times.push_back(Since(Start));
    State.SetIterationTime(Times.back());
  }
  Run.MiddleTop = Form->TopRec();
  Run.MiddleKeys.clear();
  const int Col = Form->FieldColumn(1) - 1;
  for (int Row = 1; Row <= Form->RowsFilled(); ++Row)
    Run.MiddleKeys.push_back(Form->Grid()->Cell(Col, Row).left(7).toLower().toStdString());
  CloseForm(Form);
  Report(Run, State, "sort_and_middle_page", Times);
}

// SQLite given the same records and asked for the same page.
void Sqlite(TBenchRun& Run, benchmark::State& State, int32_t Records) {
  if (!Ready(Run, State, Records)) return;
  if (!TSqlitePeer::Installed()) return State.SkipWithError("sqlite3 is not installed");
  TSqlitePeer Peer(Run.Tables.Dir());
  const double LoadSeconds = Peer.Load(Run.Tables.Path(), Records);
  if (LoadSeconds < 0) return State.SkipWithError("loading into SQLite failed");
  Run.Summary.Set("sqlite_load", Records, LoadSeconds);
  const int32_t Offset = Run.MiddleKeys.empty() ? Records / 2 : Run.MiddleTop;
  std::vector<double> Times;
  std::vector<std::string> Keys;
  for (auto _ : State) {
    const double Real = Peer.Page(Offset, kPageRows, Keys);
    if (Real < 0) return State.SkipWithError("no time from sqlite3");
    Times.push_back(Real);
    State.SetIterationTime(Real);
  }
  // The same page: the same keys in the same places (ties may be in another order).
  if (!Run.MiddleKeys.empty() && Keys != Run.MiddleKeys)
    std::fprintf(stderr, "SQLite's page at %d differs from ours\n", Offset);
  State.counters["load_s"] = LoadSeconds;
  Report(Run, State, "sqlite_page", Times);
}

// The peak resident size while the form opens, sorts on both fields and moves
// in list view, above the size before it opened; the same steps on a table of
// one record give what does not depend on the table.
int64_t PeakAbove(const std::string& Dir, int32_t Records) {
  RestartPeak();
  const int64_t Before = ResidentBytes();
  TForm1* Form = OpenListForm(Dir);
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
  if (!Ready(Run, State, Records)) return;
  const std::string TinyDir = Run.Tables.TinyDir();
  int64_t Tiny = 0;
  int64_t Peak = 0;
  for (auto _ : State) {
    Tiny = PeakAbove(TinyDir, 1);
    Peak = PeakAbove(Run.Tables.Dir(), Records);
    State.SetIterationTime(1);
  }
  const double PerRecord = double(Peak - Tiny) / Records;
  Run.Summary.Set("peak_bytes_per_record", Records, PerRecord);
  Run.Summary.Set("peak_above_baseline_mb", Records, double(Peak - Tiny) / 1e6);
  State.counters["bytes_per_record"] = PerRecord;
  State.counters["peak_MB"] = double(Peak - Tiny) / 1e6;
}

// Reports the saves' times as Figure, and beside them the mean time and number
// of flushes per save that the file-system wrapper counted.
void ReportSaves(TBenchRun& Run, benchmark::State& State, const std::string& Figure,
                 const std::vector<double>& Times) {
  Report(Run, State, Figure, Times);
  const double Posts = double(Times.size());
  const TSyncTally& Syncs = Run.FileSystem.Syncs();
  Run.Summary.Set(Figure + "_sync", Run.Tables.Records(), Syncs.Seconds / Posts);
  State.counters["sync_ms"] = Syncs.Seconds / Posts * 1e3;
  State.counters["syncs"] = double(Syncs.Calls) / Posts;
}

// Saving an edited record: the slot is written and flushed to the disk.
void PostExisting(TBenchRun& Run, benchmark::State& State, int32_t Records) {
  if (!Ready(Run, State, Records)) return;
  TForm1* Form = OpenForm(Run.Tables.Dir());
  std::mt19937 Random(5);
  std::vector<double> Times;
  Run.FileSystem.ResetSyncs();
  int Edit = 0;
  for (auto _ : State) {
    Form->GoToRecord(static_cast<int32_t>(Random() % static_cast<uint32_t>(Records)));
    Form->Edit1->setText(QStringLiteral("Edited%1").arg(Edit++));
    const auto Start = Clock::now();
    const bool Saved = Form->Post();
    Times.push_back(Since(Start));
    State.SetIterationTime(Times.back());
    if (!Saved) return State.SkipWithError("the edit was not saved");
  }
  CloseForm(Form);
  ReportSaves(Run, State, "post_existing", Times);
}

// Saving a new record: the header's counter and the record, each flushed.
void PostNew(TBenchRun& Run, benchmark::State& State, int32_t Records) {
  if (!Ready(Run, State, Records)) return;
  TForm1* Form = OpenForm(Run.Tables.Dir());
  std::vector<double> Times;
  Run.FileSystem.ResetSyncs();
  for (auto _ : State) {
    Form->Append();
    Form->Edit1->setText(QStringLiteral("Appended%1").arg(Run.Tables.NextAppended()));
    const auto Start = Clock::now();
    const bool Saved = Form->Post();
    Times.push_back(Since(Start));
    State.SetIterationTime(Times.back());
    if (!Saved) return State.SkipWithError("the new record was not saved");
  }
  CloseForm(Form);
  ReportSaves(Run, State, "post_new", Times);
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
    const std::string At = std::string("/").append(std::to_string(N));
    // Slow steps a few times at the large sizes, fast ones for a while.
    const int Slow = N >= 1000000 ? 3 : 10;
    auto Add = [&](const std::string& Name, auto Function) {
      return benchmark::RegisterBenchmark((Name + At).c_str(), Function)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    };
    Add("Floor", [&Run, N](benchmark::State& S) { Floor(Run, S, N); })->Iterations(Slow);
    Add("StartUp", [&Run, N](benchmark::State& S) { StartUp(Run, S, N); })->Iterations(20);
    Add("SortLastName", [&Run, N](benchmark::State& S) {
      FirstSort(Run, S, N, 1);
    })->Iterations(Slow);
    Add("SortId", [&Run, N](benchmark::State& S) { FirstSort(Run, S, N, 0); })->Iterations(Slow);
    Add("ResortAfter10Edits", [&Run, N](benchmark::State& S) { Resort(Run, S, N); })->Iterations(3);
    Add("MoveUnsorted", [&Run, N](benchmark::State& S) { Move(Run, S, N, false); })
        ->MinTime(0.5)
        ->Unit(benchmark::kMicrosecond);
    Add("MoveSorted", [&Run, N](benchmark::State& S) { Move(Run, S, N, true); })
        ->MinTime(0.5)
        ->Unit(benchmark::kMicrosecond);
    Add("SortAndMiddlePage", [&Run, N](benchmark::State& S) {
      SortAndMoveToMiddle(Run, S, N);
    })->Iterations(Slow);
    Add("SqliteMiddlePage", [&Run, N](benchmark::State& S) { Sqlite(Run, S, N); })->Iterations(3);
    Add("PeakMemory", [&Run, N](benchmark::State& S) { Memory(Run, S, N); })->Iterations(1);
    Add("PostExisting", [&Run, N](benchmark::State& S) {
      PostExisting(Run, S, N);
    })->Iterations(30);
    // Few: the largest table leaves room for only a few hundred more records.
    Add("PostNew", [&Run, N](benchmark::State& S) { PostNew(Run, S, N); })->Iterations(20);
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
    SetFileSystem(&Run.FileSystem);
    benchmark::Initialize(&argc, argv);
    RegisterAll(Run);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SetFileSystem(nullptr);
    Run.Summary.Write(Sizes(), OutPath ? OutPath : "bench-results.tsv");
  }
  std::filesystem::remove_all(Template);
  return 0;
}
