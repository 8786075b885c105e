/*
 * Turns blocks of file bytes into UTF-8 and maps encodings to and from their names. UTF-8 is
 * passed on and Windows-1252 handed to AppendCp1252AsUtf8, while UTF-16 bytes are paired into
 * units for PutUtf16. FCut and FHigh carry a split unit or surrogate pair into the next block, so
 * blocks must come in file order, with Finish after the last.
 */
#include "exchange/TextDecoder.h"

#include <algorithm>

#include "exchange/CodePage.h"

namespace {

struct TEncodingName {
  TTextEncoding Encoding;
  const char* Name;
};
constexpr TEncodingName kNames[] = {
    {TTextEncoding::Detect, "detect"},
    {TTextEncoding::Utf8, "UTF-8"},
    {TTextEncoding::Utf16Le, "UTF-16LE"},
    {TTextEncoding::Utf16Be, "UTF-16BE"},
    {TTextEncoding::Windows1252, "Windows-1252"},
};

// Lower case, without hyphens and underscores: "utf-16le", "UTF16LE" and
// "utf_16_le" are one name.
std::string Folded(std::string_view Name) {
  std::string Out;
  for (const char Ch : Name) {
    if (Ch == '-' || Ch == '_') continue;
    Out.push_back(Ch >= 'A' && Ch <= 'Z' ? static_cast<char>(Ch + ('a' - 'A')) : Ch);
  }
  return Out;
}

}  // namespace

const char* TextEncodingName(TTextEncoding Encoding) {
  for (const TEncodingName& Entry : kNames)
    if (Entry.Encoding == Encoding) return Entry.Name;
  return "?";
}

bool TextEncodingFromName(std::string_view Name, TTextEncoding& Encoding) {
  const std::string Key = Folded(Name);
  // The table's names are folded too, so "UTF-16LE" and the key "utf16le" meet.
  for (const TEncodingName& Entry : kNames)
    if (Folded(Entry.Name) == Key) {
      Encoding = Entry.Encoding;
      return true;
    }
  // Compared with the folded key, so "CP-1252" and "Latin_1" match as well.
  if (Key == "cp1252" || Key == "latin1" || Key == "ansi") {
    Encoding = TTextEncoding::Windows1252;
    return true;
  }
  return false;
}

size_t ByteOrderMarkLength(std::string_view Text, TTextEncoding Encoding) {
  switch (Encoding) {
    case TTextEncoding::Utf8:
      return Text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    case TTextEncoding::Utf16Le:
      return Text.starts_with("\xFF\xFE") ? 2 : 0;
    case TTextEncoding::Utf16Be:
      return Text.starts_with("\xFE\xFF") ? 2 : 0;
    // Detect gives 0 whatever the text begins with, so the encoding has to be settled first.
    case TTextEncoding::Detect:
    case TTextEncoding::Windows1252:
      break;
  }
  return 0;
}

// Surrogates are not refused: 0xD800 becomes ED A0 80, the form PutUtf16 needs for a lone one.
void AppendUtf8(char32_t Code, std::string& Out) {
  if (Code < 0x80) {
    Out.push_back(static_cast<char>(Code));
  } else if (Code < 0x800) {
    Out.push_back(static_cast<char>(0xC0 | Code >> 6));
    Out.push_back(static_cast<char>(0x80 | (Code & 0x3F)));
  } else if (Code < 0x10000) {
    Out.push_back(static_cast<char>(0xE0 | Code >> 12));
    Out.push_back(static_cast<char>(0x80 | (Code >> 6 & 0x3F)));
    Out.push_back(static_cast<char>(0x80 | (Code & 0x3F)));
  } else {
    Out.push_back(static_cast<char>(0xF0 | Code >> 18));
    Out.push_back(static_cast<char>(0x80 | (Code >> 12 & 0x3F)));
    Out.push_back(static_cast<char>(0x80 | (Code >> 6 & 0x3F)));
    Out.push_back(static_cast<char>(0x80 | (Code & 0x3F)));
  }
}

// A lone surrogate is kept as its own code unit, in UTF-8's three-byte form
// (which UTF-8 readers take for malformed), so that the import can name the
// unit the file holds rather than a replacement character.
void TTextDecoder::PutUtf16(char16_t Unit, std::string& Out) {
  const bool High = Unit >= 0xD800 && Unit <= 0xDBFF;
  const bool Low = Unit >= 0xDC00 && Unit <= 0xDFFF;
  if (FHigh) {
    if (Low) {
      // Each half gives ten bits: D83D DE00 is 0x10000 + 0xF400 + 0x200 = 0x1F600.
      AppendUtf8(0x10000 + ((FHigh - 0xD800) << 10) + (Unit - 0xDC00), Out);
      FHigh = 0;
      return;
    }
    // No low half followed, so the waiting unit goes out alone, before Unit, which may itself be a
    // high surrogate that has to wait.
    AppendUtf8(FHigh, Out);
    FHigh = 0;
  }
  if (High)
    FHigh = Unit;
  else
    AppendUtf8(Unit, Out);
}

void TTextDecoder::Decode(std::string_view Bytes, std::string& Out) {
  switch (FEncoding) {
    case TTextEncoding::Detect:
    case TTextEncoding::Utf8:
      Out.append(Bytes);
      return;
    case TTextEncoding::Windows1252:
      AppendCp1252AsUtf8(Bytes, Out);
      return;
    case TTextEncoding::Utf16Le:
    case TTextEncoding::Utf16Be:
      break;
  }
  const bool Little = FEncoding == TTextEncoding::Utf16Le;
  const auto Unit = [Little](unsigned char A, unsigned char B) {
    return static_cast<char16_t>(Little ? (B << 8 | A) : (A << 8 | B));
  };
  size_t Pos = 0;
  // The byte left over from the block before is this unit's first half; an empty block leaves it
  // waiting.
  if (!FCut.empty() && !Bytes.empty()) {
    PutUtf16(Unit(static_cast<unsigned char>(FCut[0]), static_cast<unsigned char>(Bytes[0])), Out);
    FCut.clear();
    Pos = 1;
  }
  Out.reserve(Out.size() + (Bytes.size() - Pos) / 2);
  for (; Pos + 1 < Bytes.size(); Pos += 2)
    PutUtf16(
        Unit(static_cast<unsigned char>(Bytes[Pos]), static_cast<unsigned char>(Bytes[Pos + 1])),
        Out);
  if (Pos < Bytes.size()) FCut.assign(1, Bytes[Pos]);
}

void TTextDecoder::Finish(std::string& Out) {
  // The surrogate goes first because it was read before the odd byte.
  if (FHigh) AppendUtf8(FHigh, Out);
  if (!FCut.empty()) AppendUtf8(0xFFFD, Out);
  FHigh = 0;
  FCut.clear();
}

char16_t SurrogateAt(std::string_view Text, size_t Pos) {
  if (Pos + 3 > Text.size()) return 0;
  const auto Byte = [&](size_t i) { return static_cast<unsigned char>(Text[Pos + i]); };
  // A second byte of A0 or more is what marks a surrogate: ED 9F BF is the ordinary U+D7FF.
  if (Byte(0) != 0xED || Byte(1) < 0xA0 || Byte(1) > 0xBF || (Byte(2) & 0xC0) != 0x80) return 0;
  // ED A0 80 gives 0xD000 | 0x20 << 6 | 0 = 0xD800.
  return static_cast<char16_t>(0xD000 | (Byte(1) & 0x3F) << 6 | (Byte(2) & 0x3F));
}
