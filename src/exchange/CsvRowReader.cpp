#include "exchange/CsvRowReader.h"

#include <algorithm>

#include "exchange/CodePage.h"
#include "exchange/FullNameSplit.h"

namespace CsvImportParts {

TCsvRowReader::TCsvRowReader(const TCsvLayout& Layout, const TCsvImportOptions& Options,
                             int64_t RoomLeft, int64_t MostRows, TCsvImportResult& Result)
    : FLayout(Layout),
      FOptions(Options),
      FResult(Result),
      FDecoder(Layout.Encoding),
      FParser(Layout.Separator),
      FRoomLeft(RoomLeft),
      FMostRows(MostRows),
      FLineByLine(Layout.EncodingDetected && !Layout.ByteOrderMark &&
                  (Layout.Encoding == TTextEncoding::Utf8 ||
                   Layout.Encoding == TTextEncoding::Windows1252)) {
  FResult.Layout = Layout;
  FResult.ReadAsCp1252 = Layout.Encoding == TTextEncoding::Windows1252;
  FResult.HadHeader = Layout.Header;
  FFirstRow = true;
}

bool TCsvRowReader::FromUtf16() const {
  return FLayout.Encoding == TTextEncoding::Utf16Le || FLayout.Encoding == TTextEncoding::Utf16Be;
}

void TCsvRowReader::Feed(std::string_view Bytes) {
  if (FStopped) return;
  if (!FStarted) {
    Bytes.remove_prefix(ByteOrderMarkLength(Bytes, FLayout.Encoding));
    FStarted = true;
  }
  if (FLineByLine) {
    FText.assign(FCarry);
    FText.append(Bytes);
    // The last line may go on in the next block: it waits, so that each line
    // is judged whole (a character cut in two would look like another
    // encoding), and so does a CR at the end, which may be half a CRLF. A
    // line too long to be a row is let through, to be refused as one.
    const size_t LastEnd = FText.find_last_of("\r\n");
    size_t Cut = LastEnd == std::string::npos ? 0 : LastEnd + 1;
    if (!FText.empty() && Cut == FText.size() && FText.back() == '\r') --Cut;
    if (FText.size() - Cut > static_cast<size_t>(kMostRowBytes)) Cut = FText.size();
    FCarry.assign(FText, Cut);
    FText.resize(Cut);
    ParseText(FText);
    return;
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

void TCsvRowReader::Finish(bool Partial) {
  if (FStopped) return;
  if (Partial) {
    FResult.Partial = true;
    return;
  }
  FText.assign(FCarry);
  FCarry.clear();
  if (!FLineByLine) FDecoder.Finish(FText);
  ParseText(FText);
  if (FStopped) return;
  if (csv_fini(FParser.Get(), FieldEnded, RowEnded, this) != 0) {
    FParser.ThrowUnlessParseFault();
    FailFile(TCsvProblem::UnclosedQuote, FFieldLine, FFields + 1);
  }
}

void TCsvRowReader::FailFile(TCsvProblem Problem, int64_t Line, int32_t Column) {
  FStopped = true;
  FResult.Problem = Problem;
  FResult.Line = Line;
  FResult.Column = Column;
}

void TCsvRowReader::FieldEnded(void* Data, size_t Length, void* Self) {
  static_cast<TCsvRowReader*>(Self)->OnField(
      std::string_view(static_cast<const char*>(Data), Length));
}

void TCsvRowReader::ParseText(std::string_view Text) {
  TLines Lines(Text);
  for (size_t Pos = 0; Pos < Text.size() && !FStopped;) {
    const size_t End = Lines.End(Pos);
    const std::string_view Piece = Text.substr(Pos, End - Pos);
    const bool EndsLine = Piece.back() == '\n' || Piece.back() == '\r';
    ParsePiece(FLineByLine ? LineAsRead(Piece) : Piece);
    if (EndsLine) {
      ++FLine;
      FSkipLine = false;
    }
    Pos = End;
  }
}

void TCsvRowReader::ParsePiece(std::string_view Piece) {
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
    while (!Shown.empty() && (Shown.back() == '\n' || Shown.back() == '\r')) Shown.remove_suffix(1);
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
void TCsvRowReader::FailLongRow() {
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

void TCsvRowReader::OnField(std::string_view Field) {
  if (FStopped) return;
  const int32_t Column = ++FFields;
  if (Column == 1) FOnlyBlanks = IsBlank(Field);
  if (Column == FExpected + 1 && !FFirstRow) FExtraField = ShownValue(Field);
  if (Column == FLayout.LastNameColumn) {
    FLastField.assign(Field);
    FLastLine = FFieldLine;
  }
  if (Column == FLayout.FirstNameColumn) {
    FFirstNameField.assign(Field);
    FFirstLine = FFieldLine;
  }
  if (Column == FLayout.FullNameColumn) {
    FFullField.assign(Field);
    FFullLine = FFieldLine;
  }
  if (Column == FLayout.OrganisationColumn) {
    FOrganisationField.assign(Field);
    FOrganisationLine = FFieldLine;
  }
  if (Column == FLayout.MiddleNameColumn) FMiddleField.assign(Field);
  FFieldLine = FLine;
}

void TCsvRowReader::OnRow() {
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
    // The first column too many, whose value is quoted, or the first missing.
    TCsvRowProblem Problem{TCsvProblem::WrongFieldCount, FRowLine, std::min(FFields, FExpected) + 1,
                           FExtraField};
    Problem.Fields = FFields;
    Problem.Expected = FExpected;
    AddProblem(std::move(Problem));
  } else {
    TakeNames();
  }
  if (FRowProblems == 0) StoreRow();
  EndRow();
  if (FMostRows >= 0 && FResult.Rows >= FMostRows) {
    FStopped = true;
    FResult.Partial = true;
  }
}

void TCsvRowReader::TakeNames() {
  FLast.clear();
  FFirst.clear();
  if (FLayout.SplitsFullNames()) {
    if (TakeFullName(FLastField, FLastLine, FLayout.LastNameColumn)) return;
  } else {
    const std::string_view Last = WithoutFormulaGuard(FLastField);
    std::string First(WithoutFormulaGuard(FFirstNameField));
    if (FLayout.MiddleNameColumn > 0 && FLayout.FirstNameColumn > 0 && !IsBlank(FMiddleField))
      First = IsBlank(First) ? FMiddleField : First + ' ' + FMiddleField;
    const bool Named = (FLayout.LastNameColumn > 0 && !IsBlank(Last)) ||
                       (FLayout.FirstNameColumn > 0 && !IsBlank(First));
    if (Named || FLayout.KeepsBlankRecords) {
      if (FLayout.LastNameColumn > 0) TakeName(Last, FLast, FLastLine, FLayout.LastNameColumn);
      if (FLayout.FirstNameColumn > 0) TakeName(First, FFirst, FFirstLine, FLayout.FirstNameColumn);
      return;
    }
    if (FLayout.FullNameColumn > 0 && TakeFullName(FFullField, FFullLine, FLayout.FullNameColumn))
      return;
  }
  // A company's contact: its organisation is the name the user looks for.
  const std::string_view Organisation = WithoutFormulaGuard(FOrganisationField);
  if (FLayout.OrganisationColumn > 0 && !IsBlank(Organisation)) {
    TakeName(Organisation, FLast, FOrganisationLine, FLayout.OrganisationColumn);
    return;
  }
  if (FLayout.KeepsBlankRecords) return;
  const int32_t Column =
      FLayout.LastNameColumn > 0 ? FLayout.LastNameColumn : FLayout.FirstNameColumn;
  AddProblem({TCsvProblem::NoName, FRowLine, Column, ""});
}

bool TCsvRowReader::TakeFullName(std::string_view Field, int64_t Line, int32_t Column) {
  const TSplitName Split = SplitFullName(WithoutFormulaGuard(Field));
  if (Split.LastName.empty() && Split.FirstName.empty()) return false;
  TakeName(Split.LastName, FLast, Line, Column);
  TakeName(Split.FirstName, FFirst, Line, Column);
  return true;
}

std::string_view TCsvRowReader::LineAsRead(std::string_view Line) {
  if (std::all_of(Line.begin(), Line.end(), [](char Ch) { return (Ch & 0x80) == 0; })) return Line;
  if (IsValidUtf8(Line)) {
    ++FResult.Utf8LineCount;
  } else {
    ++FResult.Cp1252LineCount;
    if (FResult.Cp1252Lines.size() < TCsvImportResult::kMostListed)
      FResult.Cp1252Lines.push_back(FLine);
    FLineText.clear();
    FCp1252.Decode(Line, FLineText);
    Line = FLineText;
  }
  // The file's encoding is the one its lines beyond ASCII have, while they
  // all have the same; a file that mixes them has none.
  FResult.ReadAsCp1252 = FResult.Cp1252LineCount > 0 && FResult.Utf8LineCount == 0;
  if (!FResult.MixedEncodings())
    FResult.Layout.Encoding =
        FResult.ReadAsCp1252 ? TTextEncoding::Windows1252 : TTextEncoding::Utf8;
  return Line;
}

void TCsvRowReader::StoreRow() {
  if (FRoomLeft-- <= 0) {
    FailFile(TCsvProblem::TooManyRows, FRowLine, 1);
    return;
  }
  FResult.Names.Add(FLast, FFirst);
  FResult.ChangedNames += FChanged;
}

void TCsvRowReader::EndRow() {
  FFields = 0;
  FOnlyBlanks = false;
  FLastField.clear();
  FFirstNameField.clear();
  FFullField.clear();
  FOrganisationField.clear();
  FMiddleField.clear();
  FExtraField.clear();
}

void TCsvRowReader::AddProblem(TCsvRowProblem Problem) {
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

void TCsvRowReader::TakeName(std::string_view Field, std::string& Name, int64_t Line,
                             int32_t Column) {
  bool Changed = false;
  const TNameFault Fault =
      DecodeName(Field, FOptions.ReplaceCharacters, FromUtf16(), Name, Changed);
  if (Fault.Problem != TCsvProblem::None) {
    TCsvRowProblem Row{Fault.Problem, Line, Column, ShownValue(Field)};
    Row.Character = Fault.Character;
    AddProblem(std::move(Row));
    return;
  }
  FChanged += Changed;
}

}  // namespace CsvImportParts
