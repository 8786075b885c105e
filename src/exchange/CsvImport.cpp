#include "exchange/CsvImport.h"

#include <csv.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "exchange/CodePage.h"
#include "exchange/CsvDetect.h"
#include "exchange/FullNameSplit.h"
#include "exchange/NearestLetter.h"
#include "os/Cp1252Table.h"
#include "os/LittleEndian.h"
#include "os/TInputFile.h"

using NameTable::kMaxRecords;
using NameTable::kNameSize;

const char* CsvProblemText(TCsvProblem Problem) {
  switch (Problem) {
    case TCsvProblem::None:
      return "no fault";
    case TCsvProblem::UnbalancedQuote:
      return "a quote stands inside a field that is not quoted, or text follows a closing quote";
    case TCsvProblem::WrongFieldCount:
      return "the row has a different number of fields than the first row";
    case TCsvProblem::UnstorableCharacter:
      return "the name holds a character that the table cannot store";
    case TCsvProblem::NameTooLong:
      return "the name is longer than 80 characters";
    case TCsvProblem::ControlCharacter:
      return "the name holds a control character";
    case TCsvProblem::LineBreakOrTab:
      return "the name holds a line break or a tab";
    case TCsvProblem::InvalidUtf8:
      return "the name is not valid UTF-8";
    case TCsvProblem::UnclosedQuote:
      return "a quote is not closed: the rest of the file would be one name";
    case TCsvProblem::FieldTooLong:
      return "a field of more than half a megabyte; a name holds at most 80 characters";
    case TCsvProblem::RowTooLong:
      return "a row of more than a megabyte; a row of names is a few hundred bytes";
    case TCsvProblem::TooManyColumns:
      return "a row of more than 10,000 columns";
    case TCsvProblem::TooManyRows:
      return "the table has no room for more than 4,598,463 records";
    case TCsvProblem::NoNameColumn:
      return "no column is chosen for LastName or FirstName";
    case TCsvProblem::NotText:
      return "not a CSV file: save it as CSV first";
    case TCsvProblem::NotRegularFile:
      return "not a file but a folder, a pipe or a device";
    case TCsvProblem::FileTooBig:
      return "the file is larger than any the table could take";
    case TCsvProblem::Unreadable:
      return "the file could not be read";
    case TCsvProblem::FileChanged:
      return "the file changed while it was read; try again once it is complete";
    case TCsvProblem::ChangedSincePreview:
      return "the file changed after its preview was shown; import it again to see it as it is "
             "now";
    case TCsvProblem::Cancelled:
      return "the import was cancelled";
  }
  return "unknown fault";
}

bool IsFileProblem(TCsvProblem Problem) {
  return Problem >= TCsvProblem::UnclosedQuote;
}

std::string CsvRowProblemText(const TCsvRowProblem& Problem) {
  char Text[160];
  switch (Problem.Problem) {
    case TCsvProblem::UnstorableCharacter: {
      if (Problem.Character >= 0xD800 && Problem.Character <= 0xDFFF) {
        std::snprintf(Text, sizeof Text,
                      "the table cannot store a lone UTF-16 surrogate (U+%04X), half of a "
                      "character",
                      static_cast<unsigned>(Problem.Character));
        return Text;
      }
      std::string Character;
      AppendUtf8(Problem.Character, Character);
      std::snprintf(Text, sizeof Text, "the table cannot store \"%s\" (U+%04X)", Character.c_str(),
                    static_cast<unsigned>(Problem.Character));
      return Text;
    }
    case TCsvProblem::InvalidUtf8:
      std::snprintf(Text, sizeof Text,
                    "the byte 0x%02X is not UTF-8: is the file's encoding Windows-1252?",
                    static_cast<unsigned>(Problem.Character));
      return Text;
    case TCsvProblem::WrongFieldCount:
      std::snprintf(Text, sizeof Text,
                    "%d fields where the first row has %d: is the separator right?",
                    static_cast<int>(Problem.Fields), static_cast<int>(Problem.Expected));
      return Text;
    default:
      return CsvProblemText(Problem.Problem);
  }
}

