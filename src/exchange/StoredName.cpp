/*
 * Walks a name once, taking ASCII byte by byte and the rest character by character, and appends
 * table bytes to Out until the end or the first fault. Each branch moves Pos on by what it
 * consumed. The length is judged last, so a bad character is reported before an overlong name.
 */
#include "exchange/StoredName.h"

#include "engine/NameTableLayout.h"
#include "exchange/CodePage.h"
#include "exchange/NearestLetter.h"
#include "os/Cp1252Table.h"

TStoredName StoreName(std::string_view Text, bool Nearest, std::string& Out) {
  Out.clear();
  TStoredName Stored;
  const auto Fail = [&](TNameFault Fault, char32_t Character) {
    Stored.Fault = Fault;
    Stored.Character = Character;
    return Stored;
  };
  for (size_t Pos = 0; Pos < Text.size();) {
    const auto Byte = static_cast<unsigned char>(Text[Pos]);
    if (Byte >= 0x20 && Byte < 0x7F) {
      Out.push_back(static_cast<char>(Byte));
      ++Pos;
      continue;
    }
    if (Byte == '\t' || Byte == '\n' || Byte == '\r') {
      if (!Nearest) return Fail(TNameFault::LineBreakOrTab, Byte);
      Out.push_back(' ');
      Stored.Changed = true;
      Pos += Byte == '\r' && Pos + 1 < Text.size() && Text[Pos + 1] == '\n' ? 2 : 1;
      continue;
    }
    if (Byte < 0x80) return Fail(TNameFault::ControlCharacter, Byte);
    const TUtf8Char Ch = DecodeUtf8Char(Text, Pos);
    if (Ch.Length == 0) return Fail(TNameFault::InvalidUtf8, Byte);
    const int Code = Cp1252Byte(Ch.Code);
    if (Code >= 0 && IsCp1252Control(static_cast<unsigned char>(Code)))
      return Fail(TNameFault::ControlCharacter, Ch.Code);
    if (Code >= 0) {
      Out.push_back(static_cast<char>(Code));
    } else if (const char* Letters = Nearest ? NearestLetters(Ch.Code) : nullptr) {
      // Letters may be empty, as for a combining mark: nothing is appended, yet the name counts as
      // changed.
      Out.append(Letters);
      Stored.Changed = true;
    } else {
      return Fail(TNameFault::UnstorableCharacter, Ch.Code);
    }
    Pos += static_cast<size_t>(Ch.Length);
  }
  // Counts the bytes stored, not those read: "é" takes two in UTF-8 but one here.
  if (Out.size() > static_cast<size_t>(NameTable::kNameSize))
    return Fail(TNameFault::NameTooLong, 0);
  return Stored;
}
