// What the first bytes of a CSV file tell: text or not, encoding, separator,
// the meaning of header names; and the nearest letters that the import
// builds on.
#include <gtest/gtest.h>

#include <string>

#include "exchange/CsvDetect.h"
#include "exchange/CsvImport.h"
#include "exchange/NearestLetter.h"
#include "exchange/TextDecoder.h"

namespace {

// Text (ASCII here) as UTF-16 in the given byte order, with or without a mark.
std::string Utf16(const std::string& Text, bool Little, bool Mark) {
  // A caller that leaves Mark false gets bytes whose NULs alone can tell UTF-16 and its byte
  // order.
  std::string Out = Mark ? (Little ? "\xFF\xFE" : "\xFE\xFF") : "";
  for (const char Ch : Text) {
    // The high byte of an ASCII character is zero, so 'S' becomes 53 00 in little-endian order and
    // 00 53 in big-endian. Text beyond ASCII would need a real conversion.
    Out.push_back(Little ? Ch : '\0');
    Out.push_back(Little ? '\0' : Ch);
  }
  return Out;
}

TEST(CsvDetectTest, TheEncodingIsToldByTheMarkTheNulBytesOrTheUtf8) {
  const struct {
    const char* What;
    std::string Head;
    // Whether Head is the entire file. The bytes ending in a lone \xC3 appear twice: in a cut head
    // the rest of the character may still follow, so the text counts as UTF-8; at the end of a
    // whole file nothing can complete it, and the same bytes are Windows-1252.
    bool Whole;
    TTextEncoding Encoding;
  } Cases[] = {
      {"ASCII", "Smith,John\r\n", true, TTextEncoding::Utf8},
      {"UTF-8 with a mark", "\xEF\xBB\xBFSmith,John\r\n", true, TTextEncoding::Utf8},
      {"UTF-8 accents", "M\xC3\xBCller,Hans\r\n", true, TTextEncoding::Utf8},
      {"a head cutting a UTF-8 character", "M\xC3\xBCller,H\xC3", false, TTextEncoding::Utf8},
      {"the same cut in a whole file", "M\xC3\xBCller,H\xC3", true, TTextEncoding::Windows1252},
      {"Windows-1252 accents", "M\xFCller;Hans\r\n", true, TTextEncoding::Windows1252},
      {"UTF-16 LE with a mark", Utf16("Smith,John\r\n", true, true), true, TTextEncoding::Utf16Le},
      {"UTF-16 BE with a mark", Utf16("Smith,John\r\n", false, true), true, TTextEncoding::Utf16Be},
      {"UTF-16 LE without a mark", Utf16("Smith,John\r\n", true, false), true,
       TTextEncoding::Utf16Le},
      {"UTF-16 BE without a mark", Utf16("Smith,John\r\n", false, false), true,
       TTextEncoding::Utf16Be},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(DetectTextEncoding(Case.Head, Case.Whole), Case.Encoding) << Case.What;
}

TEST(CsvDetectTest, WorkbooksArchivesPdfsAndImagesAreNotText) {
  const struct {
    const char* What;
    // Heads that hold a NUL are built with an explicit length, as a plain literal would end at the
    // first one. The share and place of NULs matter: 16 in a row among 20 bytes are binary, one
    // among 11 is still text, and 12 alternating with letters in 24 bytes are UTF-16.
    std::string Head;
    bool NotText;
  } Cases[] = {
      {"an .xlsx (a zip)", std::string("PK\x03\x04\x14\x00\x06\x00", 8) + "[Content_Types].xml",
       true},
      {"an .xls", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", true},
      {"a PDF", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", true},
      {"a PNG", "\x89PNG\r\n\x1A\n", true},
      {"a JPEG", "\xFF\xD8\xFF\xE0", true},
      {"binary bytes", std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x0B\x0E\x0F\x10", 12), true},
      {"NULs", "ab" + std::string(16, '\0') + "cd", true},
      {"one NUL among names, for the import to place", std::string("Smith,J\0hn\n", 11), false},
      {"names", "Smith,John\r\nDoe,Jane\r\n", false},
      {"UTF-16 without a mark", Utf16("Smith,John\r\n", true, false), false},
      {"a name beginning with PK", "PKW,Hans\n", false},
  };
  for (const auto& Case : Cases) EXPECT_EQ(LooksLikeNotText(Case.Head), Case.NotText) << Case.What;
}

// Separators inside quotes do not count. Two cases are ties that fix a preference:
// "M\xC3\xBCller;1,5" and "Doe;2,5" hold one semicolon and one comma each and give the semicolon,
// while "Smi\tth,John" holds one tab and one comma and gives the comma. Text with no separator at
// all gives the comma too.
TEST(CsvDetectTest, TheSeparatorIsTheOneThatMostRecordsHoldEquallyOften) {
  const struct {
    const char* What;
    std::string Text;
    char Separator;
  } Cases[] = {
      {"commas", "LastName,FirstName\nSmith,John\n", ','},
      {"semicolons with decimal commas", "Name;Vorname;Betrag\nM\xC3\xBCller;Hans;1,50\n", ';'},
      {"semicolons and decimal commas without a header", "M\xC3\xBCller;1,5\nDoe;2,5\n", ';'},
      {"tabs", "LastName\tFirstName\nSmith\tJohn\n", '\t'},
      {"commas quoted in semicolon rows", "\"Doe, Jr.\";Jane\n\"Roe, Sr.\";Rick\n", ';'},
      {"semicolons quoted in comma rows", "\"a;b\",c\n\"d;e\",f\n", ','},
      {"one column", "Smith\nDoe\n", ','},
      {"a tab inside a comma row", "Smi\tth,John\n", ','},
      {"a cut last line is not counted", "a;b\nc;d\ne,f", ';'},
  };
  // The second argument says whether the text is whole, and it is taken from the label: a case
  // whose What contains "cut" passes false. Rewording a label can therefore change what is tested.
  // In the cut case "e,f" has no line break and is left out, so the two semicolon records decide.
  for (const auto& Case : Cases)
    EXPECT_EQ(
        DetectCsvSeparator(Case.Text, std::string(Case.What).find("cut") == std::string::npos),
        Case.Separator)
        << Case.What;
}

// Close spellings carry different roles: "Nom" is a last name, "Nome" a first name and "Name" a
// full name, so a match must be on the whole field. "PR\xC3\x89NOM" needs case folding beyond
// ASCII. An empty or unrecognised field gives Other, which is distinct from Known.
TEST(CsvDetectTest, HeaderNamesAreKnownInAnyCaseWithBlanksUnderscoresAndHyphensIgnored) {
  using enum TCsvColumnRole;
  const struct {
    const char* Field;
    TCsvColumnRole Role;
  } Cases[] = {
      {"LastName", LastName},
      {"Last Name", LastName},
      {"last_name", LastName},
      {"LAST-NAME", LastName},
      {"Surname", LastName},
      {"Family Name", LastName},
      {"Nachname", LastName},
      {"Nom", LastName},
      {"Apellidos", LastName},
      {"Apellido(s)", LastName},
      {"Cognome", LastName},
      {"Achternaam", LastName},
      {"FirstName", FirstName},
      {"First Name", FirstName},
      {"Given Name", FirstName},
      {"Forename", FirstName},
      {"Vorname", FirstName},
      {"Pr\xC3\xA9nom", FirstName},
      {"PR\xC3\x89NOM", FirstName},
      {"Nombre", FirstName},
      {"Nome", FirstName},
      {"Voornaam", FirstName},
      {"Name", FullName},
      {"Full Name", FullName},
      {"Display Name", FullName},
      {"ID", Id},
      {"Middle Name", MiddleName},
      {"Additional Name", MiddleName},
      {"Organization", Organisation},
      {"Organization 1 - Name", Organisation},
      {"Company", Organisation},
      {"E-mail 1 - Value", Known},
      {"Primary Email", Other},
      {"Smith", Other},
      {"", Other},
  };
  for (const auto& Case : Cases) EXPECT_EQ(CsvColumnRole(Case.Field), Case.Role) << Case.Field;
}

// The results are Windows-1252 bytes, not UTF-8: U+01FB loses its acute but keeps the ring, as the
// code page has that letter at E5. One character may become two letters, as the fi ligature does.
TEST(NearestLetterTest, LettersTheCodePageLacksBecomeTheirBaseLetters) {
  const struct {
    char32_t Code;
    // An empty string is an answer of its own: the combining caron U+030C is dropped. Null means
    // no replacement is offered, be it for a letter the code page already has, such as U+00E9, or
    // for one without a near letter, such as Omega.
    const char* Bytes;  // null: none
  } Cases[] = {
      {U'ř', "r"},     {U'Ł', "L"},     {U'ł', "l"},        {U'Đ', "D"},  {U'ő', "o"},
      {U'ǻ', "\xE5"},  {U'ș', "s"},     {U'Ạ', "A"},        {U'ﬁ', "fi"}, {0x030C, ""},
      {U'é', nullptr}, {U'Ω', nullptr}, {0x1F600, nullptr},
  };
  for (const auto& Case : Cases) {
    const char* Found = NearestLetters(Case.Code);
    // Null is tested apart so that it cannot be confused with the empty replacement.
    if (!Case.Bytes)
      EXPECT_EQ(Found, nullptr) << static_cast<uint32_t>(Case.Code);
    else
      EXPECT_STREQ(Found, Case.Bytes) << static_cast<uint32_t>(Case.Code);
  }
}

TEST(TextDecoderTest, Utf16AndTheCodePageBecomeUtf8EvenWhenBlocksCutACharacter) {
  // "Mü", U+1F600 (a surrogate pair), "a", cut at every byte.
  const std::string Text =
      std::string("M\0\xFC\0", 4) + std::string("\x3D\xD8\x00\xDE", 4) + std::string("a\0", 2);
  // The text has 10 bytes, so there are 11 cuts; the first and last hand over an empty block. An
  // odd cut splits a code unit, and a cut at 6 parts the surrogates D83D and DE00, which together
  // make U+1F600.
  for (size_t Cut = 0; Cut <= Text.size(); ++Cut) {
    TTextDecoder Decoder(TTextEncoding::Utf16Le);
    std::string Out;
    // Both blocks go through one decoder, which must carry an unfinished character from the first
    // to the second. Decode appends to Out, so the halves join there.
    Decoder.Decode(Text.substr(0, Cut), Out);
    Decoder.Decode(Text.substr(Cut), Out);
    Decoder.Finish(Out);
    EXPECT_EQ(Out,
              "M\xC3\xBC\xF0\x9F\x98\x80"
              "a")
        << Cut;
  }
  TTextDecoder Lone(TTextEncoding::Utf16Be);
  std::string Out;
  // The high surrogate D83D is followed by 'a' instead of a low one. The literal is split because
  // \x00a would be read as a single hex escape, and its length is given because it holds a NUL.
  Lone.Decode(std::string("\xD8\x3D\x00"
                          "a",
                          4),
              Out);
  Lone.Finish(Out);
  // A lone surrogate keeps its code unit (U+D83D), for the import to name.
  EXPECT_EQ(Out,
            "\xED\xA0\xBD"
            "a");

  TTextDecoder CodePage(TTextEncoding::Windows1252);
  // Decode appends, so the previous result has to go first.
  Out.clear();
  CodePage.Decode("M\xFCller \x80", Out);
  // Checked without a call to Finish: each Windows-1252 byte is a whole character, so Decode has
  // nothing to hold back.
  EXPECT_EQ(Out, "M\xC3\xBCller \xE2\x82\xAC");
}

TEST(TextDecoderTest, EncodingAndSeparatorNamesReadBackInAnySpelling) {
  const struct {
    const char* Name;
    TTextEncoding Encoding;
  } Cases[] = {{"utf-8", TTextEncoding::Utf8},
               {"UTF8", TTextEncoding::Utf8},
               {"utf-16le", TTextEncoding::Utf16Le},
               {"UTF_16BE", TTextEncoding::Utf16Be},
               {"windows-1252", TTextEncoding::Windows1252},
               {"cp1252", TTextEncoding::Windows1252}};
  for (const auto& Case : Cases) {
    // Starts at a value that no case expects, so a call that returns true without setting the
    // encoding fails the next check.
    TTextEncoding Encoding = TTextEncoding::Detect;
    EXPECT_TRUE(TextEncodingFromName(Case.Name, Encoding)) << Case.Name;
    EXPECT_EQ(Encoding, Case.Encoding) << Case.Name;
  }
  TTextEncoding Encoding;
  EXPECT_FALSE(TextEncodingFromName("ebcdic", Encoding));

  char Separator = 0;
  // The first pair names its type and the others take it from there. Neighbouring cases expect
  // different characters, so a value left over from the previous round would be noticed.
  for (const auto& [Name, Expected] : {std::pair<const char*, char>{"comma", ','},
                                       {"Semicolon", ';'},
                                       {"TAB", '\t'},
                                       {";", ';'},
                                       {"\t", '\t'}}) {
    EXPECT_TRUE(CsvSeparatorFromName(Name, Separator)) << Name;
    EXPECT_EQ(Separator, Expected) << Name;
  }
  // Names outside the known set are refused by the return value; the character "|" itself is not
  // tried here.
  EXPECT_FALSE(CsvSeparatorFromName("pipe", Separator));
}

}  // namespace
