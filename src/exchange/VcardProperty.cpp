/*
 * Takes one unfolded vCard line apart and undoes the way its value was written. ParseVcardProperty
 * gives the name, what the parameters say about the encoding, and the raw value; the other
 * functions then work on that value. Quoted-printable has to be decoded before the character set
 * is applied, as the set describes the decoded bytes. The functions share no state, and names are
 * compared without regard to ASCII case.
 */
#include "exchange/VcardProperty.h"

namespace {

// Changes ASCII letters only, whatever the locale, so the bytes of a UTF-8 character stay as they
// are.
char Upper(char Ch) {
  return Ch >= 'a' && Ch <= 'z' ? static_cast<char>(Ch - ('a' - 'A')) : Ch;
}

std::string_view Trimmed(std::string_view Text) {
  while (!Text.empty() && (Text.front() == ' ' || Text.front() == '\t')) Text.remove_prefix(1);
  while (!Text.empty() && (Text.back() == ' ' || Text.back() == '\t')) Text.remove_suffix(1);
  return Text;
}

std::string_view Unquoted(std::string_view Text) {
  Text = Trimmed(Text);
  if (Text.size() >= 2 && Text.front() == '"' && Text.back() == '"')
    Text = Text.substr(1, Text.size() - 2);
  return Text;
}

// Notes one parameter, NAME=VALUE or a 2.1 value alone, in Property.
void TakeParameter(std::string_view Parameter, TVcardProperty& Property) {
  const size_t Equals = Parameter.find('=');
  const std::string_view Key = Trimmed(Parameter.substr(0, Equals));
  const std::string_view Value =
      Equals == std::string_view::npos ? Key : Unquoted(Parameter.substr(Equals + 1));
  // Without an "=" the whole parameter serves as key and value, as 2.1 may write QUOTED-PRINTABLE
  // where others write ENCODING=QUOTED-PRINTABLE.
  const bool Bare = Equals == std::string_view::npos;
  if (SameVcardName(Key, "CHARSET") && !Bare) {
    Property.Charset = Value;
  } else if (SameVcardName(Key, "ENCODING") || Bare) {
    if (SameVcardName(Value, "QUOTED-PRINTABLE")) {
      Property.QuotedPrintable = true;
    } else if (SameVcardName(Value, "BASE64") || SameVcardName(Value, "B")) {
      Property.OtherEncoding = Value;
    } else if (!Bare && !SameVcardName(Value, "8BIT") && !SameVcardName(Value, "7BIT")) {
      // An encoding not known here counts only when ENCODING= names it: a bare word such as HOME
      // is a type in 2.1 and must not mark the value as encoded.
      Property.OtherEncoding = Value;
    }
  }
}

int HexDigit(char Ch) {
  if (Ch >= '0' && Ch <= '9') return Ch - '0';
  Ch = Upper(Ch);
  if (Ch >= 'A' && Ch <= 'F') return Ch - 'A' + 10;
  return -1;
}

}  // namespace

bool SameVcardName(std::string_view Name, std::string_view Wanted) {
  if (Name.size() != Wanted.size()) return false;
  for (size_t i = 0; i < Name.size(); ++i)
    if (Upper(Name[i]) != Upper(Wanted[i])) return false;
  return true;
}

