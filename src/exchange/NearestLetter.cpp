/*
 * Binary search over kNearestLetters, which must stay sorted by ascending Code, or entries that
 * are there will be missed.
 */
#include "exchange/NearestLetter.h"

#include <algorithm>

#include "exchange/NearestLetterTable.h"

const char* NearestLetters(char32_t Code) {
  const auto* Found =
      std::lower_bound(kNearestLetters.begin(), kNearestLetters.end(), Code,
                       [](const TNearestLetter& Entry, char32_t Key) { return Entry.Code < Key; });
  return Found != kNearestLetters.end() && Found->Code == Code ? Found->Bytes : nullptr;
}
