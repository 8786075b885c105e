// The pieces the CSV import's files share and no caller outside them needs:
// libcsv behind a small class, the split of text into lines, the shown form
// of a value, the export's formula guard, and the decoding of one field into
// the table's code page. Not part of the exchange layer's interface.
#pragma once

#include <csv.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/CsvImport.h"

namespace CsvImportParts {

constexpr size_t kBlockBytes = 256 << 10;  // read, decoded and reported on at a time
// A row open for longer than this holds a quote that is never closed: a real
// row of names and contact columns is a few hundred bytes. Stopping here keeps
// the parser from gathering the rest of a large file into one field.
constexpr int64_t kMostRowBytes = 1 << 20;
// More columns than any export of names or contacts has.
constexpr int32_t kMostColumns = 10000;
constexpr size_t kMostValueBytes = 60;

// libcsv in strict mode, with no blanks trimmed: a name's leading and
// trailing blanks are its own.
class TParser {
 public:
  explicit TParser(char Separator) : FSeparator(Separator) { Init(); }
  ~TParser() { csv_free(&FParser); }
  TParser(const TParser&) = delete;
  TParser& operator=(const TParser&) = delete;
  csv_parser* Get() { return &FParser; }
  // Starts afresh after a fault, which leaves the parser stopped.
  void Reset();
  // Throws when the parser failed for want of memory rather than a fault.
  void ThrowUnlessParseFault();

 private:
  void Init();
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
  size_t End(size_t Pos);

 private:
  size_t Next(size_t& Found, char Byte, size_t Pos);

  static constexpr size_t kUnknown = ~size_t{0};
  std::string_view FText;
  size_t FLf = kUnknown;
  size_t FCr = kUnknown;
};

// Whether Text holds only blanks and tabs (or nothing).
bool IsBlank(std::string_view Text);

// At most kMostValueBytes of Text, not cutting a UTF-8 character.
std::string ShownValue(std::string_view Text);

// A leading apostrophe that the export put before a name a spreadsheet would
// take for a formula: before = + - @ tab or CR, or before more apostrophes
// and then one of those (the export adds one to a name that began so). Any
// other (as in "'t Hooft") is the name's own.
std::string_view WithoutFormulaGuard(std::string_view Field);

// The first row of Text (UTF-8), its fields, skipping empty lines and lines
// of blanks.
std::vector<std::string> FirstRowOf(std::string_view Text, char Separator);

// What decoding one field into the table's code page found wrong: None, or
// the problem and the character at fault.
struct TNameFault {
  TCsvProblem Problem = TCsvProblem::None;
  char32_t Character = 0;
};

// Decodes one name (UTF-8) into Name as the table's bytes: a character the
// code page lacks is a fault, or with ReplaceCharacters its nearest letters; a
// line break or tab a fault, or with ReplaceCharacters a blank; another
// control character, a byte that is not UTF-8 (in a UTF-16 file a lone
// surrogate, which FromUtf16 tells apart) or more than 80 characters a
// fault. Changed says whether a letter was replaced.
TNameFault DecodeName(std::string_view Field, bool ReplaceCharacters, bool FromUtf16,
                      std::string& Name, bool& Changed);

}  // namespace CsvImportParts
