// The table's code page: every byte comes back unchanged, and characters the
// code page lacks are refused or replaced.
#include <gtest/gtest.h>

#include "widgets/Cp1252.h"

TEST(Cp1252Test, EveryByteRoundTrips) {
  std::string All;
  for (int Byte = 0; Byte < 256; ++Byte) All.push_back(static_cast<char>(Byte));
  const QString Text = FromCp1252(All);
  EXPECT_EQ(Text.size(), 256);
  EXPECT_TRUE(IsCp1252Text(Text));
  EXPECT_EQ(ToCp1252(Text), All);
}

TEST(Cp1252Test, MapsTheHighCharactersAndRefusesOthers) {
  EXPECT_EQ(FromCp1252("\x80"), QString(QChar(0x20AC)));
  EXPECT_EQ(ToCp1252(QString::fromUtf8("M\xc3\xbcller \xe2\x82\xac")), "M\xfcller \x80");
  EXPECT_FALSE(IsCp1252Text(QString::fromUtf8("\xce\xa9")));  // Greek Omega
  EXPECT_EQ(ToCp1252(QString::fromUtf8("a\xce\xa9")), "a?");
}
