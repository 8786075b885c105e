// The single-byte code page in which the table stores its texts, Windows-1252,
// and its conversion to and from Qt's strings. Decoding is total: each of the
// 256 byte values maps to exactly one character (the five bytes the code page
// leaves unassigned map to the C1 controls of the same value), so bytes read
// from a file always come back unchanged when encoded.
#pragma once

#include <QString>
#include <string>
#include <string_view>

QString FromCp1252(std::string_view Bytes);
// Encodes Text; characters the code page cannot hold become '?'. Callers that
// must not lose anything check IsCp1252Text first.
std::string ToCp1252(const QString& Text);
bool IsCp1252Text(const QString& Text);
