// Outputs and the table they are made from: every file the program writes for
// the user (a CSV export, a PDF, a vCard) passes this one check before
// anything is asked or created, so that no output takes the table's place,
// whether named by the table's own path, a symbolic link or a hard link.
#pragma once

#include <string>

// True when Target names the table at TablePath: the same device and inode,
// symbolic links followed. False when either names nothing (a file still to
// be made is no table) or TablePath is empty (no table open).
bool OutputIsTable(const std::string& TablePath, const std::string& Target);