bool CsvSeparatorFromName(std::string_view Name, char& Separator) {
  std::string Key;
  for (const char Ch : Name)
    Key.push_back(Ch >= 'A' && Ch <= 'Z' ? static_cast<char>(Ch + 32) : Ch);
  if (Key == "comma" || Key == ",") {
    Separator = ',';
  } else if (Key == "semicolon" || Key == ";") {
    Separator = ';';
  } else if (Key == "tab" || Key == "\t") {
    Separator = '\t';
  } else {
    return false;
  }
  return true;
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

constexpr size_t kBlockBytes = 256 << 10;  // read, decoded and reported on at a time
// A row open for longer than this holds a quote that is never closed: a real
// row of names and contact columns is a few hundred bytes. Stopping here keeps
// the parser from gathering the rest of a large file into one field.
constexpr int64_t kMostRowBytes = 1 << 20;
// More columns than any export of names or contacts has.
constexpr int32_t kMostColumns = 10000;
constexpr size_t kMostValueBytes = 60;

// No blanks are trimmed: a name's leading and trailing blanks are its own.
int NoSpace(unsigned char) {
  return 0;
}

class TParser {
 public:
  explicit TParser(char Separator) : FSeparator(Separator) { Init(); }
  ~TParser() { csv_free(&FParser); }
  TParser(const TParser&) = delete;
  TParser& operator=(const TParser&) = delete;
  csv_parser* Get() { return &FParser; }
  // Starts afresh after a fault, which leaves the parser stopped.
  void Reset() {
    csv_free(&FParser);
    Init();
  }
  // Throws when the parser failed for want of memory rather than a fault.
  void ThrowUnlessParseFault() {
    const int Error = csv_error(&FParser);
    if (Error == CSV_ENOMEM || Error == CSV_ETOOBIG) throw std::bad_alloc();
  }

 private:
  void Init() {
    if (csv_init(&FParser, CSV_STRICT | CSV_STRICT_FINI) != 0) throw std::bad_alloc();
    csv_set_space_func(&FParser, NoSpace);
    csv_set_delim(&FParser, static_cast<unsigned char>(FSeparator));
  }
  char FSeparator;
  csv_parser FParser;
};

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

bool IsBlank(std::string_view Text) {
  return std::all_of(Text.begin(), Text.end(), [](char Ch) { return Ch == ' ' || Ch == '\t'; });
}

// At most kMostValueBytes of Text, not cutting a UTF-8 character.
std::string ShownValue(std::string_view Text) {
  if (Text.size() <= kMostValueBytes) return std::string(Text);
  size_t End = kMostValueBytes;
  while (End > 0 && (static_cast<unsigned char>(Text[End]) & 0xC0) == 0x80) --End;
  return std::string(Text.substr(0, End)) + "...";
}

// A leading apostrophe that the export put before a name a spreadsheet would
// take for a formula: before = + - @ tab or CR, or before more apostrophes
// and then one of those (the export adds one to a name that began so). Any
// other (as in "'t Hooft") is the name's own.
std::string_view WithoutFormulaGuard(std::string_view Field) {
  const size_t First = Field.find_first_not_of('\'');
  if (First != 0 && First != std::string_view::npos &&
      std::string_view("=+-@\t\r").find(Field[First]) != std::string_view::npos)
    Field.remove_prefix(1);
  return Field;
}

// The first row of Text (UTF-8), its fields, skipping empty lines and lines
// of blanks.
std::vector<std::string> FirstRowOf(std::string_view Text, char Separator) {
  struct TFirst {
    std::vector<std::string> Fields;
    bool Done = false;
  } First;
  TParser Parser(Separator);
  const auto OnField = [](void* Data, size_t Length, void* Self) {
    auto& First = *static_cast<TFirst*>(Self);
    if (!First.Done) First.Fields.emplace_back(static_cast<const char*>(Data), Length);
  };
  const auto OnRow = [](int, void* Self) {
    auto& First = *static_cast<TFirst*>(Self);
    if (First.Done) return;
    if (First.Fields.size() == 1 && IsBlank(First.Fields[0]))
      First.Fields.clear();
    else
      First.Done = true;
  };
  TLines Lines(Text);
  for (size_t Pos = 0; Pos < Text.size() && !First.Done;) {
    const size_t End = Lines.End(Pos);
    if (csv_parse(Parser.Get(), Text.data() + Pos, End - Pos, OnField, OnRow, &First) !=
        End - Pos) {
      Parser.ThrowUnlessParseFault();
      break;
    }
    Pos = End;
  }
  if (!First.Done) csv_fini(Parser.Get(), OnField, OnRow, &First);
  return First.Fields;
}

}  // namespace

