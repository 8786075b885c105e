// Helpers for the vCard tests: the names a read gave, and a read that feeds
// the bytes in blocks of a chosen size, as a file is read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "CsvFixture.h"
#include "exchange/VcardCards.h"
#include "exchange/VcardImport.h"

inline std::vector<TNames> NamesOf(const TVcardImportResult& Result) {
  std::vector<TNames> Names;
  for (int64_t i = 0; i < Result.Names.Count(); ++i)
    Names.push_back(
        {std::string(Result.Names.LastName(i)), std::string(Result.Names.FirstName(i))});
  return Names;
}

// Reads Bytes, read as Encoding, fed Block bytes at a time.
inline TVcardImportResult ReadInBlocks(std::string_view Bytes, TTextEncoding Encoding, size_t Block,
                                       const TCsvImportOptions& Options = {}) {
  TVcardImportResult Result;
  TVcardCards Cards(Options, Encoding, 1000, -1, Result);
  for (size_t Pos = 0; Pos < Bytes.size(); Pos += Block) Cards.Feed(Bytes.substr(Pos, Block));
  Cards.Finish(false);
  return Result;
}
