#include "exchange/VcardExport.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/FieldCodec.h"
#include "exchange/CodePage.h"
#include "exchange/CsvImport.h"

namespace {

constexpr int32_t kChunkRecords = 2048;  // records read from the table at once
constexpr size_t kFlushBytes = 1 << 20;  // text gathered before it goes to the file
constexpr size_t kMostLineOctets = 75;   // a line's length before its CRLF

// Appends Text, a name as UTF-8, escaped as a 3.0 text value.
void AppendEscaped(std::string_view Text, std::string& Out) {
  if (Text.find_first_of("\\;,\r\n") == std::string_view::npos) {
    Out.append(Text);
    return;
  }
  for (size_t Pos = 0; Pos < Text.size(); ++Pos) {
    const char Ch = Text[Pos];
    if (Ch == '\\' || Ch == ';' || Ch == ',') {
      Out.push_back('\\');
      Out.push_back(Ch);
    } else if (Ch == '\r' || Ch == '\n') {
      Out.append("\\n");
      if (Ch == '\r' && Pos + 1 < Text.size() && Text[Pos + 1] == '\n') ++Pos;
    } else {
      Out.push_back(Ch);
    }
  }
}

// The length of the unit at Pos that a fold must not cut: an escape, or a
// UTF-8 character.
size_t UnitLength(std::string_view Line, size_t Pos) {
  const auto Byte = static_cast<unsigned char>(Line[Pos]);
  size_t Length = Byte == '\\' ? 2 : Byte >= 0xF0 ? 4 : Byte >= 0xE0 ? 3 : Byte >= 0xC0 ? 2 : 1;
  return std::min(Length, Line.size() - Pos);
}

// Appends Line and its CRLF, folded: each physical line at most 75 octets,
// a continuation beginning with the blank that the reader drops.
void AppendFolded(std::string_view Line, std::string& Out) {
  size_t Start = 0;  // of the physical line being filled
  size_t Room = kMostLineOctets;
  for (size_t Pos = 0; Pos < Line.size();) {
    const size_t Length = UnitLength(Line, Pos);
    if (Pos + Length - Start > Room) {
      Out.append(Line.substr(Start, Pos - Start));
      Out.append("\r\n ");
      Start = Pos;
      Room = kMostLineOctets - 1;
    }
    Pos += Length;
  }
  Out.append(Line.substr(Start));
  Out.append("\r\n");
}

// Reads slots [First, First + Count) whole; false when the file came up short.
bool ReadSlots(TTableFile& Table, int32_t RecordSize, int64_t First, int32_t Count,
               uint8_t* Buffer) {
  const int32_t Bytes = Count * RecordSize;
  return Table.ReadAt(HeaderSize + First * RecordSize, Buffer, Bytes) == Bytes;
}

class TCardWriter {
 public:
  TCardWriter(TOutputFile& Out, TStepProgress* Progress, int64_t Total)
      : FOut(Out), FProgress(Progress), FTotal(Total) {}
  bool Add(std::string_view Last, std::string_view First) {
    AppendVcard(Last, First, FText);
    ++FDone;
    return Worked(1);
  }
  // Work besides the cards (reading the table): Count more units done.
  bool Worked(int64_t Count) {
    FWork += Count;
    if (FText.size() >= kFlushBytes && !Flush()) return false;
    if (FWork % kChunkRecords != 0 && Count == 1) return true;
    return Step();
  }
  bool Step() {
    if (!FProgress || FProgress->Step(FWork, FTotal)) return true;
    FStatus = TCsvExportStatus::Cancelled;
    return false;
  }
  bool Flush() {
    if (!FOut.Write(FText.data(), FText.size())) {
      FStatus = TCsvExportStatus::WriteFailed;
      return false;
    }
    FText.clear();
    return true;
  }
  int64_t Done() const { return FDone; }
  TCsvExportStatus Status() const { return FStatus; }

 private:
  TOutputFile& FOut;
  TStepProgress* FProgress;
  int64_t FTotal;
  int64_t FDone = 0;  // cards written
  int64_t FWork = 0;  // units of FTotal done
  std::string FText;
  TCsvExportStatus FStatus = TCsvExportStatus::Done;
};

}  // namespace

void AppendVcard(std::string_view LastName, std::string_view FirstName, std::string& Out) {
  std::string Last, First;
  AppendCp1252AsUtf8(LastName, Last);
  AppendCp1252AsUtf8(FirstName, First);
  std::string Line = "N:";
  AppendEscaped(Last, Line);
  Line.push_back(';');
  AppendEscaped(First, Line);
  Line.append(";;;");
  Out.append("BEGIN:VCARD\r\nVERSION:3.0\r\n");
  AppendFolded(Line, Out);
  Line = "FN:";
  AppendEscaped(First, Line);
  if (!First.empty() && !Last.empty()) Line.push_back(' ');
  AppendEscaped(Last, Line);
  AppendFolded(Line, Out);
  Out.append("END:VCARD\r\n");
}

TCsvExportResult ExportVcard(TTableFile& Table, std::optional<std::span<const int32_t>> Order,
                             TOutputFiles& Files, const std::string& Path, TStepProgress* Progress,
                             const TNameLayout& Layout, const std::string& TablePath) {
  TExportStart Start = StartExport(Table, Files, Path, Layout, TablePath);
  if (!Start.Out) return {Start.Status, 0};
  const int64_t Count = Start.Count;
  const int64_t Total = Order ? Count + static_cast<int64_t>(Order->size()) : Count;
  const std::unique_ptr<TOutputFile> Out = std::move(Start.Out);
  TCardWriter Writer(*Out, Progress, Total);
  // Out's destructor removes the temporary file.
  const auto Fail = [&](TCsvExportStatus Status) {
    return TCsvExportResult{Status, Writer.Done()};
  };
  if (!Writer.Step()) return Fail(Writer.Status());

  std::vector<uint8_t> Buffer(static_cast<size_t>(kChunkRecords) * Layout.RecordSize);
  TCsvNames Gathered;  // with an order: every slot's names, by slot
  for (int64_t First = 0; First < Count; First += kChunkRecords) {
    const auto InChunk = static_cast<int32_t>(std::min<int64_t>(kChunkRecords, Count - First));
    if (!ReadSlots(Table, Layout.RecordSize, First, InChunk, Buffer.data()))
      return Fail(TCsvExportStatus::ReadFailed);
    for (int32_t i = 0; i < InChunk; ++i) {
      const uint8_t* Record = Buffer.data() + static_cast<size_t>(i) * Layout.RecordSize;
      const std::string_view Last = StoredText(Record, Layout.LastNameOffset, Layout.RecordSize);
      const std::string_view FirstName =
          StoredText(Record, Layout.FirstNameOffset, Layout.RecordSize);
      if (Order)
        Gathered.Add(Last, FirstName);
      else if (!Writer.Add(Last, FirstName))
        return Fail(Writer.Status());
    }
    if (Order && !Writer.Worked(InChunk)) return Fail(Writer.Status());
  }
  if (Order) {
    for (const int32_t Slot : *Order) {
      if (Slot < 0 || Slot >= Count) return Fail(TCsvExportStatus::ReadFailed);
      if (!Writer.Add(Gathered.LastName(Slot), Gathered.FirstName(Slot)))
        return Fail(Writer.Status());
    }
  }
  if (!Writer.Flush()) return Fail(Writer.Status());
  if (!Out->Commit()) return Fail(TCsvExportStatus::WriteFailed);
  return {TCsvExportStatus::Done, Writer.Done()};
}