TCsvLayout DetectCsvLayout(std::string_view Head, bool Whole, const TCsvImportOptions& Options,
                           bool& NotText) {
  TCsvLayout Layout;
  NotText = LooksLikeNotText(Head.substr(0, kCsvPreviewBytes));
  if (NotText) return Layout;
  Layout.EncodingDetected = Options.Encoding == TTextEncoding::Detect;
  Layout.Encoding = Layout.EncodingDetected ? DetectTextEncoding(Head, Whole) : Options.Encoding;
  Layout.ByteOrderMark = ByteOrderMarkLength(Head, Layout.Encoding) > 0;

  // The first megabyte is enough to see the separator and the header.
  const std::string_view Sample = Head.substr(0, kCsvPreviewBytes);
  const bool SampleWhole = Whole && Sample.size() == Head.size();
  std::string Text;
  TTextDecoder Decoder(Layout.Encoding);
  Decoder.Decode(Sample.substr(ByteOrderMarkLength(Sample, Layout.Encoding)), Text);
  if (SampleWhole) Decoder.Finish(Text);
  Layout.Separator = Options.Separator ? Options.Separator : DetectCsvSeparator(Text, SampleWhole);
  Layout.FirstRow = FirstRowOf(Text, Layout.Separator);

  using TRole = TCsvColumnRole;
  int32_t Last = 0, First = 0, Full = 0;
  bool Named = false;
  for (int32_t i = 0; i < Layout.Columns(); ++i) {
    const TRole Role = CsvColumnRole(Layout.FirstRow[static_cast<size_t>(i)]);
    Named = Named || Role != TRole::Other;
    if (Role == TRole::LastName && !Last) Last = i + 1;
    if (Role == TRole::FirstName && !First) First = i + 1;
    if (Role == TRole::FullName && !Full) Full = i + 1;
  }
  Layout.Header = Options.Header == TCsvImportOptions::THeader::Detect
                      ? Named
                      : Options.Header == TCsvImportOptions::THeader::Yes;
  if (Layout.Header) {
    if (!Last && !First && Full) Last = First = Full;
  } else {
    // Without a header only a file of one or two columns says where its names
    // are; in a wider one any guess would put e-mails or numbers in names.
    Last = Layout.Columns() <= 2 ? 1 : 0;
    First = Layout.Columns() == 2 ? 2 : 0;
  }
  Layout.LastNameColumn =
      Options.LastNameColumn == TCsvImportOptions::kDetectColumn ? Last : Options.LastNameColumn;
  Layout.FirstNameColumn =
      Options.FirstNameColumn == TCsvImportOptions::kDetectColumn ? First : Options.FirstNameColumn;
  return Layout;
}

namespace {

// One read of a file's bytes, fed in blocks in their order. The parser's
// callbacks reach it through their data pointer. Text goes to the parser a
// line at a time, so that the line of every field is known.
class TReader {
 public:
  TReader(const TCsvLayout& Layout, const TCsvImportOptions& Options, int64_t RoomLeft,
          int64_t MostRows, TCsvImportResult& Result)
      : FLayout(Layout),
        FOptions(Options),
        FResult(Result),
        FDecoder(Layout.Encoding),
        FParser(Layout.Separator),
        FRoomLeft(RoomLeft),
        FMostRows(MostRows) {
    FResult.Layout = Layout;
    FResult.ReadAsCp1252 = Layout.Encoding == TTextEncoding::Windows1252;
    FResult.HadHeader = Layout.Header;
    FFirstRow = true;
  }

  // Whether reading should stop: the file is refused as a whole, or the
  // preview has its rows.
  bool Stopped() const { return FStopped; }
  bool FromUtf16() const {
    return FLayout.Encoding == TTextEncoding::Utf16Le || FLayout.Encoding == TTextEncoding::Utf16Be;
  }
  // Whether a name held UTF-8 beyond ASCII: a file that did is UTF-8, and a
  // bad byte in it a fault, not a sign of another encoding.
  bool SawUtf8() const { return FSawUtf8; }

  void Feed(std::string_view Bytes) {
    if (FStopped) return;
    if (!FStarted) {
      Bytes.remove_prefix(ByteOrderMarkLength(Bytes, FLayout.Encoding));
      FStarted = true;
    }
    std::string_view Text;
    if (FLayout.Encoding == TTextEncoding::Utf8 && FCarry.empty()) {
      Text = Bytes;
    } else {
      FText.assign(FCarry);
      FDecoder.Decode(Bytes, FText);
      Text = FText;
    }
    // A CR at the end may be the first half of a CRLF: it waits for the next
    // block, so that the line is counted once.
    FCarry.clear();
    if (!Text.empty() && Text.back() == '\r') {
      FCarry = "\r";
      Text.remove_suffix(1);
    }
    ParseText(Text);
  }

