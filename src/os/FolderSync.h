// Flushing the folder that holds a file, so that a file just created or
// renamed there is still named after a power cut: flushing the file puts its
// bytes on the disk, not the folder's entry for it.
#pragma once

#include <string>

// Flushes the folder that holds Path (through any symbolic link). False when
// the folder could not be opened or flushed.
bool SyncFolderOf(const std::string& Path);
