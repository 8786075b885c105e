// Reads any bytes as a CSV file of names, through the engine alone (no Qt).
// Nothing may crash; a refused file names a line and column inside it; an
// accepted file gives only names the table can store, and those names, written
// out as the export writes them and read again, come back unchanged. The
// detection (text or not, encoding, separator, header names) and the
// full-name split are driven by the same bytes.
//
// Input: the whole input is the file. Inputs whose length is a multiple of 7
// are read for a table that has room for only five more records, so that the
// row limit is reached too. The first byte also picks the options: bits 0-1
// the separator (detected, comma, semicolon, tab), bits 2-4 the encoding,
// bit 5 skip rows with problems, bit 6 store nearest letters, bit 7 the
// columns (detected, or the first column split as full names).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/NameTableLayout.h"
#include "exchange/CodePage.h"
#include "exchange/CsvDetect.h"
#include "exchange/CsvExport.h"
#include "exchange/CsvImport.h"
#include "exchange/FullNameSplit.h"

namespace {

void Check(bool Condition, const char* What) {
  if (Condition) return;
  std::fprintf(stderr, "CsvImportFuzzer: %s\n", What);
  std::abort();
}

void CheckName(std::string_view Name) {
  Check(Name.size() <= static_cast<size_t>(NameTable::kNameSize), "a name is too long");
  for (const char Byte : Name)
    Check(!IsCp1252Control(static_cast<unsigned char>(Byte)), "a name holds a control");
}

// The split gives the name's own words, one blank between them, in one part
// or the other; a single word is a last name, and a name with a word never
// gives two empty parts.
void CheckSplit(std::string_view Full) {
  const TSplitName Split = SplitFullName(Full);
  for (const std::string_view Part :
       {std::string_view(Split.LastName), std::string_view(Split.FirstName)}) {
    Check(Part.empty() || (Part.front() != ' ' && Part.back() != ' '), "a split part has blanks");
    Check(Part.find("  ") == std::string_view::npos && Part.find('\t') == std::string_view::npos,
          "a split part keeps a run of blanks");
  }
  const bool HasWord = Full.find_first_not_of(", \t") != std::string_view::npos;
  Check(!HasWord || !Split.LastName.empty() || !Split.FirstName.empty(), "a name lost every word");
  if (Full.find_first_of(", \t") == std::string_view::npos)
    Check(Split.FirstName.empty() && Split.LastName == Full, "a single word is not a last name");
}

TCsvImportOptions OptionsOf(uint8_t Pick) {
  TCsvImportOptions Options;
  constexpr char kSeparators[] = {0, ',', ';', '\t'};
  constexpr TTextEncoding kEncodings[] = {TTextEncoding::Detect,      TTextEncoding::Utf8,
                                          TTextEncoding::Utf16Le,     TTextEncoding::Utf16Be,
                                          TTextEncoding::Windows1252, TTextEncoding::Detect,
                                          TTextEncoding::Detect,      TTextEncoding::Detect};
  Options.Separator = kSeparators[Pick & 3];
  Options.Encoding = kEncodings[(Pick >> 2) & 7];
  Options.SkipBadRows = Pick & 0x20;
  Options.ReplaceCharacters = Pick & 0x40;
  if (Pick & 0x80) Options.LastNameColumn = Options.FirstNameColumn = 1;
  return Options;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);
  const int64_t InTable = Size % 7 == 0 ? NameTable::kMaxRecords - 5 : 0;

  // Detection alone.
  LooksLikeNotText(Bytes);
  DetectTextEncoding(Bytes, Size % 2 == 0);
  const char Separator = DetectCsvSeparator(Bytes, Size % 3 == 0);
  Check(Separator == ',' || Separator == ';' || Separator == '\t', "an unknown separator");
  CheckSplit(Bytes.substr(0, 200));

  const TCsvImportOptions Options = Size > 0 ? OptionsOf(Data[0]) : TCsvImportOptions{};
  const TCsvImportResult Result = ReadCsvNames(Bytes, InTable, nullptr, Options);
  for (const std::string& Field : Result.Layout.FirstRow) CsvColumnRole(Field);
  // A row has one problem of its shape, or one for each of its two names.
  const auto Listed = static_cast<int64_t>(Result.Problems.size());
  Check(Listed <= 2 * Result.ProblemRows && (Listed == 0) == (Result.ProblemRows == 0),
        "the problems listed do not match the rows with problems");
  const TCsvImportResult Preview =
      PreviewCsvNames(Bytes.substr(0, Size / 2), false, Options, InTable, 50);
  for (int64_t i = 0; i < Preview.Names.Count(); ++i) {
    CheckName(Preview.Names.LastName(i));
    CheckName(Preview.Names.FirstName(i));
  }
  if (!Result.Ok()) {
    if (IsFileProblem(Result.Problem) && Result.Line == 0) return 0;
    int64_t Lines = 1;
    for (const char Byte : Bytes) Lines += Byte == '\n' || Byte == '\r';
    // UTF-16 text has its line ends among its pairs of bytes, fewer than
    // counted here: the fault still lies within.
    Check(Result.Line >= 1 && Result.Line <= Lines, "a fault outside the file's lines");
    Check(Result.Column >= 1, "a fault without a column");
    return 0;
  }
  Check(Result.Names.Count() <= NameTable::kMaxRecords - InTable, "more rows than room");
  Check(Result.Names.Count() + Result.SkippedRows == Result.Rows, "rows lost on the way");

  std::string Again = "\xEF\xBB\xBFID,LastName,FirstName\r\n";
  for (int64_t i = 0; i < Result.Names.Count(); ++i) {
    CheckName(Result.Names.LastName(i));
    CheckName(Result.Names.FirstName(i));
    Again += "0,";
    AppendCsvName(Result.Names.LastName(i), Again);
    Again += ',';
    AppendCsvName(Result.Names.FirstName(i), Again);
    Again += "\r\n";
  }
  const TCsvImportResult Reread = ReadCsvNames(Again, InTable);
  Check(Reread.Ok(), "the names written out are refused");
  Check(Reread.Names.Count() == Result.Names.Count(), "the names written out change in number");
  for (int64_t i = 0; i < Result.Names.Count(); ++i) {
    Check(Reread.Names.LastName(i) == Result.Names.LastName(i), "a last name changes");
    Check(Reread.Names.FirstName(i) == Result.Names.FirstName(i), "a first name changes");
  }
  return 0;
}