  // The end of the input; Partial when the file goes on past what was fed
  // (the preview), whose last row may then be cut and is not read.
  void Finish(bool Partial) {
    if (FStopped) return;
    if (Partial) {
      FResult.Partial = true;
      return;
    }
    FText.assign(FCarry);
    FCarry.clear();
    FDecoder.Finish(FText);
    ParseText(FText);
    if (FStopped) return;
    if (csv_fini(FParser.Get(), FieldEnded, RowEnded, this) != 0) {
      FParser.ThrowUnlessParseFault();
      FailFile(TCsvProblem::UnclosedQuote, FFieldLine, FFields + 1);
    }
  }

  void FailFile(TCsvProblem Problem, int64_t Line, int32_t Column) {
    FStopped = true;
    FResult.Problem = Problem;
    FResult.Line = Line;
    FResult.Column = Column;
  }

 private:
  static void FieldEnded(void* Data, size_t Length, void* Self) {
    static_cast<TReader*>(Self)->OnField(std::string_view(static_cast<const char*>(Data), Length));
  }
  static void RowEnded(int, void* Self) { static_cast<TReader*>(Self)->OnRow(); }

  void ParseText(std::string_view Text) {
    TLines Lines(Text);
    for (size_t Pos = 0; Pos < Text.size() && !FStopped;) {
      const size_t End = Lines.End(Pos);
      const std::string_view Piece = Text.substr(Pos, End - Pos);
      const bool EndsLine = Piece.back() == '\n' || Piece.back() == '\r';
      ParsePiece(Piece);
      if (EndsLine) {
        ++FLine;
        FSkipLine = false;
      }
      Pos = End;
    }
  }

  // A piece is a line, or the part of one that a block holds.
  void ParsePiece(std::string_view Piece) {
    if (FSkipLine) return;
    // A row still open at the piece's start (a quoted field across lines, a
    // line cut by a block) began earlier; any other begins here, after any
    // empty lines, which the parser skips without a word.
    if (!FRowOpen) {
      FRowLine = FFieldLine = FLine;
      FRowBytes = 0;
    }
    FRowEnded = false;
    FRowBytes += static_cast<int64_t>(Piece.size());
    const size_t Parsed =
        csv_parse(FParser.Get(), Piece.data(), Piece.size(), FieldEnded, RowEnded, this);
    if (Parsed != Piece.size()) {
      FParser.ThrowUnlessParseFault();
      // A quote where none may stand: the row is at fault, and the parser
      // starts afresh on the next line.
      std::string_view Shown = Piece;
      while (!Shown.empty() && (Shown.back() == '\n' || Shown.back() == '\r'))
        Shown.remove_suffix(1);
      if (FFirstRow) {
        // The header, or the first row, is at fault: the layout's reading of
        // it still gives the number of fields the rows should have.
        FFirstRow = false;
        FExpected = FLayout.Columns();
      }
      ++FResult.Rows;
      FRowProblems = 0;
      AddProblem({TCsvProblem::UnbalancedQuote, FLine, FFields + 1, ShownValue(Shown)});
      EndRow();
      FParser.Reset();
      FRowOpen = false;
      FSkipLine = Piece.back() != '\n' && Piece.back() != '\r';
      return;
    }
    const bool HadText = Piece.front() != '\n' && Piece.front() != '\r';
    FRowOpen = (FRowOpen || HadText) && !FRowEnded;
    if (FRowOpen && FRowBytes > kMostRowBytes) FailLongRow();
  }

  // A row open past kMostRowBytes: what makes it so long, for a reason that
  // helps (an open quote, a field, columns without end, or the row itself).
  void FailLongRow() {
    const csv_parser& Parser = *FParser.Get();
    if (Parser.quoted)
      FailFile(TCsvProblem::UnclosedQuote, FFieldLine, FFields + 1);
    else if (FFields >= kMostColumns)
      FailFile(TCsvProblem::TooManyColumns, FRowLine, FFields + 1);
    else if (Parser.entry_pos > static_cast<size_t>(kMostRowBytes / 2))
      FailFile(TCsvProblem::FieldTooLong, FFieldLine, FFields + 1);
    else
      FailFile(TCsvProblem::RowTooLong, FRowLine, 0);
  }

