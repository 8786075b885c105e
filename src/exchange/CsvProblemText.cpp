// The words for every problem an import can meet, for the preview's list and
// the command line's messages.
#include <cstdio>

#include "exchange/CodePage.h"
#include "exchange/CsvImport.h"

// Returns string literals, so the pointer stays valid and nobody frees it. The switch has no
// default, which lets a compiler warn when a new problem is given no text; the return after it
// serves a value outside the enum.
const char* CsvProblemText(TCsvProblem Problem) {
  switch (Problem) {
    case TCsvProblem::None:
      return "no fault";
    case TCsvProblem::UnbalancedQuote:
      return "a quote stands inside a field that is not quoted, or text follows a closing quote";
    case TCsvProblem::WrongFieldCount:
      return "the row has a different number of fields than the first row";
    case TCsvProblem::UnstorableCharacter:
      return "the name holds a character that the table cannot store";
    case TCsvProblem::NameTooLong:
      return "the name is longer than 80 characters";
    case TCsvProblem::ControlCharacter:
      return "the name holds a control character";
    case TCsvProblem::LineBreakOrTab:
      return "the name holds a line break or a tab";
    case TCsvProblem::InvalidUtf8:
      return "the name is not valid UTF-8";
    case TCsvProblem::NoName:
      return "no name in this row";
    case TCsvProblem::UnclosedQuote:
      return "a quote is not closed: the rest of the file would be one name";
    case TCsvProblem::FieldTooLong:
      return "a field of more than half a megabyte; a name holds at most 80 characters";
    case TCsvProblem::RowTooLong:
      return "a row of more than a megabyte; a row of names is a few hundred bytes";
    case TCsvProblem::TooManyColumns:
      return "a row of more than 10,000 columns";
    case TCsvProblem::TooManyRows:
      return "the table has no room for more than 4,598,463 records";
    case TCsvProblem::NoNameColumn:
      return "no column is chosen for LastName or FirstName";
    case TCsvProblem::NotText:
      return "not a CSV file: save it as CSV first";
    case TCsvProblem::NotRegularFile:
      return "not a file but a folder, a pipe or a device";
    case TCsvProblem::FileTooBig:
      return "the file is larger than any the table could take";
    case TCsvProblem::Unreadable:
      return "the file could not be read";
    case TCsvProblem::FileChanged:
      return "the file changed while it was read; try again once it is complete";
    case TCsvProblem::ChangedSincePreview:
      return "the file changed after its preview was shown; import it again to see it as it is "
             "now";
    case TCsvProblem::VcardFile:
      return "a vCard file, not CSV";
    case TCsvProblem::Cancelled:
      return "the import was cancelled";
  }
  return "unknown fault";
}

// Rests on the order of TCsvProblem: UnclosedQuote is the first of the whole file's problems, and
// None and the row problems come before it. A new row problem must therefore be declared above
// UnclosedQuote, or it would count as refusing the file.
bool IsFileProblem(TCsvProblem Problem) {
  return Problem >= TCsvProblem::UnclosedQuote;
}

// Fills in the details where the reason has some and otherwise falls back on CsvProblemText. Text
// is a local buffer, but each return copies it into the std::string; snprintf would cut a longer
// message rather than overrun it.
std::string CsvRowProblemText(const TCsvRowProblem& Problem) {
  char Text[160];
  switch (Problem.Problem) {
    case TCsvProblem::UnstorableCharacter: {
      // DecodeName reports a UTF-16 file's lone surrogate as its code unit. That is no character
      // and has no valid UTF-8 form to put between quotes, so only its number is shown, as U+D83D
      // for 0xD83D.
      if (Problem.Character >= 0xD800 && Problem.Character <= 0xDFFF) {
        std::snprintf(Text, sizeof Text,
                      "the table cannot store a lone UTF-16 surrogate (U+%04X), half of a "
                      "character",
                      static_cast<unsigned>(Problem.Character));
        return Text;
      }
      std::string Character;
      AppendUtf8(Problem.Character, Character);
      // %04X pads to at least four digits: ř, 0x159, is shown as U+0159, while a code above 0xFFFF
      // takes five or six.
      std::snprintf(Text, sizeof Text, "the table cannot store \"%s\" (U+%04X)", Character.c_str(),
                    static_cast<unsigned>(Problem.Character));
      return Text;
    }
    // Here Character is the raw byte at which DecodeName stopped, not a code point, hence the 0x
    // form. An é saved as Windows-1252 and followed by a plain letter gives "the byte 0xE9 is not
    // UTF-8".
    case TCsvProblem::InvalidUtf8:
      std::snprintf(Text, sizeof Text,
                    "the byte 0x%02X is not UTF-8: is the file's encoding Windows-1252?",
                    static_cast<unsigned>(Problem.Character));
      return Text;
    // A wrong separator often shows up this way: read with a comma, a first row of
    // LastName;FirstName is 1 field, while "Smith, Jr.;John" without its quotes is 2.
    case TCsvProblem::WrongFieldCount:
      std::snprintf(Text, sizeof Text,
                    "%d fields where the first row has %d: is the separator right?",
                    static_cast<int>(Problem.Fields), static_cast<int>(Problem.Expected));
      return Text;
    default:
      return CsvProblemText(Problem.Problem);
  }
}
