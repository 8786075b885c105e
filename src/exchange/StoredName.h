// A name read from a file of names (UTF-8) turned into the bytes the table
// stores (Windows-1252), with the fault that keeps it out of the table when
// it cannot be stored as read. The vCard import checks every name here; the
// rules are the CSV import's, so that both refuse and change the same names.
#pragma once

#include <string>
#include <string_view>

enum class TNameFault {
  None,
  UnstorableCharacter,  // a character Windows-1252 has no byte for
  NameTooLong,          // more than the field's 80 characters
  ControlCharacter,     // a control character other than a line break or tab
  LineBreakOrTab,       // a line break or a tab
  InvalidUtf8,          // bytes that are not UTF-8
};

struct TStoredName {
  TNameFault Fault = TNameFault::None;
  // The character at fault; for InvalidUtf8 the first byte that is not UTF-8.
  char32_t Character = 0;
  bool Changed = false;  // nearest letters or blanks were stored
};

// Puts Text, UTF-8, into Out as the table's bytes. With Nearest, a character
// the code page lacks is stored as its nearest letters (NearestLetters) when
// it has any, and a line break or tab as a blank (a CRLF as one blank).
// On a fault Out holds the characters before it and nothing is to be stored.
TStoredName StoreName(std::string_view Text, bool Nearest, std::string& Out);
