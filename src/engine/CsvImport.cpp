#include "engine/CsvImport.h"

#include <csv.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/CodePage.h"
#include "os/LittleEndian.h"

using NameTable::kMaxRecords;
using NameTable::kNameSize;

const char* CsvProblemText(TCsvProblem Problem) {
  switch (Problem) {
    case TCsvProblem::None:
      return "no fault";
    case TCsvProblem::UnbalancedQuote:
      return "a quote is not closed, or stands inside a field that is not quoted";
    case TCsvProblem::WrongFieldCount:
      return "the row has a different number of fields than the first row";
    case TCsvProblem::UnstorableCharacter:
      return "the name holds a character that the table cannot store";
    case TCsvProblem::NameTooLong:
      return "the name is longer than 80 characters";
    case TCsvProblem::ControlCharacter:
      return "the name holds a control character";
    case TCsvProblem::TooManyRows:
      return "the table has no room for more than 4,598,463 records";
    case TCsvProblem::InvalidUtf8:
      return "the file is marked as UTF-8 but is not valid UTF-8";
    case TCsvProblem::NoNameColumn:
      return "the header names neither a LastName nor a FirstName column";
    case TCsvProblem::Cancelled:
      return "the import was cancelled";
  }
  return "unknown fault";
}

std::string_view TCsvNames::LastName(int64_t Row) const {
  const char* Start = FBytes.data() + FStarts[static_cast<size_t>(Row)];
  return {Start + 1, static_cast<uint8_t>(Start[0])};
}

std::string_view TCsvNames::FirstName(int64_t Row) const {
  const char* Start = FBytes.data() + FStarts[static_cast<size_t>(Row)];
  Start += 1 + static_cast<uint8_t>(Start[0]);
  return {Start + 1, static_cast<uint8_t>(Start[0])};
}

void TCsvNames::EncodeRecords(int64_t First, int32_t Count, int32_t FirstId, uint8_t* Out,
                              const TNameLayout& Layout) const {
  for (int32_t i = 0; i < Count; ++i, Out += Layout.RecordSize) {
    std::memset(Out, 0, static_cast<size_t>(Layout.RecordSize));
    StoreLittleInt32(Out + Layout.IdOffset, static_cast<int32_t>(static_cast<uint32_t>(FirstId) +
                                                                 static_cast<uint32_t>(i)));
    const std::string_view Last = LastName(First + i);
    const std::string_view FirstName_ = FirstName(First + i);
    Out[Layout.LastNameOffset] = static_cast<uint8_t>(Last.size());
    std::memcpy(Out + Layout.LastNameOffset + 1, Last.data(), Last.size());
    Out[Layout.FirstNameOffset] = static_cast<uint8_t>(FirstName_.size());
    std::memcpy(Out + Layout.FirstNameOffset + 1, FirstName_.data(), FirstName_.size());
  }
}

void TCsvNames::Add(std::string_view Last, std::string_view First) {
  FStarts.push_back(static_cast<uint32_t>(FBytes.size()));
  FBytes.push_back(static_cast<char>(Last.size()));
  FBytes.append(Last);
  FBytes.push_back(static_cast<char>(First.size()));
  FBytes.append(First);
}

void TCsvNames::Reserve(size_t Rows, size_t Bytes) {
  FStarts.reserve(Rows);
  FBytes.reserve(Bytes);
}

namespace {

constexpr int64_t kProgressBytes = 256 << 10;

bool IsHeaderName(std::string_view Field, std::string_view Name) {
  while (!Field.empty() && Field.front() == ' ') Field.remove_prefix(1);
  while (!Field.empty() && Field.back() == ' ') Field.remove_suffix(1);
  return Field.size() == Name.size() &&
         std::equal(Field.begin(), Field.end(), Name.begin(), [](char A, char B) {
           return (A >= 'A' && A <= 'Z' ? A + ('a' - 'A') : A) == B;
         });
}

// The state of one read, which the parser's callbacks reach through their
// data pointer. Each chunk handed to the parser ends with one line end, so a
// row always ends at the end of a chunk, and the line of a chunk is known.
class TReader {
 public:
  TReader(TCsvImportResult& Result, bool Utf8, int64_t RoomLeft)
      : FResult(Result), FUtf8(Utf8), FRoomLeft(RoomLeft) {}

  static void FieldEnded(void* Data, size_t Length, void* Self) {
    static_cast<TReader*>(Self)->OnField(std::string_view(static_cast<const char*>(Data), Length));
  }
  static void RowEnded(int Terminator, void* Self) {
    static_cast<TReader*>(Self)->OnRow(Terminator);
  }

