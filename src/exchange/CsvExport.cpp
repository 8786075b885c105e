#include "exchange/CsvExport.h"

#include <csv.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <vector>

#include "engine/NameTableLayout.h"
#include "engine/TSaveJournal.h"
#include "exchange/CodePage.h"
#include "os/LittleEndian.h"
#include "os/OutputTarget.h"

namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";
// Records read from the table at once in file order (about 1 MB), and the
// text gathered before it goes to the file.
constexpr int32_t kChunkRecords = 2048;
constexpr size_t kFlushBytes = 1 << 20;

// What a byte asks of a name's field: kWide, more than one byte in UTF-8;
// kQuote, quotes around the field (either separator, so that a name is
// written alike whichever is chosen, and a tab, which readers may split at);
// kGuard, an apostrophe before it.
constexpr uint8_t kWide = 1, kQuote = 2, kGuard = 4;
constexpr std::array<uint8_t, 256> kByteNeeds = [] {
  std::array<uint8_t, 256> Needs{};
  for (int Byte = 0x80; Byte < 0x100; ++Byte) Needs[Byte] = kWide;
  for (const unsigned char Byte : {',', ';', '"', '\r', '\n', '\t'}) Needs[Byte] = kQuote;
  return Needs;
}();

// A spreadsheet runs a field that begins with = + - @ (or a tab or CR before
// one) as a formula, and turns "-5,007" into a number. An apostrophe in front
// makes it text, and the import takes that apostrophe off again; a name that
// already begins with apostrophes before such a character gets one more, so
// that every name comes back as it was.
bool NeedsFormulaGuard(std::string_view Bytes) {
  const size_t First = Bytes.find_first_not_of('\'');
  return First != std::string_view::npos &&
         std::string_view("=+-@\t\r").find(Bytes[First]) != std::string_view::npos;
}

uint8_t NeedsOf(std::string_view Bytes) {
  uint8_t Needs = 0;
  for (const char Byte : Bytes) Needs |= kByteNeeds[static_cast<unsigned char>(Byte)];
  if (!Bytes.empty() && (Bytes.front() == ' ' || Bytes.back() == ' ')) Needs |= kQuote;
  if (NeedsFormulaGuard(Bytes)) Needs |= kGuard;
  return Needs;
}

// The most text one record can take: an ID of 11 characters, two names of
// 255 bytes of three UTF-8 bytes each, every one possibly a doubled quote,
// with their apostrophes and quotes, two separators and CRLF.
constexpr size_t kMostPerRecord = 11 + 2 * (3 + 2 * 3 * 255) + 2 + 2;

char* PutName(std::string_view Bytes, char* Out) {
  if (NeedsOf(Bytes) == 0) {
    std::memcpy(Out, Bytes.data(), Bytes.size());
    return Out + Bytes.size();
  }
  std::string Text;
  AppendCsvName(Bytes, Text);
  std::memcpy(Out, Text.data(), Text.size());
  return Out + Text.size();
}

// Writes one row at Out, which has kMostPerRecord bytes of room; gives the
// end of the row.
char* PutRow(int32_t Id, std::string_view LastName, std::string_view FirstName, char Separator,
             char* Out) {
  Out = std::to_chars(Out, Out + 11, Id).ptr;
  *Out++ = Separator;
  Out = PutName(LastName, Out);
  *Out++ = Separator;
  Out = PutName(FirstName, Out);
  *Out++ = '\r';
  *Out++ = '\n';
  return Out;
}

