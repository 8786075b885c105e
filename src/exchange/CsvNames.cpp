// The names an import keeps, packed one after the other, and their encoding
// into the table's records.
#include <cstring>

#include "exchange/CsvImport.h"
#include "os/LittleEndian.h"

// FStarts holds the offset of the row's first length byte, so a lookup needs no scan. Row is not
// checked and must lie in 0 to Count() - 1. The view points into FBytes, so an Add or Reserve that
// reallocates it leaves the view dangling.
std::string_view TCsvNames::LastName(int64_t Row) const {
  const char* Start = FBytes.data() + FStarts[static_cast<size_t>(Row)];
  return {Start + 1, static_cast<uint8_t>(Start[0])};
}

std::string_view TCsvNames::FirstName(int64_t Row) const {
  const char* Start = FBytes.data() + FStarts[static_cast<size_t>(Row)];
  // Steps over the last name: with "Smith" at offset 0, the first name's length byte is at 1 + 5 =
  // 6.
  Start += 1 + static_cast<uint8_t>(Start[0]);
  return {Start + 1, static_cast<uint8_t>(Start[0])};
}

void TCsvNames::EncodeRecords(int64_t First, int32_t Count, int32_t FirstId, uint8_t* Out,
                              const TNameLayout& Layout) const {
  for (int32_t i = 0; i < Count; ++i, Out += Layout.RecordSize) {
    std::memset(Out, 0, static_cast<size_t>(Layout.RecordSize));
    // Added as unsigned, since a signed sum past the largest int32_t would be undefined behaviour.
    StoreLittleInt32(Out + Layout.IdOffset, static_cast<int32_t>(static_cast<uint32_t>(FirstId) +
                                                                 static_cast<uint32_t>(i)));
    const std::string_view Last = LastName(First + i);
    const std::string_view FirstName_ = FirstName(First + i);
    Out[Layout.LastNameOffset] = static_cast<uint8_t>(Last.size());
    std::memcpy(Out + Layout.LastNameOffset + 1, Last.data(), Last.size());
    Out[Layout.FirstNameOffset] = static_cast<uint8_t>(FirstName_.size());
    std::memcpy(Out + Layout.FirstNameOffset + 1, FirstName_.data(), FirstName_.size());
  }
}

// The start is noted before FBytes grows. Each length must fit one byte; DecodeName's limit of 80
// keeps it so.
void TCsvNames::Add(std::string_view Last, std::string_view First) {
  FStarts.push_back(static_cast<uint32_t>(FBytes.size()));
  FBytes.push_back(static_cast<char>(Last.size()));
  FBytes.append(Last);
  FBytes.push_back(static_cast<char>(First.size()));
  FBytes.append(First);
}

void TCsvNames::Reserve(size_t Rows, size_t Bytes) {
  FStarts.reserve(Rows);
  FBytes.reserve(Bytes);
}
