// One field of a CSV file into a name the table can store: Windows-1252
// bytes of at most 80 characters, each fault named with its character.
#include "exchange/CodePage.h"
#include "exchange/CsvImportParts.h"
#include "exchange/NearestLetter.h"
#include "os/Cp1252Table.h"

namespace CsvImportParts {

TNameFault DecodeName(std::string_view Field, bool ReplaceCharacters, bool FromUtf16,
                      std::string& Name, bool& Changed) {
  Name.clear();
  Changed = false;
  const auto Fail = [](TCsvProblem Problem, char32_t Character) {
    return TNameFault{Problem, Character};
  };
  for (size_t Pos = 0; Pos < Field.size();) {
    const auto Byte = static_cast<unsigned char>(Field[Pos]);
    if (Byte >= 0x20 && Byte < 0x7F) {
      Name.push_back(static_cast<char>(Byte));
      ++Pos;
      continue;
    }
    if (Byte == '\t' || Byte == '\n' || Byte == '\r') {
      if (!ReplaceCharacters) return Fail(TCsvProblem::LineBreakOrTab, Byte);
      // A CRLF inside a name is one line break, and one blank.
      Name.push_back(' ');
      Changed = true;
      Pos += Byte == '\r' && Pos + 1 < Field.size() && Field[Pos + 1] == '\n' ? 2 : 1;
      continue;
    }
    if (Byte < 0x80) return Fail(TCsvProblem::ControlCharacter, Byte);
    const TUtf8Char Ch = DecodeUtf8Char(Field, Pos);
    // A UTF-16 file's lone surrogate, kept by the decoder as its code unit.
    if (const char16_t Unit = Ch.Length == 0 && FromUtf16 ? SurrogateAt(Field, Pos) : 0)
      return Fail(TCsvProblem::UnstorableCharacter, Unit);
    if (Ch.Length == 0) return Fail(TCsvProblem::InvalidUtf8, Byte);
    const int Stored = Cp1252Byte(Ch.Code);
    if (Stored >= 0 && IsCp1252Control(static_cast<unsigned char>(Stored)))
      return Fail(TCsvProblem::ControlCharacter, Ch.Code);
    if (Stored >= 0) {
      Name.push_back(static_cast<char>(Stored));
    } else if (const char* Nearest = ReplaceCharacters ? NearestLetters(Ch.Code) : nullptr) {
      Name.append(Nearest);
      Changed = true;
    } else {
      return Fail(TCsvProblem::UnstorableCharacter, Ch.Code);
    }
    Pos += static_cast<size_t>(Ch.Length);
  }
  if (Name.size() > static_cast<size_t>(NameTable::kNameSize))
    return Fail(TCsvProblem::NameTooLong, 0);
  return {};
}

}  // namespace CsvImportParts
