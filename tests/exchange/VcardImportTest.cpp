// The vCard reader on files shaped like the exports of phones, web mail and
// address books, on the rules of each version, and on every problem it lists.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "VcardFixture.h"
#include "exchange/VcardImport.h"

namespace {

// A phone's 2.1 export: QUOTED-PRINTABLE with CHARSET, a soft line break in
// the middle of a character's bytes, a photo whose base64 ends with an empty
// line, an ORG-only card and a card whose FN alone holds the name.
const std::string kPhone21 =
    "BEGIN:VCARD\r\n"
    "VERSION:2.1\r\n"
    "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=BCrgen;;;\r\n"
    "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=BCrgen M=C3=BCller\r\n"
    "TEL;CELL:+49 170 1234567\r\n"
    "PHOTO;ENCODING=BASE64;JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAMCAgICAgMCAgIDAwMDBAYEBAQE\r\n"
    "  BAgGBgUGCQgKCgkICQkKDA8MCgsOCwkJDRENDg8QEBEQCgwSExIQEw8QEBA=\r\n"
    "\r\n"
    "END:VCARD\r\n"
    "BEGIN:VCARD\r\n"
    "VERSION:2.1\r\n"
    "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=C3=85str=C3=B6m-Lindqvist-Bergstr=C3=\r\n"
    "=B6m;Ann;Kristin;;\r\n"
    "TEL;HOME;VOICE:040 123456\r\n"
    "END:VCARD\r\n"
    "BEGIN:VCARD\r\n"
    "VERSION:2.1\r\n"
    "N:;;;;\r\n"
    "FN:Pizzeria Roma\r\n"
    "TEL;WORK:030 555\r\n"
    "END:VCARD\r\n"
    "BEGIN:VCARD\r\n"
    "VERSION:2.1\r\n"
    "ORG;CHARSET=UTF-8;QUOTED-PRINTABLE:Caf=C3=A9 Central;Service\r\n"
    "TEL;WORK:089 777\r\n"
    "END:VCARD\r\n";

// A web mail's 3.0 export: property groups, escaped commas, several
// additional names, an ORG-only contact, lines folded inside a word and
// inside a UTF-8 character, and LF line ends.
const std::string kWebMail30 =
    "BEGIN:VCARD\n"
    "VERSION:3.0\n"
    "FN:Anna Maria Rossi\n"
    "N:Rossi;Anna;Maria;;\n"
    "item1.EMAIL;TYPE=INTERNET:anna@example.org\n"
    "item1.X-ABLabel:_$!<Other>!$_\n"
    "CATEGORIES:myContacts\n"
    "END:VCARD\n"
    "BEGIN:VCARD\n"
    "VERSION:3.0\n"
    "FN:Stevenson\\, John\n"
    "N:Stevenson;John;Philip,Paul;Dr.;Jr.,M.D.\n"
    "END:VCARD\n"
    "BEGIN:VCARD\n"
    "VERSION:3.0\n"
    "FN:\n"
    "N:;;;;\n"
    "ORG:Acme\\, Inc.;Sales\n"
    "item2.TEL;TYPE=WORK:+1 555 0100\n"
    "END:VCARD\n"
    "BEGIN:VCARD\n"
    "VERSION:3.0\n"
    "item3.N:Gonz\xC3\n"
    " \xA1lez de la Fuen\n"
    " te;Jos\xC3\xA9;;;\n"
    "FN:Jos\xC3\xA9 Gonz\xC3\xA1lez de la Fuente\n"
    "END:VCARD\n";

// A 4.0 file from a desktop address book: a byte-order mark, quoted
// parameter values holding ; and :, a name that needs its escapes, and FN
// alone for a person written last name first.
const std::string kDesktop40 =
    "\xEF\xBB\xBF"
    "BEGIN:VCARD\r\n"
    "VERSION:4.0\r\n"
    "N;SORT-AS=\"Wei;ss\";ALTID=1;LANGUAGE=de:Wei\xC3\x9F\\;Schmidt;Eva;;;\r\n"
    "FN;PID=\"1:2\":Eva Wei\xC3\x9F\r\n"
    "TEL;VALUE=uri;TYPE=\"voice,cell\":tel:+49-30-1234\r\n"
    "END:VCARD\r\n"
    "BEGIN:VCARD\r\n"
    "VERSION:4.0\r\n"
    "FN:M\xC3\xBCller, Hans\r\n"
    "KIND:individual\r\n"
    "END:VCARD\r\n";

// Bytes points at one of the file texts above, so the case copies no text, and Expected lists the
// names in the cards' order. The texts are UTF-8 or quoted-printable, yet Expected is in the
// table's code page: the two bytes C3 BC of a file stand here as the single byte FC.
struct TExportCase {
  const char* Name;
  const std::string* Bytes;
  std::vector<TNames> Expected;  // Windows-1252
};

// VcardFileTest takes kExports[0].Expected as the answer for kPhone21, so the phone case must stay
// first. Its third card shows the fall-back: N:;;;; holds no name, so FN "Pizzeria Roma" is split
// at its last blank into last name Roma and first name Pizzeria. In the second card the additional
// name Kristin joins Ann after a blank.
const TExportCase kExports[] = {
    {"phone 2.1",
     &kPhone21,
     {{"M\xFCller", "J\xFCrgen"},
      {"\xC5str\xF6m-Lindqvist-Bergstr\xF6m", "Ann Kristin"},
      {"Roma", "Pizzeria"},
      {"Caf\xE9 Central", ""}}},
    {"web mail 3.0",
     &kWebMail30,
     {{"Rossi", "Anna Maria"},
      {"Stevenson", "John Philip Paul"},
      {"Acme, Inc.", ""},
      {"Gonz\xE1lez de la Fuente", "Jos\xE9"}}},
    {"desktop 4.0", &kDesktop40, {{"Wei\xDF;Schmidt", "Eva"}, {"M\xFCller", "Hans"}}},
};

// The second argument of ReadVcardNames is the number of records the table already holds; 0 leaves
// the whole table free, so the limit on rows plays no part here.
TEST(VcardImportTest, ExportsOfPhonesWebMailAndAddressBooksGiveTheirNames) {
  for (const TExportCase& Case : kExports) {
    const TVcardImportResult Result = ReadVcardNames(*Case.Bytes, 0);
    // EXPECT rather than ASSERT, so one export that fails does not hide the results of those after
    // it.
    EXPECT_TRUE(Result.Ok()) << Case.Name << ": " << VcardProblemText(Result.Problem) << " at "
                             << Result.Line;
    EXPECT_EQ(NamesOf(Result), Case.Expected) << Case.Name;
    // Rows counts the cards read, stored or not. No card is skipped here, so it must equal the
    // number of names.
    EXPECT_EQ(Result.Rows, static_cast<int64_t>(Case.Expected.size())) << Case.Name;
  }
}

// The reader keeps what a block's end cuts (a line, a CRLF, a character, a
// soft line break) for the next block: any block size reads the same.
TEST(VcardImportTest, BlocksOfAnySizeReadAsTheWholeFile) {
  // Blocks of one byte cut at every possible place: between CR and LF, inside C3 BC, inside =C3
  // and inside the byte-order mark that opens the desktop file. The longer blocks move the cuts
  // about, so that some pairs arrive together and others apart.
  for (const TExportCase& Case : kExports)
    for (const size_t Block : {1, 2, 3, 7, 64}) {
      // ReadInBlocks is told the encoding instead of finding it, so this exercises the card reader
      // alone. All three exports can be fed as UTF-8, as quoted-printable is plain ASCII until it
      // is decoded.
      const TVcardImportResult Result = ReadInBlocks(*Case.Bytes, TTextEncoding::Utf8, Block);
      EXPECT_TRUE(Result.Ok()) << Case.Name << " in blocks of " << Block;
      EXPECT_EQ(NamesOf(Result), Case.Expected) << Case.Name << " in blocks of " << Block;
    }
}

// Builds UTF-16LE text, low byte first, behind its byte-order mark: 'N' becomes 4E 00. Despite the
// parameter's name, Latin-1 bytes work too, since their values equal their code points: EB becomes
// EB 00, which is U+00EB. UTF-8 input would come out wrong, its C3 AB turning into two characters.
std::string Utf16Le(std::string_view Ascii) {
  std::string Wide = "\xFF\xFE";
  for (const char Ch : Ascii) {
    Wide.push_back(Ch);
    Wide.push_back('\0');
  }
  return Wide;
}

// The encodings a file comes in: each gives the same names.
TEST(VcardImportTest, ReadsEachEncodingAFileComesIn) {
  // Encoding is the one the read should report, not an input: ReadVcardNames gets the bytes alone
  // and has to find it out.
  struct TCase {
    const char* Name;
    std::string Bytes;
    TTextEncoding Encoding;
  };
  const std::string Card =
      "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Zo\xC3\xAB;Ren\xC3\xA9\r\nEND:VCARD\r\n";
  // Latin-1 text as UTF-16LE: each byte and a NUL.
  const std::string Wide =
      Utf16Le("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Zo\xEB;Ren\xE9\r\nEND:VCARD\r\n");
  // The ISO-8859-1 case mixes two encodings in one file, FN in UTF-8 and N in Latin-1, so the
  // CHARSET of N has to decide how its bytes are read. In the last case all the bytes are ASCII,
  // hence the expected UTF-8, and EB appears once =EB is decoded; CHARSET then says which letter
  // it is.
  const TCase Cases[] = {
      {"UTF-8", Card, TTextEncoding::Utf8},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + Card, TTextEncoding::Utf8},
      {"UTF-16LE with a byte-order mark", Wide, TTextEncoding::Utf16Le},
      {"Windows-1252 without CHARSET",
       "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Zo\xEB;Ren\xE9\r\nEND:VCARD\r\n",
       TTextEncoding::Windows1252},
      {"ISO-8859-1 named by CHARSET in a UTF-8 file",
       "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:\xC3\xA9t\xC3\xA9\r\n"
       "N;CHARSET=ISO-8859-1:Zo\xEB;Ren\xE9\r\nEND:VCARD\r\n",
       TTextEncoding::Windows1252},
      {"Windows-1252 behind quoted-printable",
       "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=WINDOWS-1252;QUOTED-PRINTABLE:Zo=EB;Ren=E9\r\n"
       "END:VCARD\r\n",
       TTextEncoding::Utf8},
  };
  for (const TCase& Case : Cases) {
    const TVcardImportResult Result = ReadVcardNames(Case.Bytes, 0);
    EXPECT_TRUE(Result.Ok()) << Case.Name;
    EXPECT_EQ(NamesOf(Result), (std::vector<TNames>{{"Zo\xEB", "Ren\xE9"}})) << Case.Name;
    // The two cases listed as Windows1252 are checked by their names alone; the reported encoding
    // is compared for the UTF-8 and UTF-16LE ones.
    if (Case.Encoding != TTextEncoding::Windows1252) {
      EXPECT_EQ(Result.Encoding, Case.Encoding) << Case.Name;
    }
  }
}

