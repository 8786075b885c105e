// The nearest letters the table's code page has for a character it lacks:
// "ř" gives "r", "Ł" "L", "ǻ" "å", "ﬁ" "fi", a combining mark nothing. The
// table comes from Unicode's decompositions (scripts/gen-nearest-letters.py);
// letters Unicode does not decompose (a stroke, a bar) are listed by hand.
#pragma once

// The Windows-1252 bytes that stand for Code, or null when no letter is near
// enough (a Greek or Cyrillic letter, an emoji) and for the characters the
// code page has, which need none.
const char* NearestLetters(char32_t Code);
