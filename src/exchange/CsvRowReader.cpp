#include "exchange/CsvRowReader.h"

#include <algorithm>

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
      FMostRows(MostRows) {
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
  FDecoder.Finish(FText);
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
    ParsePiece(Piece);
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
  if (FRowOpen && FRowBytes > kMostRowBytes)
    FailFile(TCsvProblem::UnclosedQuote, FFieldLine, FFields + 1);
}

void TCsvRowReader::OnField(std::string_view Field) {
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
    TCsvRowProblem Problem{TCsvProblem::WrongFieldCount, FRowLine, std::min(FFields, FExpected) + 1,
                           FFirstField};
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
      DecodeName(Field, FOptions.ReplaceCharacters, FromUtf16(), Name, Changed, FSawUtf8);
  if (Fault.Problem != TCsvProblem::None) {
    TCsvRowProblem Row{Fault.Problem, Line, Column, ShownValue(Field)};
    Row.Character = Fault.Character;
    AddProblem(std::move(Row));
    return;
  }
  FChanged += Changed;
}

}  // namespace CsvImportParts
