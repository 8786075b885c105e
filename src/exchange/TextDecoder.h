// The text encodings a CSV file comes in, and their conversion to UTF-8 a
// block at a time, so that a file is never held whole in a second form. A
// character cut at the end of a block is finished with the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class TTextEncoding {
  Detect,  // only in options: the file's first bytes decide
  Utf8,
  Utf16Le,
  Utf16Be,
  Windows1252,
};

// A name for messages and the command line: "UTF-8", "UTF-16LE", "UTF-16BE",
// "Windows-1252" (and "detect").
const char* TextEncodingName(TTextEncoding Encoding);
// The encoding a name gives, in any case, "CP1252" and "UTF16LE" also; false
// when it names none.
bool TextEncodingFromName(std::string_view Name, TTextEncoding& Encoding);

// The length of the byte-order mark Text begins with in Encoding, else 0.
size_t ByteOrderMarkLength(std::string_view Text, TTextEncoding Encoding);

class TTextDecoder {
 public:
  explicit TTextDecoder(TTextEncoding Encoding) : FEncoding(Encoding) {}
  // Appends the UTF-8 form of Bytes to Out. UTF-8 passes unchanged (its
  // names are checked, and a fault placed, where they are read); in UTF-16 a
  // lone surrogate keeps its code unit, in the three-byte form UTF-8 has no
  // place for, which no name can store (SurrogateAt tells it apart).
  void Decode(std::string_view Bytes, std::string& Out);
  // The end of the text: a high surrogate left alone is kept as above, an odd
  // byte left over becomes U+FFFD.
  void Finish(std::string& Out);

 private:
  void PutUtf16(char16_t Unit, std::string& Out);
  TTextEncoding FEncoding;
  std::string FCut;    // UTF-16: an odd byte waiting for its pair
  char16_t FHigh = 0;  // UTF-16: a high surrogate waiting for its low one
};

// The UTF-16 code unit of a lone surrogate that TTextDecoder kept at Pos in
// Text; 0 when none stands there.
char16_t SurrogateAt(std::string_view Text, size_t Pos);

// Appends the UTF-8 form of a code point.
void AppendUtf8(char32_t Code, std::string& Out);
