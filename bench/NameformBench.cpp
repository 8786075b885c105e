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
#include <fcntl.h>
#include <malloc.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSummary.h"
#include "MemoryReading.h"
#include "SqlitePeer.h"
#include "TableGenerator.h"
#include "TimedFileSystem.h"
#include "platform/ExePath.h"
#include "platform/TTableFile.h"
#include "support/NameRecord.h"
#include "uNameForm.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point Start) {
  return std::chrono::duration<double>(Clock::now() - Start).count();
}

constexpr int32_t kPageRows = 40;

TBenchSummary Results;
TTimedFileSystem TimedFileSystem;

// --- Tables ---------------------------------------------------------------------------

std::string BenchDir;

struct TTable {
  int32_t Records = -1;
  std::string Dir;
  double Floor = 0;  // seconds to read the file once
  int32_t Appended = 0;
};
TTable Table;

std::string TablePath(const std::string& Dir) {
  return Dir + "/MyInfo.dat";
}

// Reads the file once, front to back, in 1 MiB blocks: the least any pass
// over the table can cost.
double ReadWhole(const std::string& Path) {
  static std::vector<char> Block(1 << 20);
  const int Fd = ::open(Path.c_str(), O_RDONLY);
  if (Fd < 0) return 0;
  const auto Start = Clock::now();
  while (::read(Fd, Block.data(), Block.size()) > 0) {
  }
  const double Seconds = Since(Start);
  ::close(Fd);
  return Seconds;
}

std::string TableDir(int32_t Records) {
  return BenchDir + "/table-" + std::to_string(Records);
}

void DropTable() {
  if (Table.Records >= 0) fs::remove_all(Table.Dir);
  Table = TTable{};
}

// Makes the table of Records records the current one. False, with a reason,
// when there is no room for it.
bool UseTable(int32_t Records, std::string& Why) {
  if (Table.Records == Records) return true;
  DropTable();
  const std::string Dir = TableDir(Records);
  fs::create_directories(Dir);
  // The table, and SQLite's copy with its text file, with room to spare.
  const double Needed =
      (double{kNameHeaderSize} + static_cast<double>(Records) * kNameRecordSize) * 1.3 + 64e6;
  struct statvfs Space;
  if (::statvfs(Dir.c_str(), &Space) == 0 &&
      double(Space.f_bavail) * double(Space.f_frsize) < Needed) {
    Why = "not enough free space for " + std::to_string(Records) + " records";
    return false;
  }
  if (!WriteNameTable(TablePath(Dir), Records)) {
    Why = "could not write the table";
    fs::remove_all(Dir);
    return false;
  }
  Table.Records = Records;
  Table.Dir = Dir;
  ReadWhole(TablePath(Dir));  // into the page cache
  std::vector<double> Reads;
  for (int i = 0; i < 5; ++i) Reads.push_back(ReadWhole(TablePath(Dir)));
  Table.Floor = Median(Reads);
  Results.Set("floor", Records, Table.Floor);
  return true;
}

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
void Report(benchmark::State& State, const std::string& Figure, const std::vector<double>& Times) {
  const double Value = Median(Times);
  Results.Set(Figure, Table.Records, Value);
  State.counters["median_ms"] = Value * 1e3;
  State.counters["x_floor"] = Table.Floor > 0 ? Value / Table.Floor : 0;
}

