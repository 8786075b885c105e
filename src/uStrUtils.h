// String helpers shared by the forms: splitting the executable's path, the
// single-byte character set in which the table stores its texts, and the
// integer conversion that list-view cells go through.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The leading part of Path up to and including its last "/"; empty when the
// path holds none. Works on single bytes.
std::string PathPart(std::string_view Path);

// Texts are stored as single bytes in the Windows-1252 code page. Decoding is
// total: each of the 256 byte values maps to exactly one character (the five
// bytes the code page leaves unassigned map to the C1 controls of the same
// value), so bytes read from a file always come back unchanged when encoded.
QString FromCp1252(std::string_view Bytes);
// Encodes Text; characters the code page cannot hold become '?'. Callers that
// must not lose anything check IsCp1252Text first.
std::string ToCp1252(const QString& Text);
bool IsCp1252Text(const QString& Text);

// The integer conversion of list-view cells: leading spaces, then an optionally
// signed decimal number within the signed 32-bit range, or "$" followed by one
// to eight hexadecimal digits (taken as the 32-bit pattern). Nothing may
// follow. Anything else, the empty text included, gives no value.
std::optional<int32_t> StrToInt32(std::string_view Text);
