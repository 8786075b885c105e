// The running program's own location, from the operating system.
#pragma once

#include <string>

// The executable's full path ("/usr/local/bin/nameform"); empty when the
// system cannot tell. Tests may override it with SetExePathForTesting.
std::string ExePath();
void SetExePathForTesting(const std::string& Path);