  bool Failed() const { return FResult.Problem != TCsvProblem::None; }
  void Fail(TCsvProblem Problem, int64_t Line, int32_t Column) {
    if (Failed()) return;
    FResult.Problem = Problem;
    FResult.Line = Line;
    FResult.Column = Column;
  }
  // A parse fault in the field now being read.
  void FailInField(TCsvProblem Problem, bool AtFieldStart) {
    Fail(Problem, AtFieldStart ? FFieldLine : FLine, FFields + 1);
  }
  // Each chunk is one line; a row still open at its start (a quoted field
  // across lines) began earlier, any other row begins here, after any blank
  // lines, which the parser skips without a word.
  void BeginChunk(int64_t Line) {
    FLine = Line;
    FRowEndedInChunk = false;
    if (!FRowOpen) FRowLine = FFieldLine = Line;
  }
  void EndChunk(bool HadText) { FRowOpen = (FRowOpen || HadText) && !FRowEndedInChunk; }

 private:
  void OnField(std::string_view Field) {
    if (Failed()) return;
    const int32_t Column = ++FFields;
    if (FFirstRow) {
      FHeader.emplace_back(Field);
      FHeaderLines.push_back(FFieldLine);
    } else if (Column - 1 == FLastColumn) {
      TakeName(Field, FLastName, FFieldLine, Column);
    } else if (Column - 1 == FFirstColumn) {
      TakeName(Field, FFirstName, FFieldLine, Column);
    }
    FFieldLine = FLine;
  }

  void OnRow(int) {
    if (Failed()) return;
    if (FFirstRow) {
      FFirstRow = false;
      FExpected = FFields;
      if (!ReadHeader()) {
        // The first row holds names: the first two columns.
        for (size_t i = 0; i < 2 && i < FHeader.size(); ++i)
          TakeName(FHeader[i], i == 0 ? FLastName : FFirstName, FHeaderLines[i],
                   static_cast<int32_t>(i + 1));
        AddRow();
      }
    } else if (FFields != FExpected) {
      Fail(TCsvProblem::WrongFieldCount, FRowLine, std::min(FFields, FExpected) + 1);
    } else {
      AddRow();
    }
    FFields = 0;
    FLastName.clear();
    FFirstName.clear();
    FRowEndedInChunk = true;
  }

  // Whether the first row is a header; if so, where its names are.
  bool ReadHeader() {
    int LastColumn = -1, FirstColumn = -1;
    bool Named = false;
    for (size_t i = 0; i < FHeader.size(); ++i) {
      const std::string_view Field = FHeader[i];
      if (IsHeaderName(Field, "lastname")) {
        Named = true;
        if (LastColumn < 0) LastColumn = static_cast<int>(i);
      } else if (IsHeaderName(Field, "firstname")) {
        Named = true;
        if (FirstColumn < 0) FirstColumn = static_cast<int>(i);
      } else if (IsHeaderName(Field, "id")) {
        Named = true;
      }
    }
    if (!Named) return false;
    FResult.HadHeader = true;
    if (LastColumn < 0 && FirstColumn < 0) Fail(TCsvProblem::NoNameColumn, FRowLine, 1);
    FLastColumn = LastColumn;
    FFirstColumn = FirstColumn;
    return true;
  }

  void AddRow() {
    if (Failed()) return;
    if (FRoomLeft-- <= 0) {
      Fail(TCsvProblem::TooManyRows, FRowLine, 1);
      return;
    }
    FResult.Names.Add(FLastName, FFirstName);
  }

  // Checks one name and keeps it, as the table's bytes, in Name.
  void TakeName(std::string_view Field, std::string& Name, int64_t Line, int32_t Column) {
    if (Failed()) return;
    Name.clear();
    if (FUtf8) {
      size_t BadOffset = 0;
      if (!AppendUtf8AsCp1252(Field, Name, BadOffset)) {
        const bool Malformed = DecodeUtf8Char(Field, BadOffset).Length == 0;
        Fail(Malformed ? TCsvProblem::InvalidUtf8 : TCsvProblem::UnstorableCharacter, Line, Column);
        return;
      }
    } else {
      Name.assign(Field);
    }
    for (const char Byte : Name)
      if (IsCp1252Control(static_cast<unsigned char>(Byte))) {
        Fail(TCsvProblem::ControlCharacter, Line, Column);
        return;
      }
    if (Name.size() > static_cast<size_t>(kNameSize)) Fail(TCsvProblem::NameTooLong, Line, Column);
  }

  TCsvImportResult& FResult;
  const bool FUtf8;
  int64_t FRoomLeft;
  int64_t FLine = 1;       // the line of the chunk being parsed
  int64_t FRowLine = 1;    // where the row being read began
  int64_t FFieldLine = 1;  // where the field being read began
  int32_t FFields = 0;     // fields of this row read so far
  int32_t FExpected = 0;
  bool FRowOpen = false;
  bool FRowEndedInChunk = false;
  bool FFirstRow = true;
  std::vector<std::string> FHeader;
  std::vector<int64_t> FHeaderLines;
  int FLastColumn = 0;
  int FFirstColumn = 1;
  std::string FLastName;
  std::string FFirstName;
};

// No blanks are trimmed: a name's leading and trailing blanks are its own.
int NoSpace(unsigned char) {
  return 0;
}

// Splits text into lines, each ending after its LF, CRLF or lone CR (or at
// the end of the text). The next LF and CR are found with memchr and kept,
// so that a file with only one kind of line end is still scanned once.
class TLines {
 public:
  explicit TLines(std::string_view Text) : FText(Text) {}
  // The end of the line that starts at Pos.
  size_t End(size_t Pos) {
    const size_t Lf = Next(FLf, '\n', Pos);
    const size_t Cr = Next(FCr, '\r', Pos);
    const size_t None = FText.size();
    if (Cr < Lf) return Cr + 1 == Lf && Lf != None ? Lf + 1 : Cr + 1;
    return Lf == None ? None : Lf + 1;
  }

