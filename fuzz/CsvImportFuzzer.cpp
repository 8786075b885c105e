// Reads any bytes as a CSV file of names, through the engine alone (no Qt).
// Nothing may crash; a refused file names a line and column inside it; an
// accepted file gives only names the table can store, and those names, written
// out as the export writes them and read again, come back unchanged.
//
// Input: the whole input is the file. Inputs whose length is a multiple of 7
// are read for a table that has room for only five more records, so that the
// row limit is reached too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/CodePage.h"
#include "engine/CsvExport.h"
#include "engine/CsvImport.h"
#include "engine/NameTableLayout.h"

namespace {

void Check(bool Condition, const char* What) {
  if (Condition) return;
  std::fprintf(stderr, "CsvImportFuzzer: %s\n", What);
  std::abort();
}

void CheckName(std::string_view Name) {
  Check(Name.size() <= static_cast<size_t>(NameTable::kNameSize), "a name is too long");
  for (const char Byte : Name)
    Check(!IsCp1252Control(static_cast<unsigned char>(Byte)), "a name holds a control");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);
  const int64_t InTable = Size % 7 == 0 ? NameTable::kMaxRecords - 5 : 0;
  const TCsvImportResult Result = ReadCsvNames(Bytes, InTable);
  if (!Result.Ok()) {
    int64_t Lines = 1;
    for (const char Byte : Bytes) Lines += Byte == '\n' || Byte == '\r';
    Check(Result.Line >= 1 && Result.Line <= Lines, "a fault outside the file's lines");
    Check(Result.Column >= 1, "a fault without a column");
    return 0;
  }
  Check(Result.Names.Count() <= NameTable::kMaxRecords - InTable, "more rows than room");

  std::string Again = "\xEF\xBB\xBFID,LastName,FirstName\r\n";
  for (int64_t i = 0; i < Result.Names.Count(); ++i) {
    CheckName(Result.Names.LastName(i));
    CheckName(Result.Names.FirstName(i));
    Again += "0,";
    AppendCsvName(Result.Names.LastName(i), Again);
    Again += ',';
    AppendCsvName(Result.Names.FirstName(i), Again);
    Again += "\r\n";
  }
  const TCsvImportResult Reread = ReadCsvNames(Again, InTable);
  Check(Reread.Ok(), "the names written out are refused");
  Check(Reread.Names.Count() == Result.Names.Count(), "the names written out change in number");
  for (int64_t i = 0; i < Result.Names.Count(); ++i) {
    Check(Reread.Names.LastName(i) == Result.Names.LastName(i), "a last name changes");
    Check(Reread.Names.FirstName(i) == Result.Names.FirstName(i), "a first name changes");
  }
  return 0;
}