bool Ready(benchmark::State& State, int32_t Records) {
  std::string Why;
  if (UseTable(Records, Why)) return true;
  State.SkipWithError(Why.c_str());
  return false;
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

void Floor(benchmark::State& State, int32_t Records) {
  if (!Ready(State, Records)) return;
  std::vector<double> Times;
  for (auto _ : State) {
    Times.push_back(ReadWhole(TablePath(Table.Dir)));
    State.SetIterationTime(Times.back());
  }
  State.counters["x_floor"] = Table.Floor > 0 ? Median(Times) / Table.Floor : 0;
  State.counters["median_ms"] = Median(Times) * 1e3;
  State.counters["MB/s"] = double(Records) * kNameRecordSize / Median(Times) / 1e6;
}

void StartUp(benchmark::State& State, int32_t Records) {
  if (!Ready(State, Records)) return;
  std::vector<double> Times;
  for (auto _ : State) {
    const auto Start = Clock::now();
    TForm1* Form = OpenForm(Table.Dir);
    Times.push_back(Since(Start));
    State.SetIterationTime(Times.back());
    const bool Shown = Form->FileOpen() && !Form->Edit1->text().isEmpty();
    CloseForm(Form);
    if (!Shown) return State.SkipWithError("no first record shown");
  }
  Report(State, "startup", Times);
}

// The first choice of an order in a freshly opened form: the index is
// allocated, built and sorted.
void FirstSort(benchmark::State& State, int32_t Records, int32_t FieldNo) {
  if (!Ready(State, Records)) return;
  std::vector<double> Times;
  for (auto _ : State) {
    TForm1* Form = OpenForm(Table.Dir);
    const auto Start = Clock::now();
    Form->SetSortField(FieldNo);
    Times.push_back(Since(Start));
    State.SetIterationTime(Times.back());
    const bool Sorted = FieldNo != 1 || IndexInKeyOrder(*Form);
    CloseForm(Form);
    if (!Sorted) return State.SkipWithError("the index is not in key order");
  }
  Report(State, FieldNo == 1 ? "sort_lastname" : "sort_id", Times);
}

// The same order chosen again after a few edits: only the changed keys move.
void Resort(benchmark::State& State, int32_t Records) {
  if (!Ready(State, Records)) return;
  TForm1* Form = OpenForm(Table.Dir);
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
  Report(State, "resort_after_10_edits", Times);
}

// A move to a random position in list view, which reads and shows the page.
void Move(benchmark::State& State, int32_t Records, bool Sorted) {
  if (!Ready(State, Records)) return;
  TForm1* Form = OpenListForm(Table.Dir);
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
  Report(State, Sorted ? "move_sorted" : "move_unsorted", Times);
}

// The job SQLite is compared on: the first sort on LastName, then the page in
// the middle of the table, in list view.
int32_t MiddleTop = 0;
std::vector<std::string> MiddleKeys;

void SortAndMoveToMiddle(benchmark::State& State, int32_t Records) {
  if (!Ready(State, Records)) return;
  std::vector<double> Times;
  TForm1* Form = nullptr;
  for (auto _ : State) {
    CloseForm(Form);
    Form = OpenListForm(Table.Dir);
    const auto Start = Clock::now();
    Form->SetSortField(1);
    Form->GoToRecord(Records / 2);
    Times.push_back(Since(Start));
    State.SetIterationTime(Times.back());
  }
  MiddleTop = Form->TopRec();
  MiddleKeys.clear();
  const int Col = Form->FieldColumn(1) - 1;
  for (int Row = 1; Row <= Form->RowsFilled(); ++Row)
    MiddleKeys.push_back(Form->Grid()->Cell(Col, Row).left(7).toLower().toStdString());
  CloseForm(Form);
  Report(State, "sort_and_middle_page", Times);
}

// SQLite given the same records and asked for the same page.
void Sqlite(benchmark::State& State, int32_t Records) {
  if (!Ready(State, Records)) return;
  if (!TSqlitePeer::Installed()) return State.SkipWithError("sqlite3 is not installed");
  TSqlitePeer Peer(Table.Dir);
  const double LoadSeconds = Peer.Load(TablePath(Table.Dir), Records);
  if (LoadSeconds < 0) return State.SkipWithError("loading into SQLite failed");
  Results.Set("sqlite_load", Records, LoadSeconds);
  const int32_t Offset = MiddleKeys.empty() ? Records / 2 : MiddleTop;
  std::vector<double> Times;
  std::vector<std::string> Keys;
  for (auto _ : State) {
    const double Real = Peer.Page(Offset, kPageRows, Keys);
    if (Real < 0) return State.SkipWithError("no time from sqlite3");
    Times.push_back(Real);
    State.SetIterationTime(Real);
  }
  // The same page: the same keys in the same places (ties may be in another order).
  if (!MiddleKeys.empty() && Keys != MiddleKeys)
    std::fprintf(stderr, "SQLite's page at %d differs from ours\n", Offset);
  State.counters["load_s"] = LoadSeconds;
  Report(State, "sqlite_page", Times);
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

void Memory(benchmark::State& State, int32_t Records) {
  if (!Ready(State, Records)) return;
  const std::string TinyDir = BenchDir + "/tiny";
  fs::create_directories(TinyDir);
  if (!fs::exists(TablePath(TinyDir))) WriteNameTable(TablePath(TinyDir), 1);
  int64_t Tiny = 0;
  int64_t Peak = 0;
  for (auto _ : State) {
    Tiny = PeakAbove(TinyDir, 1);
    Peak = PeakAbove(Table.Dir, Records);
    State.SetIterationTime(1);
  }
  const double PerRecord = double(Peak - Tiny) / Records;
  Results.Set("peak_bytes_per_record", Records, PerRecord);
  Results.Set("peak_above_baseline_mb", Records, double(Peak - Tiny) / 1e6);
  State.counters["bytes_per_record"] = PerRecord;
  State.counters["peak_MB"] = double(Peak - Tiny) / 1e6;
}

// Reports the saves' times as Figure, and beside them the mean time and number
// of flushes per save that the file-system wrapper counted.
void ReportSaves(benchmark::State& State, const std::string& Figure,
                 const std::vector<double>& Times) {
  Report(State, Figure, Times);
  const double Posts = double(Times.size());
  const TSyncTally& Syncs = TimedFileSystem.Syncs();
  Results.Set(Figure + "_sync", Table.Records, Syncs.Seconds / Posts);
  State.counters["sync_ms"] = Syncs.Seconds / Posts * 1e3;
  State.counters["syncs"] = double(Syncs.Calls) / Posts;
}

// Saving an edited record: the slot is written and flushed to the disk.
void PostExisting(benchmark::State& State, int32_t Records) {
  if (!Ready(State, Records)) return;
  TForm1* Form = OpenForm(Table.Dir);
  std::mt19937 Random(5);
  std::vector<double> Times;
  TimedFileSystem.ResetSyncs();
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
  ReportSaves(State, "post_existing", Times);
}

// Saving a new record: the header's counter and the record, each flushed.
void PostNew(benchmark::State& State, int32_t Records) {
  if (!Ready(State, Records)) return;
  TForm1* Form = OpenForm(Table.Dir);
  std::vector<double> Times;
  TimedFileSystem.ResetSyncs();
  for (auto _ : State) {
    Form->Append();
    Form->Edit1->setText(QStringLiteral("Appended%1").arg(Table.Appended++));
    const auto Start = Clock::now();
    const bool Saved = Form->Post();
    Times.push_back(Since(Start));
    State.SetIterationTime(Times.back());
    if (!Saved) return State.SkipWithError("the new record was not saved");
  }
  CloseForm(Form);
  ReportSaves(State, "post_new", Times);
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

void RegisterAll() {
  for (const int32_t N : Sizes()) {
    const std::string At = std::string("/").append(std::to_string(N));
    // Slow steps a few times at the large sizes, fast ones for a while.
    const int Slow = N >= 1000000 ? 3 : 10;
    auto Add = [&](const std::string& Name, auto Function) {
      return benchmark::RegisterBenchmark((Name + At).c_str(), Function)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    };
    Add("Floor", [N](benchmark::State& S) { Floor(S, N); })->Iterations(Slow);
    Add("StartUp", [N](benchmark::State& S) { StartUp(S, N); })->Iterations(20);
    Add("SortLastName", [N](benchmark::State& S) { FirstSort(S, N, 1); })->Iterations(Slow);
    Add("SortId", [N](benchmark::State& S) { FirstSort(S, N, 0); })->Iterations(Slow);
    Add("ResortAfter10Edits", [N](benchmark::State& S) { Resort(S, N); })->Iterations(3);
    Add("MoveUnsorted", [N](benchmark::State& S) { Move(S, N, false); })
        ->MinTime(0.5)
        ->Unit(benchmark::kMicrosecond);
    Add("MoveSorted", [N](benchmark::State& S) { Move(S, N, true); })
        ->MinTime(0.5)
        ->Unit(benchmark::kMicrosecond);
    Add("SortAndMiddlePage", [N](benchmark::State& S) {
      SortAndMoveToMiddle(S, N);
    })->Iterations(Slow);
    Add("SqliteMiddlePage", [N](benchmark::State& S) { Sqlite(S, N); })->Iterations(3);
    Add("PeakMemory", [N](benchmark::State& S) { Memory(S, N); })->Iterations(1);
    Add("PostExisting", [N](benchmark::State& S) { PostExisting(S, N); })->Iterations(30);
    // Few: the largest table leaves room for only a few hundred more records.
    Add("PostNew", [N](benchmark::State& S) { PostNew(S, N); })->Iterations(20);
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
  BenchDir = Template;
  SetFileSystem(&TimedFileSystem);

  benchmark::Initialize(&argc, argv);
  RegisterAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  DropTable();
  SetFileSystem(nullptr);
  fs::remove_all(BenchDir);
  const char* OutPath = std::getenv("NAMEFORM_BENCH_OUT");
  Results.Write(Sizes(), OutPath ? OutPath : "bench-results.tsv");
  return 0;
}
