// The command line's `-`: standard output as an export's target and standard
// input as an import's file, as command-line programs take them. A stream
// cannot appear whole or not at all as a file renamed into place does: what
// a failed or stopped export wrote into a pipe stays written, and the
// program's exit status tells the reader.
#pragma once

#include <cstdint>
#include <string>

#include "os/TOutputFile.h"

// Output "files" that all write to standard output; Commit flushes it.
TOutputFiles& StandardOutputFiles();

// Reads standard input to its end into Bytes. False with Errno set when a
// read failed, and with Errno EFBIG when it held more than Most bytes.
bool ReadStandardInput(std::string& Bytes, int64_t Most, int& Errno);

// What Path names when it is no regular file, in a few words for a message:
// "a folder", "a pipe (FIFO)", "a device", "a socket"; empty for a file and
// for nothing at all. Links are followed.
std::string SpecialFileKind(const std::string& Path);
