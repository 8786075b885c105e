// The full-name split: "Müller, Hans" and "Hans Müller", with the particles,
// titles and suffixes people write, on UTF-8 and on the table's code page.
#include <gtest/gtest.h>

#include <span>

#include "exchange/FullNameSplit.h"

namespace {

struct TSplitCase {
  const char* Full;
  const char* Last;
  const char* First;
};

void ExpectSplits(std::span<const TSplitCase> Cases) {
  for (const TSplitCase& Case : Cases) {
    const TSplitName Split = SplitFullName(Case.Full);
    EXPECT_EQ(Split.LastName, Case.Last) << '"' << Case.Full << '"';
    EXPECT_EQ(Split.FirstName, Case.First) << '"' << Case.Full << '"';
  }
}

TEST(FullNameSplitTest, AFullNameSplitsAtItsCommaOrElseAtItsLastBlank) {
  const TSplitCase Cases[] = {
      {"M\xC3\xBCller, Hans", "M\xC3\xBCller", "Hans"},
      {"Hans M\xC3\xBCller", "M\xC3\xBCller", "Hans"},
      {"Hans Peter M\xC3\xBCller", "M\xC3\xBCller", "Hans Peter"},
      {"  Doe ,  Jane  ", "Doe", "Jane"},
      {"Cher", "Cher", ""},
      {"", "", ""},
      {"Doe, Jane, Dr.", "Doe", "Jane"},
      {"Doe, Jane, Mary", "Doe", "Jane, Mary"},
      {", Jane", "", "Jane"},
      {"M\xC3\xBCller,", "M\xC3\xBCller", ""},
      {"Hans M\xC3\xBCller,", "M\xC3\xBCller", "Hans"},
  };
  ExpectSplits(Cases);
}

TEST(FullNameSplitTest, RunsOfBlanksAndTabsFoldIntoOneAndAreTrimmed) {
  const TSplitCase Cases[] = {
      {"Anna   Lisa  M\xC3\xBCller", "M\xC3\xBCller", "Anna Lisa"},
      {"\tAnna\t\tLisa \t M\xC3\xBCller\t ", "M\xC3\xBCller", "Anna Lisa"},
      {"M\xC3\xBCller  Schmidt ,  Anna \t Lisa", "M\xC3\xBCller Schmidt", "Anna Lisa"},
      {"   ", "", ""},
      {" \t , \t ", "", ""},
  };
  ExpectSplits(Cases);
}

TEST(FullNameSplitTest, ParticlesStayWithTheLastName) {
  const TSplitCase Cases[] = {
      {"Maria de la Cruz", "de la Cruz", "Maria"},
      {"Ludwig van Beethoven", "van Beethoven", "Ludwig"},
      {"Anna van der Berg", "van der Berg", "Anna"},
      {"Pieter van den Broek", "van den Broek", "Pieter"},
      {"Hans von der Heide", "von der Heide", "Hans"},
      {"Otto von und zu Hohenzollern", "von und zu Hohenzollern", "Otto"},
      {"Juan de los Santos", "de los Santos", "Juan"},
      {"Leonardo da Vinci", "da Vinci", "Leonardo"},
      {"Karl-Theodor zu Guttenberg", "zu Guttenberg", "Karl-Theodor"},
      {"Ahmed bin Rashid Al Maktoum", "Al Maktoum", "Ahmed bin Rashid"},
      {"Dick Van Dyke", "Van Dyke", "Dick"},
      {"Charles DE GAULLE", "DE GAULLE", "Charles"},
      {"Jos\xC3\xA9 In\xC3\xA1"
       "cio dos Santos",
       "dos Santos",
       "Jos\xC3\xA9 In\xC3\xA1"
       "cio"},
      // A particle that opens the name: a first name when capitalised.
      {"Van Morrison", "Morrison", "Van"},
      {"Al Gore", "Gore", "Al"},
      {"de Gaulle", "de Gaulle", ""},
      {"van der Berg", "van der Berg", ""},
      // "der" alone is no particle, nor is a joiner after a first name.
      {"Walther der Vogelweide", "Vogelweide", "Walther der"},
      // The comma form: trailing particles of the first name join the last.
      {"Cruz, Maria de la", "de la Cruz", "Maria"},
      {"Beethoven, Ludwig van", "van Beethoven", "Ludwig"},
      {"de la Cruz, Maria", "de la Cruz", "Maria"},
      {"Morrison, Van", "Morrison", "Van"},
      {"Gaulle, de", "de Gaulle", ""},
  };
  ExpectSplits(Cases);
}

TEST(FullNameSplitTest, TitlesAreLeftOutAndSuffixesFollowTheLastName) {
  const TSplitCase Cases[] = {
      {"Dr. Eva Klein", "Klein", "Eva"},
      {"dr eva klein", "klein", "eva"},
      {"Prof. Dr. Eva Klein", "Klein", "Eva"},
      {"PROF DR. Eva Maria Klein", "Klein", "Eva Maria"},
      {"Mr. John Smith", "Smith", "John"},
      {"Mrs Jane Smith", "Smith", "Jane"},
      {"Ms. Jane Smith", "Smith", "Jane"},
      {"Frau M\xC3\xBCller", "M\xC3\xBCller", ""},
      {"Herr Dr. Hans von M\xC3\xBCller", "von M\xC3\xBCller", "Hans"},
      {"Martin Luther King Jr.", "King Jr.", "Martin Luther"},
      {"Martin Luther King, Jr.", "King Jr.", "Martin Luther"},
      {"Martin Luther King jr", "King jr", "Martin Luther"},
      {"Henry Ford II", "Ford II", "Henry"},
      {"Dr. John Smith Sr. III", "Smith Sr. III", "John"},
      {"Eva Klein, Dr.", "Klein", "Eva"},
      {"Klein, Dr. Eva", "Klein", "Eva"},
      {"King, Martin Luther, Jr.", "King Jr.", "Martin Luther"},
      {"King, Martin Luther Jr.", "King Jr.", "Martin Luther"},
      {"King Jr., Martin Luther", "King Jr.", "Martin Luther"},
      {"Beethoven, Herr Ludwig van, Sr.", "van Beethoven Sr.", "Ludwig"},
      // A title only before the name: "Herr" is a last name too.
      {"Michael Herr", "Herr", "Michael"},
      {"Herr, Michael", "Herr", "Michael"},
      {"Drake Smith", "Smith", "Drake"},
  };
  ExpectSplits(Cases);
}

// A word is never lost when it is all there is: the row keeps a name.
TEST(FullNameSplitTest, ANameOfTitlesSuffixesOrParticlesAloneKeepsItsLastWord) {
  const TSplitCase Cases[] = {
      {"Dr.", "Dr.", ""},     {"Frau", "Frau", ""}, {"Herr Dr.", "Dr.", ""},
      {"Jr.", "Jr.", ""},     {", Dr.", "", "Dr."}, {"Dr., Jr.", "Dr. Jr.", ""},
      {"de la", "de la", ""}, {"van", "van", ""},   {"Van", "Van", ""},
      {",", "", ""},
  };
  ExpectSplits(Cases);
}

// Only ASCII is looked at: a byte of the code page or of UTF-8 never reads
// as a blank, a comma, a particle or a title, and comes out as it went in.
TEST(FullNameSplitTest, BytesOfTheCodePageAndOfUtf8PassThroughUnchanged) {
  const TSplitCase Cases[] = {
      {"M\xFCller, Hans", "M\xFCller", "Hans"},
      {"Hans M\xFCller", "M\xFCller", "Hans"},
      {"Jos\xE9 de la Cruz", "de la Cruz", "Jos\xE9"},
      {"Dr. \xC9milie du Ch\xE2telet", "du Ch\xE2telet", "\xC9milie"},
      {"Anna\xA0Lisa M\xFCller", "M\xFCller", "Anna\xA0Lisa"},
      {"Anna\xC2\xA0Lisa M\xC3\xBCller", "M\xC3\xBCller", "Anna\xC2\xA0Lisa"},
      {"Dr\xE9 Klein", "Klein", "Dr\xE9"},
      {"Hans d\xE9 Klein", "Klein", "Hans d\xE9"},
  };
  ExpectSplits(Cases);
}

}  // namespace
