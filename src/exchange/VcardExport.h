// Writes the name table's records to a vCard file that phones, web mail and
// address books import: one vCard 3.0 card a record,
//   BEGIN:VCARD / VERSION:3.0 / N:Last;First;;; / FN:First Last / END:VCARD
// (FN the one name alone when the other is empty), UTF-8 without a
// byte-order mark, CRLF line ends, each line folded at 75 octets without
// cutting a UTF-8 character or an escape, and \ ; , and line breaks escaped.
// A record with neither name is written with empty N and FN: it stays in the
// file, though an import lists it as a card without a name.
//
// The file appears under its name whole or not at all (TOutputFile), as the
// CSV export's does, and the statuses are the CSV export's.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/NameTableLayout.h"
#include "engine/TStepProgress.h"
#include "exchange/CsvExport.h"
#include "os/TOutputFile.h"
#include "os/TTableFile.h"

// Writes the records of Table, a name table, to Path: the slots in Order, or
// every whole slot in file order when Order is empty. With an order the
// table is still read once front to back and its names kept in memory.
// Progress counts records read and cards written. A target that is the
// table's own file (TablePath, by any path) is refused before anything is
// created.
TCsvExportResult ExportVcard(TTableFile& Table, std::optional<std::span<const int32_t>> Order,
                             TOutputFiles& Files, const std::string& Path,
                             TStepProgress* Progress = nullptr, const TNameLayout& Layout = {},
                             const std::string& TablePath = {});

// Appends the card of one record, its names Windows-1252 bytes, to Out.
void AppendVcard(std::string_view LastName, std::string_view FirstName, std::string& Out);
