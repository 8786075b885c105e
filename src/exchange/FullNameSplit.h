// A full name in one column ("Name", "Full Name", "Display Name") split into
// the table's LastName and FirstName the way people write names: "Müller,
// Hans" (the last name first, as lists and directories write it) and "Hans
// Müller" (the last name last), with name particles, titles and suffixes.
#pragma once

#include <string>
#include <string_view>

struct TSplitName {
  std::string LastName;
  std::string FirstName;
};

// The rule a caller may rely on:
// - Words are separated by blanks and tabs; a run of them becomes one blank,
//   and neither part begins or ends with one.
// - At the first comma the last name comes first ("Müller, Hans"), unless
//   all that follows the comma is a suffix or a title ("Martin Luther King,
//   Jr."). Else the last word is the last name ("Hans Müller"); a single
//   word is a last name.
// - Particles (de, de la, del, della, di, da, dos, du, van, van der, van den,
//   von, von der, zu, ten, ter, le, la, bin, ibn, al; any case) before the
//   last word belong to the last name ("Ludwig van Beethoven"), and so do
//   those at the end of the first name in the comma form ("Beethoven,
//   Ludwig van"). A capitalised particle that is the first word is a first
//   name ("Van Morrison"); written in lower case it is a particle ("de
//   Gaulle").
// - Titles (Dr, Prof, Mr, Mrs, Ms, Herr, Frau; with or without a dot, any
//   case) before the first name are left out. Suffixes (Jr, Sr, II, III, IV)
//   stay, after the last name ("King Jr."): they tell a father from his son.
// - A word is never left out when it is the name's only one ("Dr." stays a
//   last name), so a name with a word never gives two empty parts.
// Works on UTF-8 and on the table's code page alike: only ASCII bytes are
// looked at, and every other byte is copied as it stands.
TSplitName SplitFullName(std::string_view FullName);
