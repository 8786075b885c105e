// The row loop of the CSV import: one read of a file's bytes, fed in blocks
// in their order, decoded, parsed a line at a time (so that the line of every
// field is known), each row's names checked and kept or its problems listed.
// Internal to the import (CsvImport.cpp drives it).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "exchange/CsvImport.h"
#include "exchange/CsvImportParts.h"
#include "exchange/TextDecoder.h"

namespace CsvImportParts {

class TCsvRowReader {
 public:
  // Reads into Result, which must outlive the reader, as a file laid out as
  // Layout; at most RoomLeft rows are stored, at most MostRows read (-1: all).
  TCsvRowReader(const TCsvLayout& Layout, const TCsvImportOptions& Options, int64_t RoomLeft,
                int64_t MostRows, TCsvImportResult& Result);
  TCsvRowReader(const TCsvRowReader&) = delete;
  TCsvRowReader& operator=(const TCsvRowReader&) = delete;

  // Whether reading should stop: the file is refused as a whole, or the
  // preview has its rows.
  bool Stopped() const { return FStopped; }
  bool FromUtf16() const;

  // The next block of the file's bytes.
  void Feed(std::string_view Bytes);

  // The end of the input; Partial when the file goes on past what was fed
  // (the preview), whose last row may then be cut and is not read.
  void Finish(bool Partial);

  // Refuses the whole file, at Line and Column, and stops the reading.
  void FailFile(TCsvProblem Problem, int64_t Line, int32_t Column);

 private:
  static void FieldEnded(void* Data, size_t Length, void* Self);
  static void RowEnded(int, void* Self) { static_cast<TCsvRowReader*>(Self)->OnRow(); }

  void ParseText(std::string_view Text);

  // A piece is a line, or the part of one that a block holds.
  void ParsePiece(std::string_view Piece);

  void OnField(std::string_view Field);
  void FailLongRow();

  void OnRow();

  // The row's names from the chosen columns; when those are empty, from the
  // full name, split, or else the organisation as the last name; a row with
  // none is a problem unless the file keeps blank records.
  void TakeNames();
  // Splits a full name into the row's names; false when it holds none.
  bool TakeFullName(std::string_view Field, int64_t Line, int32_t Column);
  // A line of a file read a line at a time, as UTF-8 when it is valid UTF-8
  // and else from Windows-1252, each kind counted in the result.
  std::string_view LineAsRead(std::string_view Line);

  void StoreRow();

  void EndRow();

  // Notes a problem of the row being read; the row's first counts it.
  void AddProblem(TCsvRowProblem Problem);

  // Checks one name (UTF-8) and keeps it, as the table's bytes, in Name;
  // a fault is noted as the row's problem.
  void TakeName(std::string_view Field, std::string& Name, int64_t Line, int32_t Column);

  const TCsvLayout& FLayout;
  const TCsvImportOptions& FOptions;
  TCsvImportResult& FResult;
  TTextDecoder FDecoder;
  TParser FParser;
  int64_t FRoomLeft;
  int64_t FMostRows;
  bool FLineByLine;  // each line is UTF-8 or Windows-1252, whichever it is
  TTextDecoder FCp1252{TTextEncoding::Windows1252};
  std::string FLineText;  // a line decoded from Windows-1252
  bool FStarted = false;  // the byte-order mark is behind
  bool FStopped = false;
  std::string FText;       // a decoded block
  std::string FCarry;      // a CR waiting for its LF; read a line at a time, a line's start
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
  std::string FExtraField;  // the first field past the first row's count
  std::string FFullField, FOrganisationField, FMiddleField;
  int64_t FFullLine = 1, FOrganisationLine = 1;
  std::string FLastField, FFirstNameField;
  int64_t FLastLine = 1, FFirstLine = 1;
  std::string FLast, FFirst;  // the names as stored
  int FRowProblems = 0;
  int FChanged = 0;
};

}  // namespace CsvImportParts
