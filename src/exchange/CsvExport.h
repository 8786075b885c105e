// Writes the name table's records to a CSV file that spreadsheets, mail
// merges and address books open without a question: UTF-8 with a byte-order
// mark (without it, the common spreadsheet programs take the text for the
// local code page and garble accents), CRLF line ends, a header row
// `ID,LastName,FirstName`, and RFC 4180 quoting. The separator is a comma, or
// a semicolon for spreadsheets in locales whose decimal separator is the
// comma. A field is quoted only when it must be (a comma, a semicolon, a
// quote, a tab, a line end) or when it begins or ends with a blank, which
// some readers would otherwise trim. A name beginning with = + - @ (a tab or
// CR) is written after an apostrophe, so that a spreadsheet shows it as text
// instead of running it as a formula; the import removes it again.
//
// The file appears under its name whole or not at all (see TOutputFile): a
// failure or a cancel leaves the target as it was and no temporary file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "engine/NameTableLayout.h"
#include "engine/TStepProgress.h"
#include "os/TOutputFile.h"
#include "os/TTableFile.h"

enum class TCsvExportStatus {
  Done,
  Cancelled,
  CreateFailed,   // no temporary file could be made beside the target
  TargetIsTable,  // the target is the table itself (the same file, by any path)
  NotAFile,       // the target is a folder, a FIFO, a device: nothing a CSV file replaces
  DanglingLink,   // the target is a symbolic link to nothing
  ReadFailed,     // the table could not be read, or holds fewer records than asked for
  WriteFailed,    // writing, flushing or renaming the new file failed (a full disk)
};

struct TCsvExportResult {
  TCsvExportStatus Status = TCsvExportStatus::Done;
  int64_t Records = 0;  // records written; all of them when Done
};

// What every export of the table starts with, CSV or vCard: Path refused
// when it is the table itself (any link or name of it), the records counted
// as the last finished change left them (never the part of another copy's
// unfinished import), and the output file made. Out is null when it could
// not start, with Status saying why.
struct TExportStart {
  TCsvExportStatus Status = TCsvExportStatus::Done;
  int64_t Count = 0;
  std::unique_ptr<TOutputFile> Out;
};
TExportStart StartExport(TTableFile& Table, TOutputFiles& Files, const std::string& Path,
                         const TNameLayout& Layout, const std::string& TablePath);

// Writes the records of Table, a name table, to Path: the slots in Order, or
// every whole slot in file order when Order is empty; the slots of a bulk
// append another copy has not finished (an import under way, or one a crash
// cut short) are not the table's yet, and are left out. With an order the table
// is still read once front to back, its IDs and names kept in memory (about
// the size of the names), and the rows written after. Progress, when given,
// counts records read and rows written; it is asked once before the first and
// then every few thousand. Layout says where a record's fields lie;
// Separator is ',' or ';'. A target that is the table's own file (TablePath,
// by any path) is refused before anything is created.
TCsvExportResult ExportCsv(TTableFile& Table, std::optional<std::span<const int32_t>> Order,
                           TOutputFiles& Files, const std::string& Path,
                           TStepProgress* Progress = nullptr, const TNameLayout& Layout = {},
                           char Separator = ',', const std::string& TablePath = {});

// Appends one CSV field holding Bytes, Windows-1252 text, as UTF-8, quoted
// where needed and after an apostrophe where a spreadsheet would see a
// formula. What ExportCsv writes for each name.
void AppendCsvName(std::string_view Bytes, std::string& Out);
