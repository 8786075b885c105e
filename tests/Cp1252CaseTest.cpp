// The engine's case table, which has no Qt, held against Unicode's simple
// case folding as Qt knows it, for every pair of bytes of the code page.
#include <gtest/gtest.h>

#include <QChar>
#include <QString>

#include "engine/Cp1252Case.h"
#include "widgets/Cp1252.h"

namespace {

char16_t Folded(int Byte) {
  const char Ch = static_cast<char>(Byte);
  return FromCp1252(std::string_view(&Ch, 1)).at(0).toCaseFolded().unicode();
}

TEST(Cp1252Case, TwoBytesFoldAlikeExactlyWhenUnicodeFoldsTheirCharactersAlike) {
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b)
      ASSERT_EQ(kCp1252Fold[a] == kCp1252Fold[b], Folded(a) == Folded(b)) << a << " " << b;
}

TEST(Cp1252Case, TheOtherCaseFoldsAlikeAndGoesBack) {
  for (int b = 0; b < 256; ++b) {
    const uint8_t Other = kCp1252OtherCase[b];
    EXPECT_EQ(kCp1252Fold[Other], kCp1252Fold[b]) << b;
    EXPECT_EQ(kCp1252OtherCase[Other], b) << b;
  }
}

}  // namespace
