#include <gtest/gtest.h>

#include <string>

#include "exchange/CodePage.h"
#include "os/Cp1252Table.h"

TEST(CodePageTest, EveryCodePageByteComesBackUnchangedThroughUtf8) {
  for (int Byte = 0; Byte < 256; ++Byte) {
    const std::string Bytes(1, static_cast<char>(Byte));
    std::string Text;
    AppendCp1252AsUtf8(Bytes, Text);
    EXPECT_TRUE(IsValidUtf8(Text)) << Byte;
    std::string Back;
    size_t BadOffset = 0;
    EXPECT_TRUE(AppendUtf8AsCp1252(Text, Back, BadOffset)) << Byte;
    EXPECT_EQ(Back, Bytes) << Byte;
  }
}

TEST(CodePageTest, CodePageCharactersBecomeTheirUtf8Forms) {
  const struct {
    const char* Bytes;
    const char* Utf8;
  } Cases[] = {
      {"Smith", "Smith"},
      {"Zo\xEB", "Zo\xC3\xAB"},  // e with diaeresis, as in Latin-1
      {"\x80", "\xE2\x82\xAC"},  // the euro sign, from the bytes 80-9F
      {"\x9F", "\xC5\xB8"},      // Y with diaeresis
      {"\x81", "\xC2\x81"},      // an unassigned byte, its C1 control
      {"\x8A"
       "koda",
       "\xC5\xA0"
       "koda"},  // S with caron
  };
  for (const auto& Case : Cases) {
    std::string Text;
    AppendCp1252AsUtf8(Case.Bytes, Text);
    EXPECT_EQ(Text, Case.Utf8) << Case.Bytes;
  }
}

TEST(CodePageTest, MalformedUtf8IsRefused) {
  const struct {
    std::string Text;
    bool Valid;
  } Cases[] = {
      {"", true},
      {"plain ASCII, longer than eight bytes", true},
      {"\xC3\xA9", true},              // two bytes
      {"\xE2\x82\xAC", true},          // three bytes
      {"\xF0\x9F\x98\x80", true},      // four bytes
      {"\xF4\x8F\xBF\xBF", true},      // U+10FFFF, the last code point
      {"\xC3", false},                 // cut off
      {"abcdefgh\xE2\x82", false},     // cut off after an ASCII run
      {"\xC0\xAF", false},             // an overlong '/'
      {"\xE0\x80\xAF", false},         // the same in three bytes
      {"\xED\xA0\x80", false},         // a surrogate
      {"\xF4\x90\x80\x80", false},     // past U+10FFFF
      {"\x80", false},                 // a continuation byte alone
      {"\xFF", false},                 // never in UTF-8
      {"M\xFCller", false},            // Windows-1252 text
      {std::string("a\0b", 3), true},  // a NUL is a character
  };
  for (const auto& Case : Cases) EXPECT_EQ(IsValidUtf8(Case.Text), Case.Valid) << Case.Text;
}

TEST(CodePageTest, CharactersWithoutAByteAreFoundAtTheirFirstByte) {
  const struct {
    const char* Text;
    bool Encodable;
    size_t BadOffset;
  } Cases[] = {
      {"M\xC3\xBCller", true, 0},
      {"\xE2\x82\xAC"
       "uro",
       true, 0},
      {"ab\xCE\xA9"
       "c",
       false, 2},  // Greek Omega
      {"\xC5\x81"
       "od\xC5\xBA",
       false, 0},                       // Polish L with stroke
      {"x\xF0\x9F\x98\x80", false, 1},  // an emoji
      {"ok\xFF", false, 2},             // malformed
  };
  for (const auto& Case : Cases) {
    std::string Bytes;
    size_t BadOffset = 0;
    EXPECT_EQ(AppendUtf8AsCp1252(Case.Text, Bytes, BadOffset), Case.Encodable) << Case.Text;
    EXPECT_EQ(IsCp1252Encodable(Case.Text), Case.Encodable) << Case.Text;
    if (!Case.Encodable) {
      EXPECT_EQ(BadOffset, Case.BadOffset) << Case.Text;
    }
  }
}

TEST(CodePageTest, ControlBytesAreExactlyThoseThatDecodeToUnicodeControls) {
  for (int Byte = 0; Byte < 256; ++Byte) {
    const char16_t Ch = Cp1252Char(static_cast<uint8_t>(Byte));
    const bool Control = Ch < 0x20 || (Ch >= 0x7F && Ch <= 0x9F);
    EXPECT_EQ(IsCp1252Control(static_cast<unsigned char>(Byte)), Control) << Byte;
  }
}
