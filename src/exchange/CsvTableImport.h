// An import of a CSV file of names into the open table, all or nothing: every
// row is read and checked first, and only a file without a problem left is
// appended, under the table's lock, as new records numbered from its Counter
// (see TTableEngine::AppendRecords). A refused file, a failed write, a cancel
// or a power cut leaves the table as it was.
//
// The window reads (ReadCsvFile), asks the user, then appends
// (AppendCsvNames); a command line without questions calls ImportCsvFile,
// which does both with the options it was given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/TStepProgress.h"
#include "engine/TableEngine.h"
#include "exchange/CsvImport.h"

struct TCsvTableImport {
  TCsvImportResult Read;                  // the file's problems, if any, and the names read
  bool NotNames = false;                  // the table's records have no ID, LastName and FirstName
  TTableError Error = TTableError::None;  // why the append failed
  bool Cancelled = false;
  bool Switched = false;   // the append went to a table renamed over the path
  int32_t FirstSlot = -1;  // the first imported record's slot
  bool Ok() const { return Read.Ok() && !NotNames && Error == TTableError::None && !Cancelled; }
  int64_t Count() const { return Ok() ? Read.Names.Count() : 0; }
};

// Imports Bytes, a whole CSV file, into Engine's open table, every choice
// detected. Progress, when given, sees the read and then the append as one
// run of steps.
TCsvTableImport ImportCsvNames(TTableEngine& Engine, std::string_view Bytes,
                               TStepProgress* Progress = nullptr);

// Reads the file at Path with Options (ReadCsvFile) and, when no problem is
// left, appends its names. Progress as for ImportCsvNames.
TCsvTableImport ImportCsvFile(TTableEngine& Engine, const std::string& Path,
                              const TCsvImportOptions& Options, TStepProgress* Progress = nullptr);

// Appends the names Import.Read holds (read and found without a problem)
// into Engine's open table, filling in the rest of Import.
void AppendCsvNames(TTableEngine& Engine, TCsvTableImport& Import,
                    TStepProgress* Progress = nullptr);

// The append both imports end with (CSV and vCard): Names as new records in
// one bulk append, all or nothing. False, with nothing written, when the
// table's records have no ID, LastName and FirstName; else Error, FirstSlot,
// Cancelled and Switched say how it went (TTableEngine::AppendRecords).
bool AppendNameRecords(TTableEngine& Engine, const TCsvNames& Names, TStepProgress* Progress,
                       TTableError& Error, int32_t& FirstSlot, bool& Cancelled, bool& Switched);

// How many of Names already stand in Table, a name table, with the same last
// and first name: a file imported before shows nearly all its rows here. The
// table is read once front to back; Progress counts its records, and a
// cancel gives -1.
int64_t CountNamesInTable(TTableFile& Table, const TNameLayout& Layout, const TCsvNames& Names,
                          TStepProgress* Progress = nullptr);
// The same, marking in Found (one flag a row of Names) the rows found.
int64_t FindNamesInTable(TTableFile& Table, const TNameLayout& Layout, const TCsvNames& Names,
                         std::vector<bool>& Found, TStepProgress* Progress = nullptr);
// Names without the rows Left marks, in their order.
TCsvNames NamesWithout(const TCsvNames& Names, const std::vector<bool>& Left);
