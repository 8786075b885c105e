// String helpers shared by the forms: splitting the executable's path and the
// integer conversion that list-view cells go through.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The leading part of Path up to and including its last "/"; empty when the
// path holds none. Works on single bytes.
std::string PathPart(std::string_view Path);

// The integer conversion of list-view cells: leading spaces, then an optionally
// signed decimal number within the signed 32-bit range, or "$" followed by one
// to eight hexadecimal digits (taken as the 32-bit pattern). Nothing may
// follow. Anything else, the empty text included, gives no value.
std::optional<int32_t> StrToInt32(std::string_view Text);