TVcardProperty ParseVcardProperty(std::string_view Line) {
  TVcardProperty Property;
  // The name ends at the first ; or :, the parameters at the first colon
  // outside quotes.
  const size_t NameEnd = Line.find_first_of(";:");
  if (NameEnd == std::string_view::npos) return Property;
  std::string_view Name = Trimmed(Line.substr(0, NameEnd));
  // The last dot ends the group, so a.b.N gives N.
  const size_t Dot = Name.rfind('.');
  if (Dot != std::string_view::npos) Name.remove_prefix(Dot + 1);
  Property.Name = Name;
  size_t Pos = NameEnd;
  bool Quoted = false;
  size_t ParameterStart = Pos + 1;
  // In N;CHARSET=UTF-8:Doe;Jo the ; at 1 only sets ParameterStart to 2; the : at 15 hands over
  // CHARSET=UTF-8 and ends the loop, so the ; inside the value is not taken for a separator.
  for (; Pos < Line.size(); ++Pos) {
    const char Ch = Line[Pos];
    if (Ch == '"') {
      Quoted = !Quoted;
    } else if (!Quoted && (Ch == ';' || Ch == ':')) {
      if (Pos > NameEnd) TakeParameter(Line.substr(ParameterStart, Pos - ParameterStart), Property);
      ParameterStart = Pos + 1;
      if (Ch == ':') break;
    }
  }
  // No colon outside quotes, as when a quote is never closed: there is no value to give, and Valid
  // is not set.
  if (Pos >= Line.size()) return Property;
  Property.Valid = !Name.empty();
  Property.Value = Line.substr(Pos + 1);
  return Property;
}

bool VcardCharset(std::string_view Name, TTextEncoding& Encoding) {
  for (const std::string_view Utf8 : {"UTF-8", "UTF8"})
    if (SameVcardName(Name, Utf8)) {
      Encoding = TTextEncoding::Utf8;
      return true;
    }
  // Latin-1 and ASCII text can be read as Windows-1252, which has the same printable characters at
  // the same bytes and adds others between 0x80 and 0x9F.
  for (const std::string_view Cp1252 : {"WINDOWS-1252", "CP1252", "ISO-8859-1", "ISO8859-1",
                                        "ISO_8859-1", "LATIN1", "US-ASCII", "ASCII"})
    if (SameVcardName(Name, Cp1252)) {
      Encoding = TTextEncoding::Windows1252;
      return true;
    }
  return false;
}

std::string DecodeQuotedPrintable(std::string_view Value) {
  std::string Bytes;
  Bytes.reserve(Value.size());
  for (size_t Pos = 0; Pos < Value.size(); ++Pos) {
    // An "=" without two hex digits after it stays as written: "=4" and "=ZZ" pass unchanged,
    // while "=C3=A9" gives the two bytes C3 A9.
    const int High = Value[Pos] == '=' && Pos + 2 < Value.size() ? HexDigit(Value[Pos + 1]) : -1;
    const int Low = High >= 0 ? HexDigit(Value[Pos + 2]) : -1;
    if (Low >= 0) {
      Bytes.push_back(static_cast<char>(High << 4 | Low));
      Pos += 2;
    } else {
      Bytes.push_back(Value[Pos]);
    }
  }
  return Bytes;
}

// With Structured and Lists set, Doe;Anna,Maria gives the parts Doe and Anna + Maria in 3.0; in
// 2.1, where a comma separates nothing, the second part is the one item "Anna,Maria".
TVcardParts SplitVcardValue(std::string_view Value, TVcardVersion Version, bool Structured,
                            bool Lists) {
  const bool Modern = Version != TVcardVersion::V21;
  Lists = Lists && Modern;
  // There is at least one part, and each part has at least one item, so an empty value gives one
  // empty text and the first item can be read without a check.
  TVcardParts Parts(1, std::vector<std::string>(1));
  for (size_t Pos = 0; Pos < Value.size(); ++Pos) {
    const char Ch = Value[Pos];
    // Fetched anew for each character, since adding a part or an item may move the strings.
    std::string& Item = Parts.back().back();
    if (Ch == '\\' && Pos + 1 < Value.size()) {
      const char Next = Value[Pos + 1];
      if (Next == ';' || Next == '\\' || (Modern && Next == ',')) {
        Item.push_back(Next);
        ++Pos;
      } else if (Modern && (Next == 'n' || Next == 'N')) {
        Item.push_back('\n');
        ++Pos;
      } else {
        // Keeps the backslash alone and leaves the next character to the next turn of the loop, so
        // C:\new stays as written in 2.1.
        Item.push_back(Ch);
      }
    } else if (Ch == ';' && Structured) {
      Parts.emplace_back(1);
    } else if (Ch == ',' && Lists) {
      Parts.back().emplace_back();
    } else {
      Item.push_back(Ch);
    }
  }
  return Parts;
}
