// Reads a CSV file of names into records ready to append to the name table.
// Nothing is written here: the caller appends the names only when the read
// found no problem left (see CsvTableImport.h), so an import stays all or
// nothing.
//
// How a file is read is one TCsvImportOptions, which the import preview and
// the command line both fill; every choice left at its default is detected
// from the file's first megabyte (CsvDetect.h):
// - the encoding: UTF-8 with or without a byte-order mark, UTF-16 LE or BE
//   with a mark or, when plain, without one, else Windows-1252; a file
//   without a mark whose encoding is detected is read a line at a time,
//   each line as UTF-8 when it is valid UTF-8 and else as Windows-1252, and
//   the result names the lines of a file that mixes the two;
// - the separator: comma, semicolon or tab;
// - whether the first row is a header: when one of its fields is a column
//   name we know (CsvColumnRole);
// - the columns of LastName and FirstName: from the header's names; without
//   a header, the first two columns of a file of one or two columns; a file
//   of more columns without a header proposes none, and the caller must
//   choose. The same column for both holds full names, split by
//   SplitFullName. A middle name joins the first name. A row whose chosen
//   columns are empty takes its names from the header's full-name column,
//   split, or else its organisation as the last name; a row with none is a
//   problem (NoName) but in a file of only the table's own columns. Any
//   other column (an ID among them) is ignored: the appender numbers the
//   records from Counter.
//
// A vCard file is refused as a whole (VcardFile), for the vCard reader.
//
// Every name is checked; each fault is listed as a problem with its line,
// column, value and reason, and reading goes on so that the user sees them
// all. A row with a problem is never stored: the import is refused while one
// is left, unless SkipBadRows leaves such rows out. ReplaceCharacters stores
// instead the nearest letters the table has for a character it lacks (ř as
// r, Ł as L) and a blank for a line break or tab inside a quoted name.
// A leading apostrophe, which the export puts before a name a spreadsheet
// would take for a formula, is removed before = + - @ tab and CR only, or
// before more apostrophes and then one of those ("'t Hooft" keeps its own).
//
// A line of blanks is skipped like an empty line. Lines count from 1, each
// LF, CRLF or lone CR ending one; columns are CSV fields, counting from 1.
// A fault inside a field is placed at the line where that field begins.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/NameTableLayout.h"
#include "engine/TStepProgress.h"
#include "exchange/TextDecoder.h"
#include "os/TInputFile.h"

// The reasons a row, or a whole file, is refused.
enum class TCsvProblem {
  None,
  // A row's problems: the row is not stored.
  UnbalancedQuote,      // a quote inside an unquoted field, or text after a closing one
  WrongFieldCount,      // a row with more or fewer fields than the first
  UnstorableCharacter,  // a character Windows-1252 has no byte for (Character says which)
  NameTooLong,          // more than the field's 80 characters
  ControlCharacter,     // a control character other than a line break or tab
  LineBreakOrTab,       // a line break or a tab inside a quoted name
  InvalidUtf8,          // bytes that are not UTF-8 in a file read as UTF-8
  NoName,               // no name in any column that could give one (see TCsvLayout)
  // The whole file's: nothing can be imported.
  UnclosedQuote,        // a quote never closed: the rest of the file would be one name
  FieldTooLong,         // an unquoted field of more than half a megabyte
  RowTooLong,           // a row of more than a megabyte
  TooManyColumns,       // a row of more than 10,000 columns
  TooManyRows,          // the table would pass its 4,598,463 records
  NoNameColumn,         // neither LastName nor FirstName is taken from any column
  NotText,              // a workbook, an archive, a PDF, an image
  NotRegularFile,       // a folder, a FIFO, a device
  FileTooBig,           // larger than any file the table could take
  Unreadable,           // the file could not be opened or read (Errno says why)
  FileChanged,          // its size or time changed while it was read
  ChangedSincePreview,  // not the file the preview read: its identity, size, time or head differ
  VcardFile,            // a vCard file (BEGIN:VCARD), for the vCard reader
  Cancelled,
};

// The reason in words, for a message that names the file, line and column.
const char* CsvProblemText(TCsvProblem Problem);
// Whether the problem refuses the whole file rather than one row.
bool IsFileProblem(TCsvProblem Problem);

