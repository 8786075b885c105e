// One vCard content line taken apart: its group, name, parameters and value,
// and the value's decoding as the three versions write it. A line reads
//   [group.]NAME[;PARAM[=VALUE[,VALUE]]]...:value
// where 2.1 also writes a parameter's value alone (";QUOTED-PRINTABLE") and
// 3.0 and 4.0 may quote a parameter's value, which may then hold ; : and ,.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "exchange/TextDecoder.h"

enum class TVcardVersion { V21, V30, V40 };

struct TVcardProperty {
  bool Valid = false;      // a name and a colon were found
  std::string_view Name;   // without its group, as written (any case)
  std::string_view Value;  // everything after the colon, still encoded
  bool QuotedPrintable = false;
  // An ENCODING this reader does not decode (BASE64 on a name), as written.
  std::string_view OtherEncoding;
  std::string_view Charset;  // CHARSET's value as written; empty when not given
};

// Parses Line, one unfolded content line. Blanks around the name are
// ignored; a line without a colon is not Valid.
TVcardProperty ParseVcardProperty(std::string_view Line);

// Whether Name is Wanted in any case (ASCII).
bool SameVcardName(std::string_view Name, std::string_view Wanted);

// The encoding a CHARSET names, false when this reader knows none:
// UTF-8, and Windows-1252 for ISO-8859-1, Latin-1 and US-ASCII too (the
// labels address books put on Windows-1252 text).
bool VcardCharset(std::string_view Name, TTextEncoding& Encoding);

// The bytes a quoted-printable value stands for: "=XX" (hex, any case) is a
// byte; an "=" before anything else stays. Soft line breaks are gone already:
// the unfolding joined those lines.
std::string DecodeQuotedPrintable(std::string_view Value);

// A text value's parts, unescaped: Structured splits at each ";" that is not
// escaped (N, ORG), Lists splits each part again at "," (3.0 and 4.0 write
// several additional names so); otherwise the value is one part of one item.
// 2.1 knows only "\;" (and "\\"); 3.0 and 4.0 also "\," and "\n" (a line
// break). Any other backslash is kept as written.
using TVcardParts = std::vector<std::vector<std::string>>;
TVcardParts SplitVcardValue(std::string_view Value, TVcardVersion Version, bool Structured,
                            bool Lists);
