// An import of a CSV file of names into the open table, all or nothing: every
// row is read and checked first, and only a file that passes is appended,
// under the table's lock, as new records numbered from its Counter (see
// TTableEngine::AppendRecords). A refused file, a failed write, a cancel or a
// power cut leaves the table as it was.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/CsvImport.h"
#include "engine/TStepProgress.h"
#include "engine/TableEngine.h"

struct TCsvTableImport {
  TCsvImportResult Read;                  // the file's fault, if any, and the names read
  bool NotNames = false;                  // the table's records have no ID, LastName and FirstName
  TTableError Error = TTableError::None;  // why the append failed
  bool Cancelled = false;
  bool Switched = false;   // the append went to a table renamed over the path
  int32_t FirstSlot = -1;  // the first imported record's slot
  bool Ok() const { return Read.Ok() && !NotNames && Error == TTableError::None && !Cancelled; }
  int64_t Count() const { return Ok() ? Read.Names.Count() : 0; }
};

// Imports Bytes, a whole CSV file, into Engine's open table. Progress, when
// given, sees the read and then the append as one run of steps.
TCsvTableImport ImportCsvNames(TTableEngine& Engine, std::string_view Bytes,
                               TStepProgress* Progress = nullptr);