// Every choice of how to read a file; a value left as it is detected.
struct TCsvImportOptions {
  static constexpr int32_t kDetectColumn = -1;
  static constexpr int32_t kNoColumn = 0;
  enum class THeader { Detect, Yes, No };

  char Separator = 0;  // ',', ';' or '\t'; 0 detects
  TTextEncoding Encoding = TTextEncoding::Detect;
  THeader Header = THeader::Detect;
  // Columns count from 1; kNoColumn leaves that name empty. The same column
  // for both splits full names.
  int32_t LastNameColumn = kDetectColumn;
  int32_t FirstNameColumn = kDetectColumn;
  bool SkipBadRows = false;        // leave rows with problems out instead of refusing
  bool ReplaceCharacters = false;  // store nearest letters, a blank for a line break or tab
};

// The separator a word names, for the command line: "comma", "semicolon",
// "tab" (any case), or the character itself; false when it names none.
// (TextEncodingFromName reads the encoding's names.)
bool CsvSeparatorFromName(std::string_view Name, char& Separator);

// How a file is read, every choice settled (detected or given).
struct TCsvLayout {
  char Separator = ',';
  TTextEncoding Encoding = TTextEncoding::Utf8;
  bool EncodingDetected = false;  // not given in the options
  bool ByteOrderMark = false;     // the file begins with one
  bool Header = false;
  int32_t LastNameColumn = 1;
  int32_t FirstNameColumn = 2;
  // With a header, the columns a row with empty names takes them from: a
  // full name, split, and failing that the organisation as the last name; a
  // middle name joins the first name. 0: none.
  int32_t FullNameColumn = 0;
  int32_t OrganisationColumn = 0;
  int32_t MiddleNameColumn = 0;
  // Whether a row with no name is a blank record rather than a problem: the
  // file holds only the table's own columns (ID, LastName, FirstName), as
  // the export writes them.
  bool KeepsBlankRecords = false;
  std::vector<std::string> FirstRow;  // the first row's fields, UTF-8: the header's names
  int32_t Columns() const { return static_cast<int32_t>(FirstRow.size()); }
  bool SplitsFullNames() const { return LastNameColumn > 0 && LastNameColumn == FirstNameColumn; }
};

// Settles the options for a file that begins with Head (the whole file when
// Whole). A file that is not text gives NotText and a default layout.
TCsvLayout DetectCsvLayout(std::string_view Head, bool Whole, const TCsvImportOptions& Options,
                           bool& NotText);

// One problem found: where, the value as read (UTF-8, cut to 60 characters)
// and why; for UnstorableCharacter the character; for WrongFieldCount the
// row's and the first row's field counts.
struct TCsvRowProblem {
  TCsvProblem Problem = TCsvProblem::None;
  int64_t Line = 0;
  int32_t Column = 0;
  std::string Value;
  char32_t Character = 0;
  int32_t Fields = 0, Expected = 0;
};
// The reason in words, naming the character ("the table cannot store "ř"
// (U+0159)") or the field counts.
std::string CsvRowProblemText(const TCsvRowProblem& Problem);

// The names read, in the file's order, as Windows-1252 bytes.
class TCsvNames {
 public:
  int64_t Count() const { return static_cast<int64_t>(FStarts.size()); }
  std::string_view LastName(int64_t Row) const;
  std::string_view FirstName(int64_t Row) const;
  // Writes records [First, First + Count) as the table stores them, each
  // Layout.RecordSize bytes, into Out: IDs FirstId, FirstId + 1, ..., the
  // names with their length bytes, every other byte zero.
  void EncodeRecords(int64_t First, int32_t Count, int32_t FirstId, uint8_t* Out,
                     const TNameLayout& Layout = {}) const;

  void Add(std::string_view LastName, std::string_view FirstName);
  void Reserve(size_t Rows, size_t Bytes);
  size_t Bytes() const { return FBytes.size(); }

 private:
  // Each row is its last name's length, its characters, its first name's
  // length and its characters, one after the other.
  std::string FBytes;
  std::vector<uint32_t> FStarts;  // below 4,598,463 rows of at most 162 bytes
};

struct TCsvImportResult {
  // The first fault: the file's own, or the first row problem left (none
  // when SkipBadRows left every such row out).
  TCsvProblem Problem = TCsvProblem::None;
  int64_t Line = 0;
  int32_t Column = 0;
  int Errno = 0;  // for Unreadable

