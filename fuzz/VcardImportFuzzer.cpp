// Reads any bytes as a vCard file of names, through the exchange formats
// alone (no Qt). Nothing may crash; every problem lies on a line of the file
// and has a property; an accepted file gives only names the table can store;
// the same bytes fed a few at a time read as the whole; and the names
// accepted, written out as the export writes them and read again, come back
// unchanged.
//
// Input: the whole input is the file. The first byte also picks the options:
// bit 0 skip cards with problems, bit 1 store nearest letters, bits 2-3 the
// encoding (detected, UTF-8, Windows-1252, UTF-16LE), bits 4-7 the block size
// of the second read. Inputs whose length is a multiple of 7 are read for a
// table with room for two more records, so that the row limit is reached too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/NameTableLayout.h"
#include "exchange/CodePage.h"
#include "exchange/VcardCards.h"
#include "exchange/VcardExport.h"
#include "exchange/VcardImport.h"

namespace {

void Check(bool Condition, const char* What) {
  if (Condition) return;
  std::fprintf(stderr, "VcardImportFuzzer: %s\n", What);
  std::abort();
}

void CheckName(std::string_view Name) {
  Check(Name.size() <= static_cast<size_t>(NameTable::kNameSize), "a name is too long");
  for (const char Byte : Name)
    Check(!IsCp1252Control(static_cast<unsigned char>(Byte)), "a name holds a control");
}

bool SameNames(const TCsvNames& A, const TCsvNames& B) {
  if (A.Count() != B.Count()) return false;
  for (int64_t i = 0; i < A.Count(); ++i)
    if (A.LastName(i) != B.LastName(i) || A.FirstName(i) != B.FirstName(i)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);
  const int64_t InTable = Size % 7 == 0 ? NameTable::kMaxRecords - 2 : 0;
  const uint8_t Pick = Size > 0 ? Data[0] : 0;
  TCsvImportOptions Options;
  Options.SkipBadRows = Pick & 1;
  Options.ReplaceCharacters = Pick & 2;
  constexpr TTextEncoding kEncodings[] = {TTextEncoding::Detect, TTextEncoding::Utf8,
                                          TTextEncoding::Windows1252, TTextEncoding::Utf16Le};
  Options.Encoding = kEncodings[(Pick >> 2) & 3];

  const TVcardImportResult Result = ReadVcardNames(Bytes, InTable, nullptr, Options);
  const auto Listed = static_cast<int64_t>(Result.Problems.size());
  Check(Listed <= 2 * Result.ProblemRows && (Listed == 0) == (Result.ProblemRows == 0),
        "the problems listed do not match the cards with problems");
  int64_t Lines = 1;
  for (const char Byte : Bytes) Lines += Byte == '\n' || Byte == '\r';
  for (const TVcardRowProblem& Problem : Result.Problems) {
    Check(Problem.Line >= 1 && Problem.Line <= Lines, "a problem outside the file's lines");
    Check(!Problem.Property.empty(), "a problem without a property");
    Check(IsValidUtf8(Problem.Value), "a problem's value is not UTF-8");
    VcardRowProblemText(Problem);
  }
  for (int64_t i = 0; i < Result.Names.Count(); ++i) {
    CheckName(Result.Names.LastName(i));
    CheckName(Result.Names.FirstName(i));
  }
  const TVcardImportResult Preview =
      PreviewVcardNames(Bytes.substr(0, Size / 2), false, Options, InTable, 20);
  for (int64_t i = 0; i < Preview.Names.Count(); ++i) {
    CheckName(Preview.Names.LastName(i));
    CheckName(Preview.Names.FirstName(i));
  }
  if (Result.Problem == TVcardProblem::NotVcard) return 0;

  // The same bytes in small blocks: whatever a block's end cuts is finished
  // by the next.
  TVcardImportResult InBlocks;
  {
    TVcardCards Cards(Options, Result.Encoding, NameTable::kMaxRecords - InTable, -1, InBlocks);
    const size_t Block = 1 + (Pick >> 4);
    for (size_t Pos = 0; Pos < Size && !Cards.Stopped(); Pos += Block)
      Cards.Feed(Bytes.substr(Pos, Block));
    Cards.Finish(false);
  }
  Check(InBlocks.Problem == Result.Problem && InBlocks.Rows == Result.Rows &&
            SameNames(InBlocks.Names, Result.Names),
        "a read in blocks differs from the whole");

  if (!Result.Ok()) return 0;
  Check(Result.Names.Count() + Result.SkippedRows == Result.Rows, "cards lost on the way");
  std::string Again;
  for (int64_t i = 0; i < Result.Names.Count(); ++i)
    AppendVcard(Result.Names.LastName(i), Result.Names.FirstName(i), Again);
  if (Again.empty()) return 0;
  const TVcardImportResult Reread = ReadVcardNames(Again, 0);
  Check(Reread.Ok(), "the names written out are refused");
  Check(SameNames(Reread.Names, Result.Names), "the names written out change");
  return 0;
}
