// Reading a whole CSV file, its head for the preview, or bytes given: the
// layout settled once, then the row reader fed a block at a time.
#include "exchange/CsvImport.h"

#include <algorithm>
#include <memory>

#include "exchange/CsvDetect.h"
#include "exchange/CsvImportParts.h"
#include "exchange/CsvRowReader.h"
#include "exchange/VcardImport.h"
#include "os/TInputFile.h"

using namespace CsvImportParts;

namespace {

using NameTable::kMaxRecords;

// The options' columns must exist in the file and one must be chosen.
bool ColumnsChosen(const TCsvLayout& Layout) {
  const auto Valid = [&](int32_t Column) {
    return Column >= 0 && (Layout.Columns() == 0 || Column <= Layout.Columns());
  };
  return (Layout.LastNameColumn > 0 || Layout.FirstNameColumn > 0) &&
         Valid(Layout.LastNameColumn) && Valid(Layout.FirstNameColumn);
}

int64_t RoomLeftIn(int64_t RecordsInTable) {
  return std::max<int64_t>(kMaxRecords - RecordsInTable, 0);
}

// Settles the layout into Result; false when the file is refused as a whole.
bool Settle(std::string_view Head, bool Whole, const TCsvImportOptions& Options,
            TCsvImportResult& Result) {
  bool NotText = false;
  Result.Layout = DetectCsvLayout(Head, Whole, Options, NotText);
  if (NotText) {
    Result.Problem = TCsvProblem::NotText;
    return false;
  }
  if (LooksLikeVcard(Head)) {
    Result.Problem = TCsvProblem::VcardFile;
    return false;
  }
  Result.ReadAsCp1252 = Result.Layout.Encoding == TTextEncoding::Windows1252;
  Result.HadHeader = Result.Layout.Header;
  if (!ColumnsChosen(Result.Layout)) {
    Result.Problem = TCsvProblem::NoNameColumn;
    Result.Line = 1;
    Result.Column = 1;
    return false;
  }
  return true;
}

}  // namespace

TCsvImportResult ReadCsvNames(std::string_view Bytes, int64_t RecordsInTable,
                              TStepProgress* Progress, const TCsvImportOptions& Options) {
  TCsvImportResult Result;
  if (!Settle(Bytes, true, Options, Result)) return Result;
  const TCsvLayout Layout = Result.Layout;
  TCsvRowReader Reader(Layout, Options, RoomLeftIn(RecordsInTable), -1, Result);
  const auto Total = static_cast<int64_t>(Bytes.size());
  for (size_t Pos = 0; Pos < Bytes.size() && !Reader.Stopped(); Pos += kBlockBytes) {
    if (Progress && !Progress->Step(static_cast<int64_t>(Pos), Total)) {
      Reader.FailFile(TCsvProblem::Cancelled, 0, 0);
      return Result;
    }
    Reader.Feed(Bytes.substr(Pos, kBlockBytes));
  }
  if (Progress && Bytes.empty() && !Progress->Step(0, 0)) {
    Reader.FailFile(TCsvProblem::Cancelled, 0, 0);
    return Result;
  }
  Reader.Finish(false);
  return Result;
}

TCsvImportResult PreviewCsvNames(std::string_view Head, bool Whole,
                                 const TCsvImportOptions& Options, int64_t RecordsInTable,
                                 int64_t MostRows) {
  TCsvImportResult Result;
  if (!Settle(Head, Whole, Options, Result)) return Result;
  const TCsvLayout Layout = Result.Layout;
  TCsvRowReader Reader(Layout, Options, RoomLeftIn(RecordsInTable), MostRows, Result);
  Reader.Feed(Head);
  Reader.Finish(!Whole);
  return Result;
}

namespace {

// Opens a file as the import reads it; null, with the problem and the
// error, when it is refused.
std::unique_ptr<TInputFile> OpenCsvFile(const std::string& Path, TCsvProblem& Problem, int& Errno) {
  TInputFileStatus Status;
  std::unique_ptr<TInputFile> File = TInputFile::Open(Path, kMostCsvFileBytes, Status, Errno);
  if (!File)
    Problem = Status == TInputFileStatus::NotRegular ? TCsvProblem::NotRegularFile
              : Status == TInputFileStatus::TooBig   ? TCsvProblem::FileTooBig
                                                     : TCsvProblem::Unreadable;
  return File;
}

// Reads Count bytes, fewer only at the end of the file; -1, with the error,
// when reading failed.
int64_t ReadUpTo(TInputFile& File, char* Buffer, size_t Count, int& Errno) {
  size_t Got = 0;
  while (Got < Count) {
    const int64_t Read = File.Read(Buffer + Got, Count - Got);
    if (Read < 0) {
      Errno = File.LastErrno();
      return -1;
    }
    if (Read == 0) break;
    Got += static_cast<size_t>(Read);
  }
  return static_cast<int64_t>(Got);
}

}  // namespace