std::string Card(const std::string& Version, const std::string& Lines) {
  return "BEGIN:VCARD\r\nVERSION:" + Version + "\r\n" + Lines + "END:VCARD\r\n";
}

// How one card's properties give its names, version by version.
TEST(VcardImportTest, TakesTheNamesFromNThenFnThenOrg) {
  // Lines holds what stands between VERSION and END:VCARD, and Expected the single name pair the
  // card must give, in Windows-1252.
  struct TCase {
    const char* Name;
    std::string Version, Lines;
    TNames Expected;
  };
  // Some cases turn on one character. In "Lud=\r\n wig" the soft break goes but the blank after it
  // is text, giving "Lud wig", whereas a 3.0 fold loses its blank. In "A=3DB=ZZ" the =3D becomes
  // "=", while =ZZ is no hex pair and stays. With N:Doe;;Anna,Maria the given name is empty, and
  // the joined names must not start with a blank. The ORG case needs both an empty N and an FN of
  // one blank before ORG counts.
  const TCase Cases[] = {
      {"N's family and given names", "3.0", "N:Doe;John;;;\r\n", {"Doe", "John"}},
      {"N before FN", "3.0", "FN:Someone Else\r\nN:Doe;John\r\n", {"Doe", "John"}},
      {"additional names join the given", "4.0", "N:Doe;;Anna,Maria;;\r\n", {"Doe", "Anna Maria"}},
      {"blanks and line breaks around names dropped",
       "3.0",
       "N:  Doe\\n ; John  ;;;\r\n",
       {"Doe", "John"}},
      {"FN split at its last blank",
       "3.0",
       "N:;;;;\r\nFN:Hans M\xC3\xBCller\r\n",
       {"M\xFCller", "Hans"}},
      {"FN split at its comma", "3.0", "FN:M\xC3\xBCller\\, Hans\r\n", {"M\xFCller", "Hans"}},
      {"FN of one word", "4.0", "FN:Cher\r\n", {"Cher", ""}},
      {"ORG's first part", "3.0", "N:;;;;\r\nFN: \r\nORG:Acme;Sales\r\n", {"Acme", ""}},
      {"the first N counts", "3.0", "N:One;A\r\nN:Two;B\r\n", {"One", "A"}},
      {"3.0 escapes", "3.0", "N:O\\\\Brien\\;Smith;Jo\\,Ann\r\n", {"O\\Brien;Smith", "Jo,Ann"}},
      {"an unknown escape kept", "3.0", "N:A\\:B;C\r\n", {"A\\:B", "C"}},
      {"2.1 knows no comma lists", "2.1", "N:Doe;Jo,Ann\r\n", {"Doe", "Jo,Ann"}},
      {"2.1 escapes only the semicolon",
       "2.1",
       "N:Doe\\;Roe;Ann\\,Jo\r\n",
       {"Doe;Roe", "Ann\\,Jo"}},
      {"a 3.0 fold drops its blank",
       "3.0",
       "N:Van Be\r\n ethoven;Ludwig\r\n",
       {"Van Beethoven", "Ludwig"}},
      {"a tab folds too", "3.0", "N:Bee\r\n\tthoven;Ludwig\r\n", {"Beethoven", "Ludwig"}},
      {"a 2.1 fold keeps its blank",
       "2.1",
       "N:Van\r\n Beethoven;Ludwig\r\n",
       {"Van Beethoven", "Ludwig"}},
      {"a soft break joins a QP line",
       "2.1",
       "N;ENCODING=QUOTED-PRINTABLE:Beet=\r\nhoven;Lud=\r\n wig\r\n",
       {"Beethoven", "Lud wig"}},
      {"a lone = stays in QP", "2.1", "N;QUOTED-PRINTABLE:A=3DB=ZZ;C\r\n", {"A=B=ZZ", "C"}},
      {"the name in any case, groups ignored", "3.0", "group.n:Doe;John\r\n", {"Doe", "John"}},
      {"a nested agent's card is not a row",
       "2.1",
       "N:Doe;John\r\nAGENT:\r\nBEGIN:VCARD\r\nN:Agent;Smith\r\nEND:VCARD\r\n",
       {"Doe", "John"}},
  };
  for (const TCase& Case : Cases) {
    const TVcardImportResult Result = ReadVcardNames(Card(Case.Version, Case.Lines), 0);
    EXPECT_TRUE(Result.Ok()) << Case.Name << ": " << VcardProblemText(Result.Problem);
    // Comparing the whole list also proves that there is exactly one row: in the agent case a
    // nested card taken for a contact would add a second.
    EXPECT_EQ(NamesOf(Result), std::vector<TNames>{Case.Expected}) << Case.Name;
  }
}

