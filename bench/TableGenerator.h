// Makes the benchmark's name tables: made-up names with shared prefixes, in
// mixed case, common ones far more often than rare ones (so that a sort meets
// large groups of equal keys), and every ID once in shuffled order. The same
// record count always gives the same bytes.
#pragma once

#include <cstdint>
#include <string>

// Writes a table of Records records to Path in large sequential writes and
// waits until it is on the disk, so that no write-back runs while it is
// measured. False when it could not be written.
bool WriteNameTable(const std::string& Path, int32_t Records);
