// An import of a vCard file into the open table, all or nothing, through the
// same bulk append as a CSV import (TTableEngine::AppendRecords): every card
// is read and checked first, and only a file without a problem left is
// appended, under the table's lock, as new records numbered from Counter. A
// refused file, a failed write, a cancel or a power cut leaves the table as
// it was.
//
// The window reads (ReadVcardFile), asks the user, then appends
// (AppendVcardNames); a command line without questions calls
// ImportVcardFile, which does both. CountNamesInTable (CsvTableImport.h)
// takes the names read, for the question whether the file was imported
// before.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/TStepProgress.h"
#include "engine/TableEngine.h"
#include "exchange/VcardImport.h"

struct TVcardTableImport {
  TVcardImportResult Read;                // the file's problems, if any, and the names read
  bool NotNames = false;                  // the table's records have no ID, LastName and FirstName
  TTableError Error = TTableError::None;  // why the append failed
  bool Cancelled = false;
  bool Switched = false;   // the append went to a table renamed over the path
  int32_t FirstSlot = -1;  // the first imported record's slot
  bool Ok() const { return Read.Ok() && !NotNames && Error == TTableError::None && !Cancelled; }
  int64_t Count() const { return Ok() ? Read.Names.Count() : 0; }
};

// Imports Bytes, a whole vCard file, into Engine's open table. Progress,
// when given, sees the read and then the append as one run of steps.
TVcardTableImport ImportVcardNames(TTableEngine& Engine, std::string_view Bytes,
                                   const TCsvImportOptions& Options = {},
                                   TStepProgress* Progress = nullptr);

// Reads the file at Path (ReadVcardFile) and, when no problem is left,
// appends its names. Progress as for ImportVcardNames.
TVcardTableImport ImportVcardFile(TTableEngine& Engine, const std::string& Path,
                                  const TCsvImportOptions& Options,
                                  TStepProgress* Progress = nullptr);

// Appends the names Import.Read holds (read and found without a problem)
// into Engine's open table, filling in the rest of Import.
void AppendVcardNames(TTableEngine& Engine, TVcardTableImport& Import,
                      TStepProgress* Progress = nullptr);
