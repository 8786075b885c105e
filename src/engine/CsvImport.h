// Reads a CSV file of names into records ready to append to the name table,
// all or nothing: every row is checked before the caller writes anything, and
// the first fault stops the read with its line, column and reason.
//
// The file's text is UTF-8, with or without a byte-order mark; a file that is
// not valid UTF-8 and has no mark is read as Windows-1252, the table's own
// code page, as older spreadsheets write it (the result says so). A file that
// has the mark but is not valid UTF-8 is refused: it claims UTF-8 and is
// damaged, and reading it otherwise would store garbled names.
//
// The first row is a header when one of its fields is, without regard to case
// or surrounding blanks, "ID", "LastName" or "FirstName". Then LastName and
// FirstName are the columns of those names, and a name the header lacks is
// left empty; a header that names neither is refused. Without a header the
// first two columns are LastName and FirstName, and a one-column file gives
// empty first names. Any ID column is ignored: the appender numbers the
// records from Counter. Every row must have as many fields as the first.
// Blank lines are skipped.
//
// Lines count from 1, each LF, CRLF or lone CR ending one; columns are CSV
// fields, counting from 1. A fault inside a field is reported at the line
// where that field begins.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/NameTableLayout.h"
#include "engine/TStepProgress.h"

enum class TCsvProblem {
  None,
  UnbalancedQuote,      // a quoted field never closed, or a quote inside an unquoted field
  WrongFieldCount,      // a row with more or fewer fields than the first
  UnstorableCharacter,  // a character Windows-1252 has no byte for
  NameTooLong,          // more than the field's 80 characters
  ControlCharacter,     // a control character (a tab or a line end among them) in a name
  TooManyRows,          // the table would pass its 4,598,463 records
  InvalidUtf8,          // malformed UTF-8 in a file marked as UTF-8
  NoNameColumn,         // a header naming neither LastName nor FirstName
  Cancelled,
};

// The reason in words, for the message that names the file, line and column.
const char* CsvProblemText(TCsvProblem Problem);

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

 private:
  // Each row is its last name's length, its characters, its first name's
  // length and its characters, one after the other.
  std::string FBytes;
  std::vector<uint32_t> FStarts;  // below 4,598,463 rows of at most 162 bytes
};

struct TCsvImportResult {
  TCsvProblem Problem = TCsvProblem::None;
  int64_t Line = 0;  // where the fault is, when there is one
  int32_t Column = 0;
  bool ReadAsCp1252 = false;  // the file was not UTF-8
  bool HadHeader = false;
  TCsvNames Names;  // every row when Problem is None, else what came before the fault
  bool Ok() const { return Problem == TCsvProblem::None; }
};

// Reads Bytes, a whole CSV file, to be appended to a table that holds
// RecordsInTable records already. Progress, when given, counts bytes; it is
// asked once before the first and then every few hundred kilobytes.
TCsvImportResult ReadCsvNames(std::string_view Bytes, int64_t RecordsInTable,
                              TStepProgress* Progress = nullptr);