// Every problem names its line, property, value and reason; the card is not
// stored, and the file is refused unless such cards are skipped.
TEST(VcardImportTest, ListsEachCardsProblemWithItsLinePropertyValueAndReason) {
  // Line counts from 1. A problem of a property names that property's line; a problem of the card
  // as a whole, such as no name or no END, names its BEGIN line with BEGIN as the property and
  // VCARD as the value.
  struct TCase {
    const char* Name;
    std::string Bytes;
    int64_t Line;
    const char* Property;
    std::string Value;
    std::string Reason;
  };
  // One character more than the 80 a name may have. The problem's Value is shortened for display
  // to the first 60 characters and three dots.
  const std::string Long(81, 'x');
  // Value is UTF-8 after the escapes are decoded, so \n shows as a real line break and the stray
  // byte FC as the replacement character EF BF BD. The reason names the first character that does
  // not fit: C5 99 is 5 * 64 + 25 = 345, or U+0159, while the í after it can be stored. The
  // literal "A\x01" is kept apart from "B", as the compiler would otherwise read B as a third hex
  // digit.
  const TCase Cases[] = {
      {"a name too long", Card("3.0", "N:" + Long + ";A\r\n"), 3, "N", Long.substr(0, 60) + "...",
       "the name is longer than 80 characters"},
      {"a character the table lacks", Card("3.0", "FN:Ji\xC5\x99\xC3\xAD\r\n"), 3, "FN",
       "Ji\xC5\x99\xC3\xAD", "the table cannot store \"\xC5\x99\" (U+0159)"},
      {"a line break", Card("4.0", "N:A\\nB;C\r\n"), 3, "N", "A\nB",
       "the name holds a line break or a tab"},
      {"a control character", Card("2.1", "N;QUOTED-PRINTABLE:A=01B\r\n"), 3, "N",
       "A\x01"
       "B",
       "the name holds a control character"},
      {"bytes that are not UTF-8", Card("2.1", "N;CHARSET=UTF-8:M\xFCller\r\n"), 3, "N",
       "M\xEF\xBF\xBDller", "the byte 0xFC is not UTF-8: is the card's CHARSET missing or wrong?"},
      {"a character set not read", Card("2.1", "N;CHARSET=SHIFT_JIS:Sato\r\n"), 3, "N", "Sato",
       "CHARSET=SHIFT_JIS cannot be read: only UTF-8 and Windows-1252 can"},
      {"no name", Card("3.0", "N:;;;;\r\nFN:\r\nTEL:1\r\n"), 1, "BEGIN", "VCARD",
       "no name in this card"},
      {"never closed before the next card",
       "BEGIN:VCARD\r\nN:A;B\r\nBEGIN:VCARD\r\nN:C;D\r\nEND:VCARD\r\n", 1, "BEGIN", "VCARD",
       "the card is never closed (no END:VCARD)"},
      {"never closed at the file's end", "BEGIN:VCARD\r\nN:A;B\r\n", 1, "BEGIN", "VCARD",
       "the card is never closed (no END:VCARD)"},
  };
  for (const TCase& Case : Cases) {
    const TVcardImportResult Refused = ReadVcardNames(Case.Bytes, 0);
    // ASSERT, because Problems[0] is used next and an empty list would make that undefined
    // behaviour.
    ASSERT_EQ(Refused.Problems.size(), 1u) << Case.Name;
    const TVcardRowProblem& Problem = Refused.Problems[0];
    EXPECT_EQ(Problem.Line, Case.Line) << Case.Name;
    EXPECT_EQ(Problem.Property, Case.Property) << Case.Name;
    EXPECT_EQ(Problem.Value, Case.Value) << Case.Name;
    EXPECT_EQ(VcardRowProblemText(Problem), Case.Reason) << Case.Name;
    EXPECT_FALSE(Refused.Ok()) << Case.Name;
    // The result repeats the line of its problem, so a caller can tell where the read failed
    // without going through Problems.
    EXPECT_EQ(Refused.Line, Case.Line) << Case.Name;
    // These are problems of a card, not of the file, which is why SkipBadRows can get past them
    // below.
    EXPECT_FALSE(IsVcardFileProblem(Refused.Problem)) << Case.Name;

    TCsvImportOptions Skip;
    Skip.SkipBadRows = true;
    // The same bytes once more, now with bad cards passed over: the result is Ok even where no
    // name is left at all.
    const TVcardImportResult Skipped = ReadVcardNames(Case.Bytes, 0, nullptr, Skip);
    EXPECT_TRUE(Skipped.Ok()) << Case.Name;
    EXPECT_EQ(Skipped.SkippedRows, 1) << Case.Name;
    // A skipped card still counts as a row. In the case of a card not closed before the next one,
    // C;D is stored and A;B skipped: 1 + 1 = 2 rows. At the file's end it is 0 + 1 = 1.
    EXPECT_EQ(Skipped.Names.Count() + Skipped.SkippedRows, Skipped.Rows) << Case.Name;
  }
}

