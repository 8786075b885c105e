#include "exchange/CsvDetect.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "exchange/CodePage.h"

namespace {

// How a file of each kind begins. Plain letters only where a name could not
// begin so ("%PDF-", "GIF8"); two-letter marks such as "BM" could.
constexpr std::string_view kNotTextSignatures[] = {
    std::string_view("PK\x03\x04", 4),   // zip: .xlsx, .ods, .docx, .odt
    std::string_view("PK\x05\x06", 4),   // an empty zip
    "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1",  // OLE2: .xls, .doc
    "%PDF-",
    "\x89PNG\r\n\x1A\n",
    "\xFF\xD8\xFF",  // JPEG
    "GIF87a",
    "GIF89a",
    std::string_view("II*\0", 4),  // TIFF
    std::string_view("MM\0*", 4),
    "\x1F\x8B",  // gzip
    "7z\xBC\xAF\x27\x1C",
    "Rar!\x1A\x07",
    "\x7F"
    "ELF",
    "{\\rtf",  // a word processor's rich text
};

bool IsUtf16Text(std::string_view Head) {
  if (Head.starts_with("\xFF\xFE") || Head.starts_with("\xFE\xFF")) return true;
  return DetectTextEncoding(Head, true) == TTextEncoding::Utf16Le ||
         DetectTextEncoding(Head, true) == TTextEncoding::Utf16Be;
}

// Head without a character cut at its end.
std::string_view WithoutCutCharacter(std::string_view Head) {
  for (size_t Back = 1; Back <= 3 && Back <= Head.size(); ++Back) {
    const auto Byte = static_cast<unsigned char>(Head[Head.size() - Back]);
    if (Byte < 0x80) break;       // ASCII: nothing is cut
    if ((Byte & 0xC0) == 0xC0) {  // the lead byte of the last character
      const size_t Needs = Byte >= 0xF0 ? 4 : Byte >= 0xE0 ? 3 : 2;
      return Needs > Back ? Head.substr(0, Head.size() - Back) : Head;
    }
  }
  return Head;
}

// Lower case for ASCII and the Latin-1 capitals in UTF-8 (the É of PRÉNOM),
// without blanks, underscores and hyphens.
std::string HeaderKey(std::string_view Field) {
  std::string Key;
  for (size_t i = 0; i < Field.size(); ++i) {
    const auto Byte = static_cast<unsigned char>(Field[i]);
    if (Byte == ' ' || Byte == '_' || Byte == '-' || Byte == '\t') continue;
    if (Byte >= 'A' && Byte <= 'Z') {
      Key.push_back(static_cast<char>(Byte + ('a' - 'A')));
    } else if (Byte == 0xC3 && i + 1 < Field.size()) {
      auto Next = static_cast<unsigned char>(Field[++i]);
      if (Next >= 0x80 && Next <= 0x9E && Next != 0x97) Next += 0x20;  // À..Þ, not ×
      Key.push_back(static_cast<char>(Byte));
      Key.push_back(static_cast<char>(Next));
    } else {
      Key.push_back(static_cast<char>(Byte));
    }
  }
  return Key;
}

const std::map<std::string, TCsvColumnRole, std::less<>>& Roles() {
  using enum TCsvColumnRole;
  static const std::map<std::string, TCsvColumnRole, std::less<>> kRoles = {
      {"lastname", LastName},
      {"surname", LastName},
      {"familyname", LastName},
      {"nachname", LastName},
      {"nom", LastName},
      {"apellido", LastName},
      {"apellidos", LastName},
      {"apellido(s)", LastName},
      {"cognome", LastName},
      {"achternaam", LastName},
      {"family", LastName},
      {"last", LastName},
      {"familienname", LastName},
      {"nomdefamille", LastName},
      {"firstname", FirstName},
      {"givenname", FirstName},
      {"forename", FirstName},
      {"vorname", FirstName},
      {"pr\xC3\xA9nom", FirstName},
      {"prenom", FirstName},
      {"nombre", FirstName},
      {"nome", FirstName},
      {"voornaam", FirstName},
      {"first", FirstName},
      {"given", FirstName},
      {"givennames", FirstName},
      {"firstnames", FirstName},
      {"name", FullName},
      {"fullname", FullName},
      {"displayname", FullName},
      {"id", Id},
      {"middlename", MiddleName},
      {"middlenames", MiddleName},
      {"additionalname", MiddleName},
      {"additionalnames", MiddleName},
      {"secondname", MiddleName},
      {"nickname", Known},
      {"title", Known},
      {"suffix", Known},
      {"prefix", Known},
      {"company", Organisation},
      {"companyname", Organisation},
      {"organization", Organisation},
      {"organisation", Organisation},
      {"organizationname", Organisation},
      {"organization1name", Organisation},
      {"firma", Organisation},
      {"soci\xC3\xA9t\xC3\xA9", Organisation},
      {"empresa", Organisation},
      {"birthday", Known},
      {"notes", Known},
      {"address", Known},
      {"city", Known},
      {"country", Known},
  };
  return kRoles;
}

}  // namespace

