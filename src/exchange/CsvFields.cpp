// Reading text into fields and rows through libcsv, a line at a time, and the
// small text helpers the rows' reading shares.
#include <algorithm>
#include <cstring>
#include <new>

#include "exchange/CsvImportParts.h"

namespace CsvImportParts {

namespace {

// No blanks are trimmed: a name's leading and trailing blanks are its own.
int NoSpace(unsigned char) {
  return 0;
}

}  // namespace

// Drops whatever field or row was half read, so that parsing can start afresh with the same
// separator and options.
void TParser::Reset() {
  csv_free(&FParser);
  Init();
}

// Running out of memory, or a field too big to hold, is thrown; after any other error this
// returns, leaving the caller to treat it as a fault in the text.
void TParser::ThrowUnlessParseFault() {
  const int Error = csv_error(&FParser);
  if (Error == CSV_ENOMEM || Error == CSV_ETOOBIG) throw std::bad_alloc();
}

void TParser::Init() {
  if (csv_init(&FParser, CSV_STRICT | CSV_STRICT_FINI) != 0) throw std::bad_alloc();
  csv_set_space_func(&FParser, NoSpace);
  csv_set_delim(&FParser, static_cast<unsigned char>(FSeparator));
}

// Gives the position just past the line's end, taking LF, CR and CRLF alike: for "a\r\nb" from 0,
// Cr is 1 and Lf is 2, so 3.
size_t TLines::End(size_t Pos) {
  const size_t Lf = Next(FLf, '\n', Pos);
  const size_t Cr = Next(FCr, '\r', Pos);
  const size_t None = FText.size();
  // Without the check against None, a CR as the last byte would pass for a CRLF and give a
  // position past the text.
  if (Cr < Lf) return Cr + 1 == Lf && Lf != None ? Lf + 1 : Cr + 1;
  return Lf == None ? None : Lf + 1;
}

// Found is kept between calls and searched for again only once Pos has passed it, so Pos must
// never go back.
size_t TLines::Next(size_t& Found, char Byte, size_t Pos) {
  if (Found < Pos || Found == kUnknown) {
    const void* At = std::memchr(FText.data() + Pos, Byte, FText.size() - Pos);
    Found = At ? static_cast<size_t>(static_cast<const char*>(At) - FText.data()) : FText.size();
  }
  return Found;
}

bool IsBlank(std::string_view Text) {
  return std::all_of(Text.begin(), Text.end(), [](char Ch) { return Ch == ' ' || Ch == '\t'; });
}

std::string ShownValue(std::string_view Text) {
  if (Text.size() <= kMostValueBytes) return std::string(Text);
  // Steps back over continuation bytes so that the cut never splits a UTF-8 character.
  size_t End = kMostValueBytes;
  while (End > 0 && (static_cast<unsigned char>(Text[End]) & 0xC0) == 0x80) --End;
  return std::string(Text.substr(0, End)) + "...";
}

std::string_view WithoutFormulaGuard(std::string_view Field) {
  const size_t First = Field.find_first_not_of('\'');
  // Takes off one apostrophe only: "'-5" gives "-5" and "''=x" gives "'=x", while "'abc" stays
  // whole.
  if (First != 0 && First != std::string_view::npos &&
      std::string_view("=+-@\t\r").find(Field[First]) != std::string_view::npos)
    Field.remove_prefix(1);
  return Field;
}

std::vector<std::string> FirstRowOf(std::string_view Text, char Separator) {
  struct TFirst {
    std::vector<std::string> Fields;
    bool Done = false;
  } First;
  TParser Parser(Separator);
  const auto OnField = [](void* Data, size_t Length, void* Self) {
    auto& First = *static_cast<TFirst*>(Self);
    if (!First.Done) First.Fields.emplace_back(static_cast<const char*>(Data), Length);
  };
  const auto OnRow = [](int, void* Self) {
    auto& First = *static_cast<TFirst*>(Self);
    if (First.Done) return;
    // A blank line before the first row is skipped.
    if (First.Fields.size() == 1 && IsBlank(First.Fields[0]))
      First.Fields.clear();
    else
      First.Done = true;
  };
  TLines Lines(Text);
  for (size_t Pos = 0; Pos < Text.size() && !First.Done;) {
    const size_t End = Lines.End(Pos);
    if (csv_parse(Parser.Get(), Text.data() + Pos, End - Pos, OnField, OnRow, &First) !=
        End - Pos) {
      Parser.ThrowUnlessParseFault();
      break;
    }
    Pos = End;
  }
  // A row without a line end is completed only here.
  if (!First.Done) csv_fini(Parser.Get(), OnField, OnRow, &First);
  return First.Fields;
}

}  // namespace CsvImportParts