// With ReplaceCharacters set, a character the table lacks, or a line break in a name, is no longer
// a problem of the card: the name is stored altered and counted.
TEST(VcardImportTest, NearestLettersStoreWhatTheTableLacksAndCountTheNamesChanged) {
  TCsvImportOptions Nearest;
  Nearest.ReplaceCharacters = true;
  // A combining mark has no letters: the blank before it is the name's end.
  const TVcardImportResult Result = ReadVcardNames(
      Card("3.0", "N:Dvo\xC5\x99\xC3\xA1k;Anton\\nJan\r\n") + Card("3.0", "N:Plain;Name\r\n") +
          Card("3.0", "N:Mark \xCC\x81;\xCC\x81 First\r\n"),
      0, nullptr, Nearest);
  EXPECT_TRUE(Result.Ok());
  EXPECT_EQ(
      NamesOf(Result),
      (std::vector<TNames>{{"Dvor\xE1k", "Anton Jan"}, {"Plain", "Name"}, {"Mark", "First"}}));
  // Names are counted, not cards. Dvořák loses its ř (its á can be stored), the line break in
  // Anton\nJan becomes a blank, and Mark and First each lose a combining mark, which makes 4 from
  // three cards. Plain and Name are stored as they are and add nothing.
  EXPECT_EQ(Result.ChangedNames, 4);
}

