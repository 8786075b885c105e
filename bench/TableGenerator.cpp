/*
 * Builds a table file from one seeded random generator: two pools of syllable names first, then a
 * shuffled list of IDs, then the records, encoded in batches and written after the header. The
 * shuffle and the name picks draw from the same generator, so adding, dropping or reordering a
 * draw changes the bytes that follow. A failed write stops the batches, and the result also covers
 * the flush and the close.
 */
#include "TableGenerator.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <numeric>
#include <random>
#include <vector>

#include "support/NameRecord.h"

namespace {

class TNames {
 public:
  explicit TNames(uint32_t Seed) : FRandom(Seed) {
    const char* Syllables[] = {"an",  "ber", "car", "del", "en",  "fer", "gar", "hal",
                               "in",  "jor", "kel", "lan", "mar", "nor", "or",  "per",
                               "qui", "ros", "san", "ter", "ul",  "ver", "wil", "xan",
                               "yor", "zel", "son", "ton", "ley", "man", "ing", "ham"};
    const char* Prefixes[] = {"", "", "", "", "", "Mc", "Mac", "Van", "De", "St", "Del", "O"};
    auto Make = [&](bool Prefixed) {
      std::string Name = Prefixed ? Prefixes[FRandom() % std::size(Prefixes)] : "";
      const int Parts = 1 + static_cast<int>(FRandom() % 4);
      for (int i = 0; i < Parts; ++i) Name += Syllables[FRandom() % std::size(Syllables)];
      Name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(Name[0])));
      return Name;
    };
    for (int i = 0; i < 20000; ++i) FLast.push_back(Make(true));
    for (int i = 0; i < 3000; ++i) FFirst.push_back(Make(false));
  }

  // Common names come up far more often than rare ones, and in any case.
  std::string Pick(const std::vector<std::string>& Pool) {
    const double U = std::uniform_real_distribution<double>(0, 1)(FRandom);
    // Cubing U pulls the picks towards the front of the pool: 0.5 becomes 0.125, index 2500 of
    // 20000, so about half the picks come from the first eighth.
    std::string Name = Pool[static_cast<size_t>(U * U * U * static_cast<double>(Pool.size()))];
    switch (FRandom() % 10) {
      case 0:
        for (char& Ch : Name) Ch = static_cast<char>(std::toupper(static_cast<unsigned char>(Ch)));
        break;
      case 1:
        for (char& Ch : Name) Ch = static_cast<char>(std::tolower(static_cast<unsigned char>(Ch)));
        break;
      case 2:
        // Flips the case of about half the letters: bit 0x20 is all that separates 'A' (0x41) from
        // 'a' (0x61), and the names hold ASCII letters only.
        for (char& Ch : Name)
          if (FRandom() % 2) Ch = static_cast<char>(Ch ^ 0x20);
        break;
      default:
        break;
    }
    return Name;
  }
  std::string Last() { return Pick(FLast); }
  std::string First() { return Pick(FFirst); }
  std::mt19937& Random() { return FRandom; }

 private:
  std::mt19937 FRandom;
  std::vector<std::string> FLast;
  std::vector<std::string> FFirst;
};

}  // namespace

bool WriteNameTable(const std::string& Path, int32_t Records) {
  TNames Names(20261216u + static_cast<uint32_t>(Records));
  std::vector<int32_t> Ids(static_cast<size_t>(Records));
  std::iota(Ids.begin(), Ids.end(), 0);
  std::shuffle(Ids.begin(), Ids.end(), Names.Random());

  const int Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (Fd < 0) return false;
  constexpr int32_t PerWrite = 16384;
  std::vector<uint8_t> Buffer(static_cast<size_t>(PerWrite) * kNameRecordSize);
  bool Ok = true;
  auto Write = [&](const void* Data, size_t Count) {
    auto* Bytes = static_cast<const uint8_t*>(Data);
    // write may take fewer bytes than asked, so the loop goes on from where it stopped; an error
    // or a zero count clears Ok, which ends the loop.
    while (Ok && Count > 0) {
      const ssize_t Done = ::write(Fd, Bytes, Count);
      if (Done <= 0) Ok = false;
      Bytes += Done;
      Count -= static_cast<size_t>(Done);
    }
  };
  const std::string Header = NameHeaderBytes(Records);
  Write(Header.data(), Header.size());
  TNameRecord Record;
  for (int32_t First = 0; First < Records && Ok; First += PerWrite) {
    // The last batch may be short: 20000 records go out as 16384 and 3616.
    const int32_t Count = std::min(PerWrite, Records - First);
    for (int32_t k = 0; k < Count; ++k) {
      Record.Id = Ids[static_cast<size_t>(First + k)];
      Record.LastName = Names.Last();
      Record.FirstName = Names.First();
      EncodeNameRecord(Record, Buffer.data() + static_cast<size_t>(k) * kNameRecordSize);
    }
    Write(Buffer.data(), static_cast<size_t>(Count) * kNameRecordSize);
  }
  Ok = Ok && ::fsync(Fd) == 0;
  // close stands before Ok so that the descriptor is released even after a failed write.
  return ::close(Fd) == 0 && Ok;
}
