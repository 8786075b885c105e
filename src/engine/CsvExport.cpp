/*
 * Writes the records of a name table to a CSV file as UTF-8, either all in file order or the slots
 * of a given order. ExportCsv creates the output, then reads records into a buffer and passes each
 * to TExport, which turns it into text, gathers that and writes it in large pieces, asking now and
 * then whether to go on. A false from TExport ends the export with its status. The last Flush has
 * to come before Commit, as it writes the text still gathered.
 */
#include "engine/CsvExport.h"

#include <csv.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

#include "engine/CodePage.h"
#include "engine/NameTableLayout.h"
#include "platform/LittleEndian.h"

namespace {

using namespace NameTable;

constexpr char kBom[] = "\xEF\xBB\xBF";
constexpr char kHeaderRow[] = "ID,LastName,FirstName\r\n";
// Records read from the table at once in file order (about 1 MB), and the
// text gathered before it goes to the file.
constexpr int32_t kChunkRecords = 2048;
constexpr size_t kFlushBytes = 1 << 20;

bool NeedsQuotes(std::string_view Bytes) {
  if (Bytes.empty()) return false;
  // Many CSV readers drop the blanks around a field without quotes.
  if (Bytes.front() == ' ' || Bytes.back() == ' ') return true;
  for (const char Byte : Bytes)
    if (Byte == ',' || Byte == '"' || Byte == '\r' || Byte == '\n') return true;
  return false;
}

bool IsAscii(std::string_view Bytes) {
  for (const char Byte : Bytes)
    if (static_cast<unsigned char>(Byte) >= 0x80) return false;
  return true;
}

std::string_view NameAt(const uint8_t* Record, int32_t Offset) {
  // A length byte above 80 (never written by the program) is taken as it
  // stands: it still ends within the record.
  return {reinterpret_cast<const char*>(Record + Offset + 1), Record[Offset]};
}

void AppendRecord(const uint8_t* Record, std::string& Out) {
  char Digits[16];
  const auto [End, Error] =
      std::to_chars(Digits, Digits + sizeof Digits, LoadLittleInt32(Record + kIdOffset));
  (void)Error;  // 16 characters hold every int32
  Out.append(Digits, End);
  Out.push_back(',');
  AppendCsvName(NameAt(Record, kLastNameOffset), Out);
  Out.push_back(',');
  AppendCsvName(NameAt(Record, kFirstNameOffset), Out);
  Out.append("\r\n");
}

class TExport {
 public:
  TExport(TOutputFile& Out, TWorkProgress* Progress, int64_t Total)
      : FOut(Out), FProgress(Progress), FTotal(Total) {
    // A flush comes as soon as the mark is reached, so the text passes it by one record at most;
    // the slack holds that record without regrowing the string.
    FText.reserve(kFlushBytes + 4096);
  }

  bool Start() {
    FText.append(kBom).append(kHeaderRow);
    return Step();
  }
  bool Add(const uint8_t* Record) {
    AppendRecord(Record, FText);
    ++FDone;
    if (FText.size() >= kFlushBytes && !Flush()) return false;
    // Progress is told at record 2048, 4096 and so on; the records between go on without asking.
    return FDone % kChunkRecords != 0 || Step();
  }
  bool Flush() {
    if (!FOut.Write(FText.data(), FText.size())) {
      FStatus = TCsvExportStatus::WriteFailed;
      return false;
    }
    FText.clear();
    return true;
  }
  // Counts records turned into text, so after a failed write it may include some that did not
  // reach the file.
  int64_t Done() const { return FDone; }
  TCsvExportStatus Status() const { return FStatus; }

 private:
  bool Step() {
    if (!FProgress || FProgress->Step(FDone, FTotal)) return true;
    FStatus = TCsvExportStatus::Cancelled;
    return false;
  }