TCsvFileHead ReadCsvFileHead(const std::string& Path, size_t MostBytes) {
  TCsvFileHead Head;
  const std::unique_ptr<TInputFile> File = OpenCsvFile(Path, Head.Problem, Head.Errno);
  if (!File) return Head;
  Head.FileSize = File->Size();
  Head.Stamp = File->Stamp();
  Head.Bytes.resize(static_cast<size_t>(std::min<int64_t>(Head.FileSize, MostBytes)));
  const int64_t Got = ReadUpTo(*File, Head.Bytes.data(), Head.Bytes.size(), Head.Errno);
  if (Got < 0) {
    Head.Problem = TCsvProblem::Unreadable;
    return Head;
  }
  Head.Bytes.resize(static_cast<size_t>(Got));
  if (LooksLikeNotText(Head.Bytes))
    Head.Problem = TCsvProblem::NotText;
  else if (LooksLikeVcard(Head.Bytes))
    Head.Problem = TCsvProblem::VcardFile;
  return Head;
}

namespace {

TCsvImportResult ReadInBlocks(const std::string& Path, const TCsvImportOptions& Options,
                              int64_t RecordsInTable, TStepProgress* Progress,
                              const TCsvFileHead* Previewed) {
  TCsvImportResult Result;
  const std::unique_ptr<TInputFile> File = OpenCsvFile(Path, Result.Problem, Result.Errno);
  if (!File) return Result;
  if (Previewed && File->Stamp() != Previewed->Stamp) {
    Result.Problem = TCsvProblem::ChangedSincePreview;
    return Result;
  }
  const int64_t Size = File->Size();
  std::string Block(std::min<int64_t>(Size, kCsvPreviewBytes), '\0');
  int64_t Done = 0;
  bool Settled = false;
  std::unique_ptr<TCsvRowReader> Reader;
  TCsvLayout Layout;
  for (;;) {
    if (Progress && !Progress->Step(Done, Size)) {
      Result.Problem = TCsvProblem::Cancelled;
      return Result;
    }
    // The first block is the head the layout is settled from; then smaller
    // blocks keep the progress moving.
    const size_t Want = Settled ? std::min(Block.size(), kBlockBytes) : Block.size();
    const int64_t Got = ReadUpTo(*File, Block.data(), Want, Result.Errno);
    if (Got < 0) {
      Result.Problem = TCsvProblem::Unreadable;
      return Result;
    }
    Done += Got;
    // A file that grew past the size it had is not the file measured.
    if (Done > Size) break;
    const std::string_view Bytes(Block.data(), static_cast<size_t>(Got));
    if (!Settled) {
      Settled = true;
      // The same time and size do not prove the same bytes (a rewrite within
      // the clock's step): the head the preview showed must be the file's.
      if (Previewed && Bytes.substr(0, Previewed->Bytes.size()) != Previewed->Bytes) {
        Result.Problem = TCsvProblem::ChangedSincePreview;
        return Result;
      }
      if (!Settle(Bytes, Done == Size, Options, Result)) return Result;
      Layout = Result.Layout;
      Reader =
          std::make_unique<TCsvRowReader>(Layout, Options, RoomLeftIn(RecordsInTable), -1, Result);
      Reader->Feed(Bytes);
      // The rest of the file holds about as many names, and bytes of names,
      // for its size as the head: room for them at once spares the copies
      // of a growing buffer, which would pass twice the file's size.
      if (Done > 0 && Done < Size) {
        const double Scale = 1.05 * static_cast<double>(Size) / static_cast<double>(Done);
        Result.Names.Reserve(static_cast<size_t>(Scale * Result.Rows),
                             static_cast<size_t>(Scale * Result.Names.Bytes()));
      }
    } else {
      Reader->Feed(Bytes);
    }
    if (Reader->Stopped() || Got == 0 || Got < static_cast<int64_t>(Want)) break;
  }
  if (Reader && !Reader->Stopped()) Reader->Finish(false);
  // A reader that stopped at a fault of the file's own read no further: only
  // a file that came up short, or changed, has changed.
  if ((Done != Size && !(Reader && Reader->Stopped() && !Result.Ok())) || !File->Unchanged()) {
    Result.Problem = TCsvProblem::FileChanged;
    Result.Line = Result.Column = 0;
  }
  return Result;
}

}  // namespace

TCsvImportResult ReadCsvFile(const std::string& Path, const TCsvImportOptions& Options,
                             int64_t RecordsInTable, TStepProgress* Progress,
                             const TCsvFileHead* Previewed) {
  return ReadInBlocks(Path, Options, RecordsInTable, Progress, Previewed);
}