// The fields of the records of a table, kept in memory by slot so that they
// can be written in any order after one read of the file front to back:
// random reads of single slots cost ten times as much. Each slot keeps its
// ID and its two names with their length bytes, the rest of its bytes not.
class TGathered {
 public:
  void Reserve(int64_t Count) { FStarts.reserve(static_cast<size_t>(Count)); }
  void Add(const uint8_t* Record, const TNameLayout& Layout) {
    FStarts.push_back(FBytes.size());
    const std::string_view Last = StoredText(Record, Layout.LastNameOffset, Layout.RecordSize);
    const std::string_view First = StoredText(Record, Layout.FirstNameOffset, Layout.RecordSize);
    FBytes.append(reinterpret_cast<const char*>(Record + Layout.IdOffset), 4);
    FBytes.push_back(static_cast<char>(Last.size()));
    FBytes.append(Last);
    FBytes.push_back(static_cast<char>(First.size()));
    FBytes.append(First);
  }
  // Rows in a sorted order lie all over memory, and a row waits on two cache
  // misses (its start, then its bytes): asking for both well ahead of time
  // keeps several misses in flight instead of one.
  void Prefetch(std::span<const int32_t> Order, size_t Next) const {
    if (Next + kStartsAhead < Order.size()) {
      const int32_t Slot = Order[Next + kStartsAhead];
      if (Slot >= 0 && static_cast<size_t>(Slot) < FStarts.size())
        __builtin_prefetch(&FStarts[static_cast<size_t>(Slot)]);
    }
    if (Next + kBytesAhead < Order.size()) {
      const int32_t Slot = Order[Next + kBytesAhead];
      if (Slot >= 0 && static_cast<size_t>(Slot) < FStarts.size())
        __builtin_prefetch(FBytes.data() + FStarts[static_cast<size_t>(Slot)]);
    }
  }
  char* PutRow(int32_t Slot, char Separator, char* Out) const {
    const auto* Start =
        reinterpret_cast<const uint8_t*>(FBytes.data() + FStarts[static_cast<size_t>(Slot)]);
    const std::string_view Last(reinterpret_cast<const char*>(Start + 5), Start[4]);
    const uint8_t* FirstAt = Start + 5 + Start[4];
    const std::string_view First(reinterpret_cast<const char*>(FirstAt + 1), FirstAt[0]);
    return ::PutRow(LoadLittleInt32(Start), Last, First, Separator, Out);
  }

 private:
  static constexpr size_t kStartsAhead = 32, kBytesAhead = 16;
  std::vector<size_t> FStarts;
  std::string FBytes;
};

class TExport {
 public:
  TExport(TOutputFile& Out, const TNameLayout& Layout, char Separator, TStepProgress* Progress,
          int64_t Total)
      : FOut(Out),
        FLayout(Layout),
        FSeparator(Separator),
        FProgress(Progress),
        FTotal(Total),
        FText(kFlushBytes + kMostPerRecord) {}

  bool Start() {
    FEnd = std::copy_n(kBom, sizeof kBom - 1, FText.data());
    for (const std::string_view Name : {"ID", "LastName", "FirstName"}) {
      if (Name != "ID") *FEnd++ = FSeparator;
      FEnd = std::copy(Name.begin(), Name.end(), FEnd);
    }
    *FEnd++ = '\r';
    *FEnd++ = '\n';
    return Step();
  }
  bool Add(const uint8_t* Record) {
    FEnd =
        PutRow(LoadLittleInt32(Record + FLayout.IdOffset),
               StoredText(Record, FLayout.LastNameOffset, FLayout.RecordSize),
               StoredText(Record, FLayout.FirstNameOffset, FLayout.RecordSize), FSeparator, FEnd);
    return Added();
  }
  bool Add(const TGathered& Gathered, int32_t Slot) {
    FEnd = Gathered.PutRow(Slot, FSeparator, FEnd);
    return Added();
  }
  // Work before the rows: Count more units done.
  bool Prepared(int64_t Count) {
    FWork += Count;
    return Step();
  }
  bool Flush() {
    if (!FOut.Write(FText.data(), static_cast<size_t>(FEnd - FText.data()))) {
      FStatus = TCsvExportStatus::WriteFailed;
      return false;
    }
    FEnd = FText.data();
    return true;
  }
  int64_t Done() const { return FDone; }
  TCsvExportStatus Status() const { return FStatus; }

 private:
  bool Added() {
    ++FDone;
    ++FWork;
    if (FEnd - FText.data() >= static_cast<ptrdiff_t>(kFlushBytes) && !Flush()) return false;
    return FDone % kChunkRecords != 0 || Step();
  }
  bool Step() {
    if (!FProgress || FProgress->Step(FWork, FTotal)) return true;
    FStatus = TCsvExportStatus::Cancelled;
    return false;
  }

  TOutputFile& FOut;
  const TNameLayout& FLayout;
  char FSeparator;
  TStepProgress* FProgress;
  int64_t FTotal;
  int64_t FDone = 0;  // rows written
  int64_t FWork = 0;  // units of FTotal done
  std::vector<char> FText;
  char* FEnd = nullptr;
  TCsvExportStatus FStatus = TCsvExportStatus::Done;
};

// Reads slots [First, First + Count) whole; false when the file came up short.
bool ReadSlots(TTableFile& Table, int32_t RecordSize, int64_t First, int32_t Count,
               uint8_t* Buffer) {
  const int32_t Bytes = Count * RecordSize;
  return Table.ReadAt(HeaderSize + First * RecordSize, Buffer, Bytes) == Bytes;
}

}  // namespace

