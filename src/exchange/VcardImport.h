// Reads a vCard file (2.1, 3.0 or 4.0: what phones, web mail and address
// books export) into names ready to append to the name table, as the CSV
// import reads a CSV file: nothing is written here, every card is a row, and
// every fault is listed with its line, property, value and reason. The caller
// appends the names only when no problem is left (VcardTableImport.h).
//
// A card's names:
// - N gives LastName (the family names) and FirstName (the given names, then
//   the additional names, joined by blanks: "Anna Maria");
// - when both are empty, FN, split as a full name (SplitFullName);
// - when that is empty too, ORG's first part as LastName, as address books
//   show a company;
// - a card with none of these has the problem "no name in this card".
// Blanks, tabs and line breaks around each name are dropped. Every other
// property is passed over.
//
// The text: UTF-8 with or without a byte-order mark, UTF-16 with one; a file
// without a mark that is not UTF-8 is taken for Windows-1252 (TCsvImport-
// Options::Encoding overrules both). A value's CHARSET (2.1) says how its own
// bytes are written, after any QUOTED-PRINTABLE is decoded. Folded lines are
// unfolded and escapes undone as each version writes them (VcardLines.h,
// VcardProperty.h); property groups (item1.N) are ignored.
//
// Of the options only SkipBadRows, ReplaceCharacters and Encoding count,
// meaning what they mean for CSV. Lines count from 1, each LF, CRLF or lone
// CR ending one; a property's line is the one it begins on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/NameTableLayout.h"
#include "engine/TStepProgress.h"
#include "exchange/CsvImport.h"

enum class TVcardProblem {
  None,
  // A card's problems: the card is not stored.
  NoName,               // neither N nor FN nor ORG holds a name
  UnstorableCharacter,  // a character Windows-1252 has no byte for (Character says which)
  NameTooLong,          // more than the field's 80 characters
  ControlCharacter,     // a control character other than a line break or tab
  LineBreakOrTab,       // a line break or a tab inside a name
  InvalidUtf8,          // bytes that are not text in the value's character set
  UnknownCharset,       // a CHARSET or ENCODING this reader does not decode (Detail names it)
  NeverClosed,          // no END:VCARD before the next card or the file's end
  // The whole file's: nothing can be imported.
  NotVcard,  // the file does not begin with BEGIN:VCARD
  TooManyRows,
  NotRegularFile,
  FileTooBig,
  Unreadable,
  FileChanged,
  ChangedSincePreview,  // not the file the preview read: its identity, size, time or head differ
  Cancelled,
};

// The reason in words.
const char* VcardProblemText(TVcardProblem Problem);
// Whether the problem refuses the whole file rather than one card.
bool IsVcardFileProblem(TVcardProblem Problem);

// One problem found: the line and the property (as written: "N", "FN",
// "ORG"; "BEGIN" for a card never closed), the value as read (UTF-8, cut to
// 60 characters), the character at fault, and for UnknownCharset its name
// (UTF-8 too, as written: "CHARSET=Shift_JIS").
struct TVcardRowProblem {
  TVcardProblem Problem = TVcardProblem::None;
  int64_t Line = 0;
  std::string Property;
  std::string Value;
  char32_t Character = 0;
  std::string Detail;
};
// The reason in words, naming the character ("the table cannot store "ř"
// (U+0159)"), the byte or the character set.
std::string VcardRowProblemText(const TVcardRowProblem& Problem);

// What a read found; the fields mean what TCsvImportResult's do, a card
// being a row.
struct TVcardImportResult {
  TVcardProblem Problem = TVcardProblem::None;  // the file's own, or the first card problem left
  int64_t Line = 0;
  std::string Property;
  int Errno = 0;  // for Unreadable

  TTextEncoding Encoding = TTextEncoding::Utf8;  // how the file's bytes were read
  std::vector<TVcardRowProblem> Problems;        // the first kMostListed, in the file's order
  static constexpr size_t kMostListed = 1000;
  int64_t Rows = 0;          // cards read, stored or not
  int64_t ProblemRows = 0;   // cards with a problem, skipped or not
  int64_t SkippedRows = 0;   // cards left out by SkipBadRows
  int64_t ChangedNames = 0;  // names stored with nearest letters or blanks
  bool Partial = false;      // a preview: the file goes on past what was read
  TCsvNames Names;           // the names to store, in the file's order
  bool Ok() const { return Problem == TVcardProblem::None; }
};

// Whether Head, a file's first bytes, is a vCard file: BEGIN:VCARD (any
// case) after an optional byte-order mark (UTF-8 or UTF-16) and blank lines.
// Whatever the file's name says.
bool LooksLikeVcard(std::string_view Head);

// The most bytes a vCard file may have: cards carry photos, so more than a
// CSV row's kilobyte each, while the reader keeps only the names.
inline constexpr int64_t kMostVcardFileBytes = int64_t{NameTable::kMaxRecords} * 4096;

// Reads Bytes, a whole vCard file, to be appended to a table that holds
// RecordsInTable records already. Progress counts bytes.
TVcardImportResult ReadVcardNames(std::string_view Bytes, int64_t RecordsInTable,
                                  TStepProgress* Progress = nullptr,
                                  const TCsvImportOptions& Options = {});

// The preview: reads Head, the beginning of a file (the whole of it when
// Whole), but stops after MostRows cards (-1: all the head holds); a card
// that Head cuts off is left to the rest of the file (Partial says so).
TVcardImportResult PreviewVcardNames(std::string_view Head, bool Whole,
                                     const TCsvImportOptions& Options, int64_t RecordsInTable,
                                     int64_t MostRows);

// Reads the file at Path a block at a time, as ReadCsvFile reads a CSV file:
// only a regular file, refused when larger than kMostVcardFileBytes, not a
// vCard file, or changed while it was read. (ReadCsvFileHead gives the head
// for the preview.) Given the head a preview showed (Previewed), the file
// must still be the one it was read from, with the same head: else
// ChangedSincePreview, as what the user saw and chose may not fit it.
TVcardImportResult ReadVcardFile(const std::string& Path, const TCsvImportOptions& Options,
                                 int64_t RecordsInTable, TStepProgress* Progress = nullptr,
                                 const TCsvFileHead* Previewed = nullptr);