TEST(VcardImportTest, RecognisesAVcardByItsFirstLineInAnyCase) {
  struct TCase {
    std::string Head;
    bool Vcard;
  };
  // A byte-order mark, empty lines and blanks around the words are passed over, and a missing line
  // end does no harm. The first line with text decides: a CSV header makes the file no vCard even
  // if BEGIN:VCARD follows, and VCARDS shows that the whole word must match, not just its start.
  const TCase Cases[] = {
      {"BEGIN:VCARD\r\n", true},
      {"begin:vcard\n", true},
      {"\xEF\xBB\xBF\r\n\r\n  BEGIN : VCARD\r\n", true},
      {Utf16Le("BEGIN:VCARD\r\n"), true},
      {"BEGIN:VCARD", true},
      {"BEGIN:VCALENDAR\r\n", false},
      {"ID,LastName,FirstName\r\nBEGIN:VCARD\r\n", false},
      {"BEGIN:VCARDS\r\n", false},
      {"", false},
  };
  for (const TCase& Case : Cases) EXPECT_EQ(LooksLikeVcard(Case.Head), Case.Vcard) << Case.Head;
  // The full read applies the same rule and refuses the file as a whole instead of reporting a
  // file without cards.
  EXPECT_EQ(ReadVcardNames("ID,LastName\r\n1,Doe\r\n", 0).Problem, TVcardProblem::NotVcard);
}