bool LooksLikeNotText(std::string_view Head) {
  for (const std::string_view Signature : kNotTextSignatures)
    if (Head.starts_with(Signature)) return true;
  if (IsUtf16Text(Head)) return false;
  // Text of names holds hardly a NUL or another control byte; a binary file
  // holds them everywhere. A few, or a form feed, are let through, for the
  // import to place.
  size_t Controls = 0;
  for (const char Ch : Head) {
    const auto Byte = static_cast<unsigned char>(Ch);
    if (Byte < 0x20 && Byte != '\t' && Byte != '\n' && Byte != '\r' && Byte != '\f') ++Controls;
  }
  return Controls > 8 && Controls * 100 > Head.size();
}

TTextEncoding DetectTextEncoding(std::string_view Head, bool Whole) {
  if (Head.starts_with("\xEF\xBB\xBF")) return TTextEncoding::Utf8;
  if (Head.starts_with("\xFF\xFE")) return TTextEncoding::Utf16Le;
  if (Head.starts_with("\xFE\xFF")) return TTextEncoding::Utf16Be;
  // UTF-16 without a mark: names and separators are mostly ASCII, whose high
  // byte is NUL, so one half of the byte pairs is nearly all NUL and the other
  // has none. Few pairs tell nothing.
  const size_t Pairs = std::min<size_t>(Head.size(), 4096) / 2;
  if (Pairs >= 4) {
    size_t EvenNul = 0, OddNul = 0;
    for (size_t i = 0; i < Pairs; ++i) {
      EvenNul += Head[2 * i] == '\0';
      OddNul += Head[2 * i + 1] == '\0';
    }
    if (OddNul * 10 >= Pairs * 7 && EvenNul * 100 <= Pairs) return TTextEncoding::Utf16Le;
    if (EvenNul * 10 >= Pairs * 7 && OddNul * 100 <= Pairs) return TTextEncoding::Utf16Be;
  }
  return IsValidUtf8(Whole ? Head : WithoutCutCharacter(Head)) ? TTextEncoding::Utf8
                                                               : TTextEncoding::Windows1252;
}

char DetectCsvSeparator(std::string_view Text, bool Whole) {
  constexpr std::array<char, 3> kCandidates = {';', ',', '\t'};  // the order of ties
  constexpr size_t kMostRecords = 100;
  // Each record's count of each candidate, outside quotes.
  std::vector<std::array<int, 3>> Records;
  std::array<int, 3> Count{};
  bool Quoted = false, Any = false;
  for (size_t i = 0; i < Text.size() && Records.size() < kMostRecords; ++i) {
    const char Ch = Text[i];
    if (Ch == '"') {
      Quoted = !Quoted;
    } else if (!Quoted && (Ch == '\n' || Ch == '\r')) {
      if (Any) Records.push_back(Count);
      Count = {};
      Any = false;
      continue;
    } else if (!Quoted) {
      for (size_t c = 0; c < kCandidates.size(); ++c) Count[c] += Ch == kCandidates[c];
    }
    Any = true;
  }
  // The last record counts only when nothing of it can be missing.
  if (Any && Whole && !Quoted) Records.push_back(Count);

  char Best = ',';
  size_t BestScore = 0;
  for (size_t c = 0; c < kCandidates.size(); ++c) {
    // The most frequent count of this candidate over the records.
    std::map<int, size_t> Frequency;
    for (const auto& Record : Records) ++Frequency[Record[c]];
    size_t Score = 0;
    for (const auto& [Occurrences, Records_] : Frequency)
      if (Occurrences > 0) Score = std::max(Score, Records_);
    if (Score > BestScore) {
      BestScore = Score;
      Best = kCandidates[c];
    }
  }
  return Best;
}

TCsvColumnRole CsvColumnRole(std::string_view Field) {
  const std::string Key = HeaderKey(Field);
  const auto& Known = Roles();
  if (const auto Found = Known.find(Key); Found != Known.end()) return Found->second;
  // Contact exports number their e-mail and phone columns ("E-mail 1 - Value").
  if (Key.starts_with("email") || Key.starts_with("phone") || Key.starts_with("mobile"))
    return TCsvColumnRole::Known;
  return TCsvColumnRole::Other;
}