  void OnField(std::string_view Field) {
    if (FStopped) return;
    const int32_t Column = ++FFields;
    if (Column == 1) FOnlyBlanks = IsBlank(Field);
    if (Column == 1) FFirstField = ShownValue(Field);
    if (Column == FLayout.LastNameColumn) {
      FLastField.assign(Field);
      FLastLine = FFieldLine;
    }
    if (Column == FLayout.FirstNameColumn) {
      FFirstNameField.assign(Field);
      FFirstLine = FFieldLine;
    }
    FFieldLine = FLine;
  }

  void OnRow() {
    FRowEnded = true;
    if (FStopped) return;
    if (FFields == 1 && FOnlyBlanks) {  // a line of blanks, like an empty line
      EndRow();
      return;
    }
    if (FFirstRow) {
      FFirstRow = false;
      FExpected = FFields;
      if (FLayout.Header) {
        EndRow();
        return;
      }
    }
    ++FResult.Rows;
    FRowProblems = 0;
    FChanged = 0;
    if (FFields != FExpected) {
      TCsvRowProblem Problem{TCsvProblem::WrongFieldCount, FRowLine,
                             std::min(FFields, FExpected) + 1, FFirstField};
      Problem.Fields = FFields;
      Problem.Expected = FExpected;
      AddProblem(std::move(Problem));
    } else if (FLayout.SplitsFullNames()) {
      const TSplitName Split = SplitFullName(WithoutFormulaGuard(FLastField));
      TakeName(Split.LastName, FLast, FLastLine, FLayout.LastNameColumn);
      TakeName(Split.FirstName, FFirst, FLastLine, FLayout.LastNameColumn);
    } else {
      FLast.clear();
      FFirst.clear();
      if (FLayout.LastNameColumn > 0)
        TakeName(WithoutFormulaGuard(FLastField), FLast, FLastLine, FLayout.LastNameColumn);
      if (FLayout.FirstNameColumn > 0)
        TakeName(WithoutFormulaGuard(FFirstNameField), FFirst, FFirstLine, FLayout.FirstNameColumn);
    }
    if (FRowProblems == 0) StoreRow();
    EndRow();
    if (FMostRows >= 0 && FResult.Rows >= FMostRows) {
      FStopped = true;
      FResult.Partial = true;
    }
  }

  void StoreRow() {
    if (FRoomLeft-- <= 0) {
      FailFile(TCsvProblem::TooManyRows, FRowLine, 1);
      return;
    }
    FResult.Names.Add(FLast, FFirst);
    FResult.ChangedNames += FChanged;
  }

  void EndRow() {
    FFields = 0;
    FOnlyBlanks = false;
    FLastField.clear();
    FFirstNameField.clear();
  }

  // Notes a problem of the row being read; the row's first counts it.
  void AddProblem(TCsvRowProblem Problem) {
    if (FRowProblems++ == 0) {
      ++FResult.ProblemRows;
      if (FOptions.SkipBadRows) {
        ++FResult.SkippedRows;
      } else if (FResult.Problem == TCsvProblem::None) {
        FResult.Problem = Problem.Problem;
        FResult.Line = Problem.Line;
        FResult.Column = Problem.Column;
      }
    }
    if (FResult.Problems.size() < TCsvImportResult::kMostListed)
      FResult.Problems.push_back(std::move(Problem));
  }