TEST(VcardImportTest, PreviewStopsAfterItsRowsAndLeavesACardItsHeadCutsOff) {
  const std::string File = kWebMail30;
  // The second argument says whether the bytes are the whole file, and the last is the most rows
  // to read, -1 for no such limit. Two of the four cards are read, so the result is Partial
  // although the file was complete.
  const TVcardImportResult Two = PreviewVcardNames(File, true, {}, 0, 2);
  EXPECT_EQ(Two.Rows, 2);
  EXPECT_TRUE(Two.Partial);

  // The text searched for starts at the third card's END:VCARD, so Head stops right before it and
  // leaves that card open. item3 makes the match unique to this place.
  const std::string Head = File.substr(0, File.find("END:VCARD\nBEGIN:VCARD\nVERSION:3.0\nitem3"));
  const TVcardImportResult Cut = PreviewVcardNames(Head, false, {}, 0, -1);
  // Told that the bytes are just a head, the reader must not report the open card as never closed;
  // the same bytes read as a whole file would be a problem.
  EXPECT_TRUE(Cut.Ok());
  EXPECT_TRUE(Cut.Partial);
  EXPECT_EQ(Cut.Rows, 2);  // the third card's END is the next line's business
}

TEST(VcardImportTest, MoreCardsThanTheTableHasRoomForRefuseTheFile) {
  const std::string File = Card("3.0", "N:A;B\r\n") + Card("3.0", "N:C;D\r\n");
  // The table is given as one record short of full, so the first card fits and the second does
  // not.
  const TVcardImportResult Result = ReadVcardNames(File, NameTable::kMaxRecords - 1);
  EXPECT_EQ(Result.Problem, TVcardProblem::TooManyRows);
  EXPECT_EQ(Result.Line, 5);
  // A problem of the whole file, unlike those of single cards above.
  EXPECT_TRUE(IsVcardFileProblem(Result.Problem));
}

