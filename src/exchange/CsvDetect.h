// What the first bytes of a CSV file say about how to read it: whether it is
// text at all, its encoding, its separator, and what its header's column
// names mean. Each guess looks only at the bytes given (the import hands the
// first megabyte), so that it answers at once however large the file; the
// user, or the command line, may overrule each one.
#pragma once

#include <string_view>

#include "exchange/TextDecoder.h"

// Whether Head is the beginning of a file that is not text: a zip archive (an
// .xlsx, .ods or .docx workbook among them), an old binary workbook, a PDF, an
// image, an executable, or bytes holding NULs or other control bytes that no
// text of names has. A UTF-16 file (with its NUL high bytes) is text.
bool LooksLikeNotText(std::string_view Head);

// The encoding of a file beginning with Head (the whole file when Whole): a
// byte-order mark decides; without one, UTF-16 whose every other byte is NUL
// in ASCII text; else UTF-8 when Head is valid UTF-8 (a character cut at the
// end of a partial head allowed), and Windows-1252 when it is not.
TTextEncoding DetectTextEncoding(std::string_view Head, bool Whole);

// The separator of the first records of Text (UTF-8, up to Whole's end or up
// to the last complete line): of comma, semicolon and tab, the one that
// occurs, outside quotes, the same number of times in the most records. On a
// tie a semicolon goes before a comma (a spreadsheet in a locale with a
// decimal comma writes "Müller;1,5") and a comma before a tab. Comma when
// none occurs (a file of one column).
char DetectCsvSeparator(std::string_view Text, bool Whole);

enum class TCsvColumnRole {
  Other,  // a name we do not know: not a sign of a header
  Known,  // a column of contact exports (e-mail, phone, middle name...)
  Id,
  LastName,
  FirstName,
  FullName,      // a whole name in one column, split on import
  MiddleName,    // joins the first name
  Organisation,  // a company contact's only name
};

// The meaning of a header field (UTF-8), in any case, with blanks,
// underscores and hyphens ignored: "Last Name", "last_name", "Last",
// "Surname", "Family (Name)", "Nachname", "Familienname", "Nom (de
// famille)", "Apellido(s)", "Cognome", "Achternaam" are LastName; "First
// (Name)", "Given (Name)", "Given Names", "Forename", "Vorname", "Prénom",
// "Nombre", "Nome", "Voornaam" are FirstName; "Name", "Full Name", "Display
// Name" are FullName; "Middle Name", "Additional Name(s)", "Second Name"
// are MiddleName; "Organization", "Organisation", "Organization Name",
// "Organization 1 - Name", "Company", "Firma", "Société", "Empresa" are
// Organisation.
TCsvColumnRole CsvColumnRole(std::string_view Field);