 private:
  size_t Next(size_t& Found, char Byte, size_t Pos) {
    if (Found < Pos || Found == kUnknown) {
      const void* At = std::memchr(FText.data() + Pos, Byte, FText.size() - Pos);
      Found = At ? static_cast<size_t>(static_cast<const char*>(At) - FText.data()) : FText.size();
    }
    return Found;
  }

  static constexpr size_t kUnknown = ~size_t{0};
  std::string_view FText;
  size_t FLf = kUnknown;
  size_t FCr = kUnknown;
};

class TParser {
 public:
  TParser() {
    if (csv_init(&FParser, CSV_STRICT | CSV_STRICT_FINI) != 0) throw std::bad_alloc();
    csv_set_space_func(&FParser, NoSpace);
  }
  ~TParser() { csv_free(&FParser); }
  TParser(const TParser&) = delete;
  TParser& operator=(const TParser&) = delete;
  csv_parser* operator->() { return &FParser; }
  csv_parser* Get() { return &FParser; }

 private:
  csv_parser FParser;
};

void ThrowUnlessParseFault(csv_parser* Parser) {
  const int Error = csv_error(Parser);
  if (Error == CSV_ENOMEM || Error == CSV_ETOOBIG) throw std::bad_alloc();
}

}  // namespace

namespace {

// One pass over Text. Counting lines means handing the parser one line at a
// time, which costs a third more than handing it large blocks; so the first
// pass (Lined false) counts none, and only a file found at fault is read
// again, counting lines, to tell where (the parser's results do not depend on
// how the text is cut).
void Read(std::string_view Text, bool Utf8, int64_t RoomLeft, bool Lined, TStepProgress* Progress,
          int64_t Skipped, TCsvImportResult& Result) {
  TReader Reader(Result, Utf8, RoomLeft);
  TParser Parser;
  const auto Total = static_cast<int64_t>(Text.size()) + Skipped;
  int64_t NextStep = 0;
  int64_t Line = 1;
  TLines Lines(Text);
  for (size_t Pos = 0; Pos < Text.size() && !Reader.Failed(); ++Line) {
    const auto Done = static_cast<int64_t>(Pos) + Skipped;
    if (Progress && Done >= NextStep) {
      if (!Progress->Step(Done, Total)) {
        Reader.Fail(TCsvProblem::Cancelled, Line, 0);
        break;
      }
      NextStep = Done + kProgressBytes;
    }
    const size_t End =
        Lined ? Lines.End(Pos) : std::min(Text.size(), Pos + static_cast<size_t>(kProgressBytes));
    Reader.BeginChunk(Line);
    const size_t Parsed = csv_parse(Parser.Get(), Text.data() + Pos, End - Pos, TReader::FieldEnded,
                                    TReader::RowEnded, &Reader);
    if (Parsed != End - Pos) {
      ThrowUnlessParseFault(Parser.Get());
      Reader.FailInField(TCsvProblem::UnbalancedQuote, false);
    }
    Reader.EndChunk(Text[Pos] != '\n' && Text[Pos] != '\r');
    Pos = End;
  }
  if (!Reader.Failed() &&
      csv_fini(Parser.Get(), TReader::FieldEnded, TReader::RowEnded, &Reader) != 0) {
    ThrowUnlessParseFault(Parser.Get());
    Reader.FailInField(TCsvProblem::UnbalancedQuote, true);
  }
}

}  // namespace

TCsvImportResult ReadCsvNames(std::string_view Bytes, int64_t RecordsInTable,
                              TStepProgress* Progress) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  const bool Marked = Bytes.starts_with(kBom);
  const std::string_view Text = Marked ? Bytes.substr(kBom.size()) : Bytes;
  const bool Utf8 = Marked || IsValidUtf8(Text);
  const int64_t RoomLeft = std::max<int64_t>(kMaxRecords - RecordsInTable, 0);
  const auto Skipped = static_cast<int64_t>(Bytes.size() - Text.size());

  TCsvImportResult Result;
  Result.ReadAsCp1252 = !Utf8;
  // Names take at most as many bytes as their text.
  Result.Names.Reserve(0, Text.size());
  Read(Text, Utf8, RoomLeft, false, Progress, Skipped, Result);
  if (Result.Ok() || Result.Problem == TCsvProblem::Cancelled) return Result;

  TCsvImportResult Placed;
  Placed.ReadAsCp1252 = !Utf8;
  Read(Text, Utf8, RoomLeft, true, nullptr, Skipped, Placed);
  return Placed;
}