// A photo's line far longer than any name is passed over, the names around
// it read; a name as long is a name too long.
TEST(VcardImportTest, ALineLongerThanTheBoundIsCutAndOnlyANameOfItIsAProblem) {
  // Longer than the bound by itself, before the property's name is added, so the line is cut
  // wherever the reader starts to count.
  const std::string Photo(kMostVcardLineBytes + 100, 'A');
  const TVcardImportResult Photos =
      ReadVcardNames(Card("3.0", "PHOTO;ENCODING=b:" + Photo + "\r\nN:Doe;John\r\n"), 0);
  // Finding Doe on the next line shows that the rest of the cut line was dropped up to its line
  // end, not read as a line of its own.
  EXPECT_EQ(NamesOf(Photos), (std::vector<TNames>{{"Doe", "John"}}));
  const TVcardImportResult Name = ReadVcardNames(Card("3.0", "N:" + Photo + "\r\n"), 0);
  EXPECT_EQ(Name.Problem, TVcardProblem::NameTooLong);
}

// Gives the tests on real files their own suite name, with the temporary folder and the file
// helpers of TCsvTest.
class VcardFileTest : public TCsvTest {};

TEST_F(VcardFileTest, ReadsAFileAndRefusesWhatIsNoVcardFile) {
  // The name ends in .txt on purpose: the content decides what a vCard file is. The CSV text under
  // a .vcf name below is the reverse case.
  WriteFile(PathOf("contacts.txt"), kPhone21);
  const TVcardImportResult Read = ReadVcardFile(PathOf("contacts.txt"), {}, 0);
  EXPECT_TRUE(Read.Ok());
  EXPECT_EQ(NamesOf(Read), kExports[0].Expected);

  WriteFile(PathOf("names.vcf"), "ID,LastName,FirstName\r\n1,Doe,John\r\n");
  EXPECT_EQ(ReadVcardFile(PathOf("names.vcf"), {}, 0).Problem, TVcardProblem::NotVcard);
  WriteFile(PathOf("empty.vcf"), "");
  EXPECT_EQ(ReadVcardFile(PathOf("empty.vcf"), {}, 0).Problem, TVcardProblem::NotVcard);
  // Opening a pipe for reading normally waits until someone writes to it. Nobody does here, so a
  // reader that opened it like a plain file would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(PathOf("pipe.vcf").c_str(), 0600), 0);
  EXPECT_EQ(ReadVcardFile(PathOf("pipe.vcf"), {}, 0).Problem, TVcardProblem::NotRegularFile);
  EXPECT_EQ(ReadVcardFile(PathOf("missing.vcf"), {}, 0).Problem, TVcardProblem::Unreadable);
}

