// Files of the user's own that must never land on something planted: a new
// file written whole and flushed, never over an existing name and never
// through a link, and a private folder that is really the user's. The
// recovery of a given-up edit keeps its text this way.
#pragma once

#include <cstddef>
#include <string>

// The effective user the program runs as, for names of per-user folders.
unsigned CurrentUserId();

// Makes Folder (readable by the user alone) when it is missing. True only
// when Folder is then a real folder, not a link, owned by the current user.
bool OwnPrivateFolder(const std::string& Folder);

enum class TNewFileResult {
  Written,    // Path holds Size bytes of Data, flushed to the disk
  NameTaken,  // something is at Path already; nothing was written
  Failed,     // no file could be made or written; none is left at Path
};

// Creates Path (readable by the user alone) and writes Data into it. Never an
// existing file, never through a link; a file not written whole and flushed
// is removed again.
TNewFileResult WriteNewFile(const std::string& Path, const void* Data, size_t Size);