  TCsvLayout Layout;
  bool ReadAsCp1252 = false;  // the file was read as Windows-1252
  // A file whose encoding was detected, without a byte-order mark, is read a
  // line at a time: a line of valid UTF-8 as UTF-8, any other as
  // Windows-1252. When both kinds held letters beyond ASCII, the file mixes
  // encodings, and Cp1252Lines names the lines read as Windows-1252 (the
  // first kMostListed), for the user to check.
  std::vector<int64_t> Cp1252Lines;
  int64_t Cp1252LineCount = 0;  // lines beyond ASCII read as Windows-1252
  int64_t Utf8LineCount = 0;    // lines beyond ASCII read as UTF-8
  bool MixedEncodings() const { return Cp1252LineCount > 0 && Utf8LineCount > 0; }
  bool HadHeader = false;
  std::vector<TCsvRowProblem> Problems;  // the first kMostListed, in the file's order
  static constexpr size_t kMostListed = 1000;
  int64_t Rows = 0;          // data rows read, stored or not
  int64_t ProblemRows = 0;   // rows with a problem, skipped or not
  int64_t SkippedRows = 0;   // rows left out by SkipBadRows
  int64_t ChangedNames = 0;  // names stored with nearest letters or blanks
  bool Partial = false;      // a preview: the file goes on past what was read
  TCsvNames Names;           // the rows to store
  bool Ok() const { return Problem == TCsvProblem::None; }
};

// The most bytes a file can have to be read at all: the table's room of
// 4,598,463 records, at a kilobyte a row (two names of 80 characters in the
// widest encoding, quoted, and a contacts export's other columns). A larger
// file could never be imported and is refused without being read.
inline constexpr int64_t kMostCsvFileBytes = int64_t{NameTable::kMaxRecords} * 1024;
// What the preview reads of a file.
inline constexpr size_t kCsvPreviewBytes = 1 << 20;

// Reads Bytes, a whole CSV file, to be appended to a table that holds
// RecordsInTable records already. Progress, when given, counts bytes; it is
// asked once before the first and then every few hundred kilobytes.
TCsvImportResult ReadCsvNames(std::string_view Bytes, int64_t RecordsInTable,
                              TStepProgress* Progress = nullptr,
                              const TCsvImportOptions& Options = {});

// The preview: reads Head, the beginning of a file (the whole of it when
// Whole), as ReadCsvNames would, but stops after MostRows rows (-1: all the
// head holds) and leaves a last line that Head cuts off to the rest of the
// file (Partial says so).
TCsvImportResult PreviewCsvNames(std::string_view Head, bool Whole,
                                 const TCsvImportOptions& Options, int64_t RecordsInTable,
                                 int64_t MostRows);

// The first bytes of a file, for the preview, read as the import reads it:
// only a regular file, never blocking, never more than MostBytes.
struct TCsvFileHead {
  TCsvProblem Problem =
      TCsvProblem::None;  // NotRegularFile, FileTooBig, Unreadable, NotText, VcardFile
  int Errno = 0;
  std::string Bytes;
  int64_t FileSize = 0;
  TInputFileStamp Stamp;  // the file the head was read from
  bool Whole() const { return static_cast<int64_t>(Bytes.size()) == FileSize; }
};
TCsvFileHead ReadCsvFileHead(const std::string& Path, size_t MostBytes = kCsvPreviewBytes);

// Reads the file at Path as ReadCsvNames reads bytes, a block at a time, so
// that only the names are held (less than the file's size), and refuses it
// when it is not a regular file, larger than kMostCsvFileBytes, not text, or
// changed (size, time, identity) between the start and the end of the read.
// Progress counts the file's bytes; a cancel stops the read at once. Given
// the head a preview showed (Previewed), the file must still be the one it
// was read from, with the same head: else ChangedSincePreview, as the
// choices made on the preview may not fit it (a link put at the name, the
// columns swapped).
TCsvImportResult ReadCsvFile(const std::string& Path, const TCsvImportOptions& Options,
                             int64_t RecordsInTable, TStepProgress* Progress = nullptr,
                             const TCsvFileHead* Previewed = nullptr);