  TOutputFile& FOut;
  TWorkProgress* FProgress;
  int64_t FTotal;
  int64_t FDone = 0;
  std::string FText;
  TCsvExportStatus FStatus = TCsvExportStatus::Done;
};

// Reads slots [First, First + Count) whole; false when the file came up short.
bool ReadSlots(TTableFile& Table, int64_t First, int32_t Count, uint8_t* Buffer) {
  const int32_t Bytes = Count * kRecordSize;
  return Table.ReadAt(kHeaderSize + First * kRecordSize, Buffer, Bytes) == Bytes;
}

}  // namespace

// The test for quotes runs on the table's bytes before conversion, which works because the comma,
// quote, line ends and blank are the same single bytes in UTF-8.
void AppendCsvName(std::string_view Bytes, std::string& Out) {
  if (!NeedsQuotes(Bytes)) {
    if (IsAscii(Bytes))
      Out.append(Bytes);
    else
      AppendCp1252AsUtf8(Bytes, Out);
    return;
  }
  std::string Text;
  AppendCp1252AsUtf8(Bytes, Text);
  const size_t Start = Out.size();
  // The library's writer quotes the field and doubles its quotes; it gives
  // the room it needs, which is at most twice the text and two quotes.
  Out.resize(Start + 2 * Text.size() + 2);
  const size_t Written =
      csv_write2(Out.data() + Start, Out.size() - Start, Text.data(), Text.size(), CSV_QUOTE);
  // For a"b the room is 8 bytes and the writer fills 6, "a""b", so the 2 spare ones are cut off.
  Out.resize(Start + Written);
}

TCsvExportResult ExportCsv(TTableFile& Table, std::optional<std::span<const int32_t>> Order,
                           TOutputFiles& Files, const std::string& Path, TWorkProgress* Progress) {
  const int64_t Size = Table.Size();
  // Checked before Create, so a table whose size cannot be read starts no output.
  if (Size < 0) return {TCsvExportStatus::ReadFailed, 0};
  const int64_t Count = RecordCount(Size);
  const int64_t Total = Order ? static_cast<int64_t>(Order->size()) : Count;

  std::unique_ptr<TOutputFile> Out = Files.Create(Path);
  if (!Out) return {TCsvExportStatus::CreateFailed, 0};
  TExport Export(*Out, Progress, Total);
  const auto Fail = [&](TCsvExportStatus Status) {
    // Out's destructor removes the temporary file.
    return TCsvExportResult{Status, Export.Done()};
  };
  if (!Export.Start()) return Fail(Export.Status());

  std::vector<uint8_t> Buffer(static_cast<size_t>(kChunkRecords) * kRecordSize);
  if (Order) {
    for (const int32_t Slot : *Order) {
      // An order's slots may lie anywhere, so each is read alone; one outside the table ends the
      // export as a failed read.
      if (Slot < 0 || Slot >= Count || !ReadSlots(Table, Slot, 1, Buffer.data()))
        return Fail(TCsvExportStatus::ReadFailed);
      if (!Export.Add(Buffer.data())) return Fail(Export.Status());
    }
  } else {
    for (int64_t First = 0; First < Count; First += kChunkRecords) {
      // With 5000 records the chunks hold 2048, 2048 and 904.
      const auto InChunk = static_cast<int32_t>(std::min<int64_t>(kChunkRecords, Count - First));
      if (!ReadSlots(Table, First, InChunk, Buffer.data()))
        return Fail(TCsvExportStatus::ReadFailed);
      for (int32_t i = 0; i < InChunk; ++i)
        if (!Export.Add(Buffer.data() + static_cast<size_t>(i) * kRecordSize))
          return Fail(Export.Status());
    }
  }
  // Text below the flush mark is still in memory here; for an empty table that is just the byte
  // order mark and the header row.
  if (!Export.Flush()) return Fail(Export.Status());
  if (!Out->Commit()) return Fail(TCsvExportStatus::WriteFailed);
  return {TCsvExportStatus::Done, Export.Done()};
}
