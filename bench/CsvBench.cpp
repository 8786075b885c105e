// Measures the CSV export and import of the engine beside their floors, with
// SQLite's shell on the same files when it is installed:
// - export: the table's records to a CSV file, in file order and in a
//   shuffled order; the floor is one read of the table;
// - import: the file read, checked and appended through the engine (under
//   the lock and the save journal) to an empty table and to one of 3,000,000
//   records; the floor is writing the same bytes with the same flushes. Parsing alone is also timed
//   through libcsv and a hand-written loop, for the choice of parser.
// Warm cache; each figure is the best of a few runs. Prints tab-separated
// lines: size, what, seconds, and the ratio to the floor where there is one.
// Sizes come from the command line (default 1000000 and 4598000).
#include <csv.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "TableGenerator.h"
#include "engine/NameTableLayout.h"
#include "exchange/CsvExport.h"
#include "exchange/CsvImport.h"
#include "exchange/CsvTableImport.h"
#include "os/TOutputFile.h"
#include "os/TTableFile.h"
#include "support/NameShape.h"

namespace {

constexpr int32_t kChunkRecords = 8192;  // about 3.8 MB written at once

double Seconds(const std::function<void()>& Work) {
  const auto Start = std::chrono::steady_clock::now();
  Work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// The best of Runs runs of Work, which does its untimed setup first and gives
// the moment its timed part began.
double BestAfterSetup(int Runs,
                      const std::function<std::chrono::steady_clock::time_point()>& Work) {
  double Least = 1e9;
  for (int i = 0; i < Runs; ++i) {
    const auto Began = Work();
    Least = std::min(
        Least, std::chrono::duration<double>(std::chrono::steady_clock::now() - Began).count());
  }
  return Least;
}

double Best(int Runs, const std::function<void()>& Work) {
  double Least = 1e9;
  for (int i = 0; i < Runs; ++i) Least = std::min(Least, Seconds(Work));
  return Least;
}

void Report(int64_t Size, const char* What, double Time, double Floor = 0) {
  if (Floor > 0)
    std::printf("%lld\t%s\t%.3f\t%.2f\n", static_cast<long long>(Size), What, Time, Time / Floor);
  else
    std::printf("%lld\t%s\t%.3f\n", static_cast<long long>(Size), What, Time);
  std::fflush(stdout);
}

void ReadWholeFile(const std::string& Path) {
  const int Fd = ::open(Path.c_str(), O_RDONLY);
  std::vector<char> Block(1 << 20);
  while (::read(Fd, Block.data(), Block.size()) > 0) {
  }
  ::close(Fd);
}

// The whole file in one read, as the import reads it.
std::string FileText(const std::string& Path) {
  std::string Text(std::filesystem::file_size(Path), '\0');
  const int Fd = ::open(Path.c_str(), O_RDONLY);
  size_t Done = 0;
  while (Done < Text.size()) {
    const ssize_t Got = ::read(Fd, Text.data() + Done, Text.size() - Done);
    if (Got <= 0) break;
    Done += static_cast<size_t>(Got);
  }
  ::close(Fd);
  return Text;
}

// Cuts the table at Path back to Records records with Counter = Records and
// flushes it, untimed: the state an import starts from.
void ResetTable(const std::string& Path, int64_t Records) {
  const int Fd = ::open(Path.c_str(), O_RDWR | O_CREAT, 0644);
  std::vector<uint8_t> Header(HeaderSize, 0);
  const auto Counter = static_cast<uint32_t>(Records);
  std::memcpy(Header.data(), &Counter, 4);
  const bool Ok = ::ftruncate(Fd, HeaderSize + Records * TNameLayout{}.RecordSize) == 0 &&
                  ::pwrite(Fd, Header.data(), Header.size(), 0) == HeaderSize && ::fsync(Fd) == 0;
  ::close(Fd);
  if (!Ok) std::fprintf(stderr, "csv bench: resetting %s failed\n", Path.c_str());
}

// The floor of an import of Records records onto a table of Start records:
// the same bytes with the same writes and flushes as the engine's bulk
// append (the journal's entry and its flush, the records and Counter and a
// flush, the entry cleared and flushed), each chunk made by Fill.
void FloorAppend(const std::string& Path, int64_t Start, int64_t Records,
                 const std::function<void(int64_t First, int32_t Count, uint8_t*)>& Fill) {
  const int32_t Size = TNameLayout{}.RecordSize;
  const int Fd = ::open(Path.c_str(), O_WRONLY);
  std::vector<uint8_t> Buffer(static_cast<size_t>(kChunkRecords) * Size);
  std::vector<uint8_t> Entry(512, 1);
  bool Ok = ::pwrite(Fd, Entry.data(), Entry.size(), 512) == 512 && ::fsync(Fd) == 0;
  for (int64_t First = 0; First < Records; First += kChunkRecords) {
    const auto Count = static_cast<int32_t>(std::min<int64_t>(kChunkRecords, Records - First));
    Fill(First, Count, Buffer.data());
    const auto Bytes = static_cast<size_t>(Count) * Size;
    Ok = Ok && ::pwrite(Fd, Buffer.data(), Bytes, HeaderSize + (Start + First) * Size) ==
                   static_cast<ssize_t>(Bytes);
  }
  Ok = Ok && ::pwrite(Fd, Entry.data(), 4, 0) == 4 && ::fsync(Fd) == 0;
  std::fill(Entry.begin(), Entry.end(), 0);
  Ok = Ok && ::pwrite(Fd, Entry.data(), Entry.size(), 512) == 512 && ::fsync(Fd) == 0;
  ::close(Fd);
  if (!Ok) std::fprintf(stderr, "csv bench: writing %s failed\n", Path.c_str());
}

// The program's import: the file read, checked and appended through the
// engine, under the lock and the journal.
void EngineImport(const std::string& Path, const std::string& Csv) {
  TTableEngine Engine(PosixFileSystem(), std::chrono::milliseconds(2000));
  if (Engine.Open(Path, NameShape) != TTableError::None ||
      !ImportCsvNames(Engine, FileText(Csv)).Ok())
    std::fprintf(stderr, "csv bench: the import into %s failed\n", Path.c_str());
}

// Parsing alone: the fields and rows counted, nothing checked or kept.
struct TCounts {
  int64_t Fields = 0, Rows = 0;
};

TCounts ParseWithLibcsv(const std::string& Text) {
  TCounts Counts;
  csv_parser Parser;
  csv_init(&Parser, CSV_STRICT | CSV_STRICT_FINI);
  const auto Field = [](void*, size_t, void* Data) { ++static_cast<TCounts*>(Data)->Fields; };
  const auto Row = [](int, void* Data) { ++static_cast<TCounts*>(Data)->Rows; };
  csv_parse(&Parser, Text.data(), Text.size(), Field, Row, &Counts);
  csv_fini(&Parser, Field, Row, &Counts);
  csv_free(&Parser);
  return Counts;
}

// The least loop that splits RFC 4180 text into fields, for comparison.
TCounts ParseByHand(const std::string& Text) {
  TCounts Counts;
  std::string Field;
  size_t i = 0;
  const size_t n = Text.size();
  while (i < n) {
    Field.clear();
    if (Text[i] == '"') {
      for (++i; i < n; ++i) {
        if (Text[i] == '"') {
          if (i + 1 < n && Text[i + 1] == '"') {
            Field.push_back('"');
            ++i;
          } else {
            ++i;
            break;
          }
        } else {
          Field.push_back(Text[i]);
        }
      }
    } else {
      const size_t Start = i;
      while (i < n && Text[i] != ',' && Text[i] != '\r' && Text[i] != '\n') ++i;
      Field.assign(Text, Start, i - Start);
    }
    ++Counts.Fields;
    if (i < n && Text[i] == ',') {
      ++i;
      continue;
    }
    ++Counts.Rows;
    if (i < n && Text[i] == '\r') ++i;
    if (i < n && Text[i] == '\n') ++i;
  }
  return Counts;
}

bool Run(const std::string& Command) {
  return std::system(Command.c_str()) == 0;
}

void MeasureSqlite(int64_t Size, const std::string& Dir, const std::string& Csv, double ReadFloor,
                   double WriteFloor) {
  if (!Run("command -v sqlite3 >/dev/null")) return;
  const std::string Db = Dir + "/peer.sqlite";
  const double Import = Best(2, [&] {
    std::filesystem::remove(Db);
    Run("sqlite3 '" + Db + "' \".import --csv '" + Csv + "' names\"");
  });
  Report(Size, "sqlite3 .import", Import, WriteFloor);
  const double Export = Best(2, [&] {
    Run("sqlite3 '" + Db + "' '.headers on' '.mode csv' \".once '" + Dir +
        "/peer.csv'\" 'select * from names;'");
  });
  Report(Size, "sqlite3 .once csv", Export, ReadFloor);
  std::filesystem::remove(Db);
  std::filesystem::remove(Dir + "/peer.csv");
}

// DuckDB in memory through its Node.js package (NAMEFORM_BENCH_DUCKDB_CSV
// names the script, which `make bench` installs): the best of two runs of
// read_csv into a table and COPY ... TO a CSV file, as the script times them.
void MeasureDuckdb(int64_t Size, const std::string& Dir, const std::string& Csv, double ReadFloor,
                   double WriteFloor) {
  const char* Script = std::getenv("NAMEFORM_BENCH_DUCKDB_CSV");
  if (!Script || !std::filesystem::exists(Script)) return;
  double Import = 1e9, Export = 1e9;
  for (int Run = 0; Run < 2; ++Run) {
    const std::string Command =
        std::string("node '") + Script + "' '" + Csv + "' '" + Dir + "/duckdb.csv'";
    FILE* Out = ::popen(Command.c_str(), "r");
    if (!Out) return;
    char Word[16];
    double Seconds = 0;
    while (std::fscanf(Out, "%15s %lf", Word, &Seconds) == 2) {
      if (std::string(Word) == "import") Import = std::min(Import, Seconds);
      if (std::string(Word) == "export") Export = std::min(Export, Seconds);
    }
    ::pclose(Out);
  }
  std::filesystem::remove(Dir + "/duckdb.csv");
  if (Import < 1e9) Report(Size, "DuckDB in memory, read_csv", Import, WriteFloor);
  if (Export < 1e9) Report(Size, "DuckDB in memory, COPY TO", Export, ReadFloor);
}

void Measure(int64_t Size, const std::string& Dir) {
  const std::string Table = Dir + "/MyInfo.dat";
  const std::string Csv = Dir + "/names.csv";
  if (!WriteNameTable(Table, static_cast<int32_t>(Size))) {
    std::fprintf(stderr, "csv bench: no table of %lld records\n", static_cast<long long>(Size));
    return;
  }
  ReadWholeFile(Table);
  const double ReadFloor = Best(3, [&] { ReadWholeFile(Table); });
  Report(Size, "floor: one read of the table", ReadFloor);

  std::unique_ptr<TTableFile> File = PosixFileSystem().OpenOrCreate(Table);
  const double Export = Best(3, [&] { ExportCsv(*File, std::nullopt, PosixOutputFiles(), Csv); });
  Report(Size, "export, file order", Export, ReadFloor);
  std::vector<int32_t> Shuffled(static_cast<size_t>(Size));
  std::iota(Shuffled.begin(), Shuffled.end(), 0);
  std::shuffle(Shuffled.begin(), Shuffled.end(), std::mt19937(20));
  const double ExportShuffled = Best(1, [&] {
    ExportCsv(*File, std::span<const int32_t>(Shuffled), PosixOutputFiles(), Dir + "/shuffled.csv");
  });
  Report(Size, "export, shuffled order", ExportShuffled, ReadFloor);
  std::filesystem::remove(Dir + "/shuffled.csv");
  Shuffled = {};

  std::string Text;
  const double Read = Seconds([&] { Text = FileText(Csv); });
  Report(Size, "reading the CSV file into memory", Read);
  Report(Size, "parse only, libcsv", Best(3, [&] { ParseWithLibcsv(Text); }));
  Report(Size, "parse only, hand-written loop", Best(3, [&] { ParseByHand(Text); }));
  Report(Size, "read and check (ReadCsvNames)", Best(3, [&] { ReadCsvNames(Text, 0); }));

  const std::string Copy = Dir + "/Imported.dat";
  std::vector<uint8_t> Chunk(static_cast<size_t>(kChunkRecords) * TNameLayout{}.RecordSize);
  const TCsvImportResult Names = ReadCsvNames(Text, 0);
  Names.Names.EncodeRecords(0, std::min<int32_t>(kChunkRecords, static_cast<int32_t>(Size)), 0,
                            Chunk.data());
  const auto SameBytes = [&](int64_t, int32_t Count, uint8_t* Out) {
    std::copy_n(Chunk.data(), static_cast<size_t>(Count) * TNameLayout{}.RecordSize, Out);
  };
  double WriteFloor = 0;
  // Into an empty table, and, where the format has room, into one of
  // 3,000,000 records.
  for (const int64_t Start : {int64_t{0}, int64_t{3000000}}) {
    if (Start + Size > NameTable::kMaxRecords) continue;
    if (Start > 0 && !WriteNameTable(Copy, static_cast<int32_t>(Start))) continue;
    const double Floor = BestAfterSetup(2, [&] {
      ResetTable(Copy, Start);
      const auto Began = std::chrono::steady_clock::now();
      FloorAppend(Copy, Start, Size, SameBytes);
      return Began;
    });
    const double Import = BestAfterSetup(2, [&] {
      ResetTable(Copy, Start);
      const auto Began = std::chrono::steady_clock::now();
      EngineImport(Copy, Csv);
      return Began;
    });
    if (Start == 0) WriteFloor = Floor;
    const std::string Into = Start == 0 ? "an empty table" : "a table of 3,000,000";
    Report(Size, ("floor: the same table bytes and flushes, onto " + Into).c_str(), Floor);
    Report(Size, ("import into " + Into + " (file read, checked, appended)").c_str(), Import,
           Floor);
  }
  std::filesystem::remove(Copy);

  MeasureSqlite(Size, Dir, Csv, ReadFloor, WriteFloor);
  MeasureDuckdb(Size, Dir, Csv, ReadFloor, WriteFloor);
  std::filesystem::remove(Csv);
  std::filesystem::remove(Table);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int64_t> Sizes;
  for (int i = 1; i < argc; ++i) Sizes.push_back(std::atoll(argv[i]));
  if (Sizes.empty()) Sizes = {1000000, 4598000};
  std::string Dir = (std::filesystem::temp_directory_path() / "nameform-csv-bench-XXXXXX").string();
  if (!::mkdtemp(Dir.data())) return 1;
  std::printf("records\twhat\tseconds\tto floor\n");
  for (const int64_t Size : Sizes) Measure(Size, Dir);
  std::filesystem::remove_all(Dir);
  return 0;
}
