// A full name in one column ("Name", "Full Name", "Display Name") split into
// the table's LastName and FirstName: "Müller, Hans" at the first comma (the
// last name first, as lists and directories write it), "Hans Müller" at the
// last blank (the last name last, as people write it). Blanks around each
// part are dropped; a single word is a last name.
#pragma once

#include <string_view>

struct TSplitName {
  std::string_view LastName;
  std::string_view FirstName;
};

// Works on UTF-8 and on the table's code page alike: only the ASCII comma
// and blank are looked for. The parts are views into FullName.
TSplitName SplitFullName(std::string_view FullName);