void AppendCsvName(std::string_view Bytes, std::string& Out) {
  const uint8_t Needs = NeedsOf(Bytes);
  // The apostrophe is part of the field's text, inside any quotes.
  std::string Text(Needs & kGuard ? "'" : "");
  if (Needs & kWide)
    AppendCp1252AsUtf8(Bytes, Text);
  else
    Text.append(Bytes);
  if (!(Needs & kQuote)) {
    Out.append(Text);
    return;
  }
  const size_t Start = Out.size();
  // The library's writer quotes the field and doubles its quotes; it gives
  // the room it needs, which is at most twice the text and two quotes.
  Out.resize(Start + 2 * Text.size() + 2);
  const size_t Written =
      csv_write2(Out.data() + Start, Out.size() - Start, Text.data(), Text.size(), CSV_QUOTE);
  Out.resize(Start + Written);
}

TExportStart StartExport(TTableFile& Table, TOutputFiles& Files, const std::string& Path,
                         const TNameLayout& Layout, const std::string& TablePath) {
  TExportStart Start;
  // Written over itself, the table would become the export.
  if (OutputIsTable(TablePath, Path)) {
    Start.Status = TCsvExportStatus::TargetIsTable;
    return Start;
  }
  const int64_t Size = TSaveJournal(Table, Layout.RecordSize).FinishedLength();
  if (Size < 0) {
    Start.Status = TCsvExportStatus::ReadFailed;
    return Start;
  }
  Start.Count = SlotCount(Size, Layout.RecordSize);
  Start.Out = Files.Create(Path);
  if (!Start.Out) {
    switch (Files.LastRefusal()) {
      case TOutputRefusal::NotAFile:
        Start.Status = TCsvExportStatus::NotAFile;
        break;
      case TOutputRefusal::DanglingLink:
        Start.Status = TCsvExportStatus::DanglingLink;
        break;
      default:
        Start.Status = TCsvExportStatus::CreateFailed;
    }
  }
  return Start;
}

TCsvExportResult ExportCsv(TTableFile& Table, std::optional<std::span<const int32_t>> Order,
                           TOutputFiles& Files, const std::string& Path, TStepProgress* Progress,
                           const TNameLayout& Layout, char Separator,
                           const std::string& TablePath) {
  TExportStart Start = StartExport(Table, Files, Path, Layout, TablePath);
  if (!Start.Out) return {Start.Status, 0};
  const int64_t Count = Start.Count;
  // With an order the table is read first, then the rows written.
  const int64_t Total = Order ? Count + static_cast<int64_t>(Order->size()) : Count;
  const std::unique_ptr<TOutputFile> Out = std::move(Start.Out);
  TExport Export(*Out, Layout, Separator, Progress, Total);
  const auto Fail = [&](TCsvExportStatus Status) {
    // Out's destructor removes the temporary file.
    return TCsvExportResult{Status, Export.Done()};
  };
  if (!Export.Start()) return Fail(Export.Status());

  std::vector<uint8_t> Buffer(static_cast<size_t>(kChunkRecords) * Layout.RecordSize);
  TGathered Gathered;
  if (Order) Gathered.Reserve(Count);
  for (int64_t First = 0; First < Count; First += kChunkRecords) {
    const auto InChunk = static_cast<int32_t>(std::min<int64_t>(kChunkRecords, Count - First));
    if (!ReadSlots(Table, Layout.RecordSize, First, InChunk, Buffer.data()))
      return Fail(TCsvExportStatus::ReadFailed);
    for (int32_t i = 0; i < InChunk; ++i) {
      const uint8_t* Record = Buffer.data() + static_cast<size_t>(i) * Layout.RecordSize;
      if (Order)
        Gathered.Add(Record, Layout);
      else if (!Export.Add(Record))
        return Fail(Export.Status());
    }
    if (Order && !Export.Prepared(InChunk)) return Fail(Export.Status());
  }
  if (Order) {
    for (size_t i = 0; i < Order->size(); ++i) {
      const int32_t Slot = (*Order)[i];
      if (Slot < 0 || Slot >= Count) return Fail(TCsvExportStatus::ReadFailed);
      Gathered.Prefetch(*Order, i);
      if (!Export.Add(Gathered, Slot)) return Fail(Export.Status());
    }
  }
  if (!Export.Flush()) return Fail(Export.Status());
  if (!Out->Commit()) return Fail(TCsvExportStatus::WriteFailed);
  return {TCsvExportStatus::Done, Export.Done()};
}
