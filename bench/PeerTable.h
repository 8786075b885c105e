// What the benchmark's peers are given and asked: the table's records as a
// CSV file, and one question, written here once so that every peer answers
// the same one as the name form. The question is the page of rows from an
// offset in the form's order on LastName: the lower-cased first 7 characters
// (only A to Z change case), then the record's slot, as the form's stable
// sort leaves equal keys.
#pragma once

#include <cstdint>
#include <string>

// Writes the Records records of the table file at TablePath to Csv as
// Slot,ID,LastName,FirstName lines without a header. The made-up names hold
// no commas or quotes, so nothing needs quoting. False on a failed read or
// write.
bool WriteTableCsv(const std::string& TablePath, int32_t Records, const std::string& Csv);

// The question in SQL, on a table Names(Slot, ID, LastName, FirstName): the
// IDs of Rows rows from Offset on. Both peers' lower() change only ASCII
// letters on these names, and both compare text bytewise, as the key does.
std::string MiddlePageQuery(int32_t Offset, int32_t Rows);