// Writes more to the file at its first step, as a program still writing it
// would; or cancels there.
class TAtFirstStep final : public TStepProgress {
 public:
  TAtFirstStep(std::string Path, bool Cancel) : FPath(std::move(Path)), FCancel(Cancel) {}
  // Returning false asks the read to stop. The cancel is looked at first, so an object made to
  // cancel leaves the file alone.
  bool Step(int64_t, int64_t) override {
    if (FCancel) return false;
    // The temporary stream is flushed and closed at the end of this statement, so the added bytes
    // are in the file before the read goes on.
    if (!FDone) std::ofstream(FPath, std::ios::binary | std::ios::app) << "BEGIN:VCARD\r\n";
    FDone = true;
    return true;
  }

 private:
  std::string FPath;
  bool FCancel;
  // Keeps the file from growing again at later steps: one change is enough.
  bool FDone = false;
};

TEST_F(VcardFileTest, AFileThatChangesWhileItIsReadIsRefusedAndACancelStopsTheRead) {
  WriteFile(PathOf("contacts.vcf"), kPhone21);
  TAtFirstStep Grow(PathOf("contacts.vcf"), false);
  // The added line comes after a valid last card. The read must fail because the file changed
  // under it, not because of an unclosed card.
  EXPECT_EQ(ReadVcardFile(PathOf("contacts.vcf"), {}, 0, &Grow).Problem,
            TVcardProblem::FileChanged);
  // The file still carries the line added above, which does not matter: the read ends at its first
  // step, before any change could be noticed.
  TAtFirstStep Cancel(PathOf("contacts.vcf"), true);
  EXPECT_EQ(ReadVcardFile(PathOf("contacts.vcf"), {}, 0, &Cancel).Problem,
            TVcardProblem::Cancelled);
}

// Between the preview and the import the file may be rewritten (the same
// size and time) or another file put at its name: both are refused.
TEST_F(VcardFileTest, AFileThatIsNoLongerThePreviewedOneIsRefused) {
  const std::string Path = PathOf("contacts.vcf");
  const std::string Other = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Other;One;;;\r\nEND:VCARD\r\n";
  WriteFile(Path, kPhone21);
  const TCsvFileHead Head = ReadCsvFileHead(Path);
  // The control: with the file untouched the same Head is accepted, so the refusals below come
  // from the changes made.
  EXPECT_TRUE(ReadVcardFile(Path, {}, 0, nullptr, &Head).Ok());

  struct stat Was {};
  ASSERT_EQ(::stat(Path.c_str(), &Was), 0);
  std::string Same(kPhone21);
  const std::string Names = "M=C3=BCller;J=C3=BCrgen";
  // Swaps the last and first name in the first card's N line. Both halves are 11 bytes long, so
  // the file keeps its size and remains a valid vCard with other names.
  Same.replace(Same.find(Names), Names.size(), "J=C3=BCrgen;M=C3=BCller");
  WriteFile(Path, Same);
  // utimensat takes the access time first and the modification time second. Putting both back
  // leaves a file that a check of size and modification time alone would take for the previewed
  // one.
  const struct timespec Times[2] = {Was.st_atim, Was.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, Path.c_str(), Times, 0), 0);
  EXPECT_EQ(ReadVcardFile(Path, {}, 0, nullptr, &Head).Problem, TVcardProblem::ChangedSincePreview);

  WriteFile(Path, kPhone21);
  // A fresh head for the file just written back. With the old one the next read would be refused
  // for the rewrite, and the swap of files would go untested.
  const TCsvFileHead Again = ReadCsvFileHead(Path);
  WriteFile(PathOf("other.vcf"), Other);
  // symlink fails if the name exists, so the old file has to go first. The path then leads to a
  // different regular file that is a valid vCard itself.
  ASSERT_EQ(::unlink(Path.c_str()), 0);
  ASSERT_EQ(::symlink(PathOf("other.vcf").c_str(), Path.c_str()), 0);
  EXPECT_EQ(ReadVcardFile(Path, {}, 0, nullptr, &Again).Problem,
            TVcardProblem::ChangedSincePreview);
}

}  // namespace