  // Checks one name (UTF-8) and keeps it, as the table's bytes, in Name;
  // a fault is noted as the row's problem.
  void TakeName(std::string_view Field, std::string& Name, int64_t Line, int32_t Column) {
    Name.clear();
    bool Changed = false;
    const auto Fail = [&](TCsvProblem Problem, char32_t Character) {
      TCsvRowProblem Row{Problem, Line, Column, ShownValue(Field)};
      Row.Character = Character;
      AddProblem(std::move(Row));
    };
    for (size_t Pos = 0; Pos < Field.size();) {
      const auto Byte = static_cast<unsigned char>(Field[Pos]);
      if (Byte >= 0x20 && Byte < 0x7F) {
        Name.push_back(static_cast<char>(Byte));
        ++Pos;
        continue;
      }
      if (Byte == '\t' || Byte == '\n' || Byte == '\r') {
        if (!FOptions.ReplaceCharacters) return Fail(TCsvProblem::LineBreakOrTab, Byte);
        // A CRLF inside a name is one line break, and one blank.
        Name.push_back(' ');
        Changed = true;
        Pos += Byte == '\r' && Pos + 1 < Field.size() && Field[Pos + 1] == '\n' ? 2 : 1;
        continue;
      }
      if (Byte < 0x80) return Fail(TCsvProblem::ControlCharacter, Byte);
      const TUtf8Char Ch = DecodeUtf8Char(Field, Pos);
      // A UTF-16 file's lone surrogate, kept by the decoder as its code unit.
      if (const char16_t Unit = Ch.Length == 0 && FromUtf16() ? SurrogateAt(Field, Pos) : 0)
        return Fail(TCsvProblem::UnstorableCharacter, Unit);
      if (Ch.Length == 0) return Fail(TCsvProblem::InvalidUtf8, Byte);
      FSawUtf8 = true;
      const int Stored = Cp1252Byte(Ch.Code);
      if (Stored >= 0 && IsCp1252Control(static_cast<unsigned char>(Stored)))
        return Fail(TCsvProblem::ControlCharacter, Ch.Code);
      if (Stored >= 0) {
        Name.push_back(static_cast<char>(Stored));
      } else if (const char* Nearest =
                     FOptions.ReplaceCharacters ? NearestLetters(Ch.Code) : nullptr) {
        Name.append(Nearest);
        Changed = true;
      } else {
        return Fail(TCsvProblem::UnstorableCharacter, Ch.Code);
      }
      Pos += static_cast<size_t>(Ch.Length);
    }
    if (Name.size() > static_cast<size_t>(kNameSize)) return Fail(TCsvProblem::NameTooLong, 0);
    FChanged += Changed;
  }

  const TCsvLayout& FLayout;
  const TCsvImportOptions& FOptions;
  TCsvImportResult& FResult;
  TTextDecoder FDecoder;
  TParser FParser;
  int64_t FRoomLeft;
  int64_t FMostRows;
  bool FStarted = false;  // the byte-order mark is behind
  bool FStopped = false;
  bool FSawUtf8 = false;
  std::string FText;       // a decoded block
  std::string FCarry;      // a CR waiting for its LF
  int64_t FLine = 1;       // the line of the piece being parsed
  int64_t FRowLine = 1;    // where the row being read began
  int64_t FFieldLine = 1;  // where the field being read began
  int64_t FRowBytes = 0;
  bool FRowOpen = false;
  bool FRowEnded = false;
  bool FSkipLine = false;  // the rest of a line whose row is at fault
  bool FFirstRow = true;
  int32_t FFields = 0;  // fields of this row read so far
  int32_t FExpected = 0;
  bool FOnlyBlanks = false;
  std::string FFirstField;  // the row's first field, for a problem of the whole row
  std::string FLastField, FFirstNameField;
  int64_t FLastLine = 1, FFirstLine = 1;
  std::string FLast, FFirst;  // the names as stored
  int FRowProblems = 0;
  int FChanged = 0;
};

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
  TReader Reader(Layout, Options, RoomLeftIn(RecordsInTable), -1, Result);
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
  TReader Reader(Layout, Options, RoomLeftIn(RecordsInTable), MostRows, Result);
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
  if (LooksLikeNotText(Head.Bytes)) Head.Problem = TCsvProblem::NotText;
  return Head;
}

namespace {

TCsvImportResult ReadFileOnce(const std::string& Path, const TCsvImportOptions& Options,
                              int64_t RecordsInTable, TStepProgress* Progress, bool& SawUtf8,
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
  std::unique_ptr<TReader> Reader;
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
      Reader = std::make_unique<TReader>(Layout, Options, RoomLeftIn(RecordsInTable), -1, Result);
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
  SawUtf8 = Reader && Reader->SawUtf8();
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
  bool SawUtf8 = false;
  TCsvImportResult Result =
      ReadFileOnce(Path, Options, RecordsInTable, Progress, SawUtf8, Previewed);
  // The head's ASCII looked like UTF-8, but a byte further on says the file
  // is in the older code page: read it again so, rather than refuse it.
  const bool NotUtf8AfterAll =
      Result.Layout.EncodingDetected && Result.Layout.Encoding == TTextEncoding::Utf8 &&
      !Result.Layout.ByteOrderMark && !SawUtf8 &&
      std::any_of(Result.Problems.begin(), Result.Problems.end(),
                  [](const TCsvRowProblem& P) { return P.Problem == TCsvProblem::InvalidUtf8; });
  if (!NotUtf8AfterAll || IsFileProblem(Result.Problem)) return Result;
  TCsvImportOptions Again = Options;
  Again.Encoding = TTextEncoding::Windows1252;
  Result = ReadFileOnce(Path, Again, RecordsInTable, Progress, SawUtf8, Previewed);
  return Result;
}
