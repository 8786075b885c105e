// The kernel's page cache as the benchmark sees a table file: how much of the
// file it holds, and a way to empty it of the file, so that every figure can
// say whether it was taken warm or cold. Linux (mincore, posix_fadvise); in a
// virtual machine the host may still hold what the guest dropped.
#pragma once

#include <string>

// The fraction of the file's pages that are in the page cache now, from 0 to
// 1; -1 when it cannot be told.
double ResidentFraction(const std::string& Path);

// Writes back and then drops the file's pages from the page cache. False when
// the file could not be opened or the kernel refused.
bool DropFromCache(const std::string& Path);
