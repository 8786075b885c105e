#include "support/NameRecord.h"

#include <algorithm>
#include <cstring>

void PrintTo(const TNameRecord& Record, std::ostream* Out) {
  *Out << "{" << Record.Id << ", \"" << Record.LastName << "\", \"" << Record.FirstName << "\"}";
}

int32_t LittleEndian32(const uint8_t* Bytes) {
  return static_cast<int32_t>(uint32_t{Bytes[0]} | uint32_t{Bytes[1]} << 8 |
                              uint32_t{Bytes[2]} << 16 | uint32_t{Bytes[3]} << 24);
}

void PutLittleEndian32(int32_t Value, uint8_t* Bytes) {
  const auto Bits = static_cast<uint32_t>(Value);
  for (int i = 0; i < 4; ++i) Bytes[i] = static_cast<uint8_t>(Bits >> (8 * i));
}

namespace {

// A name longer than its field runs on into the bytes after it, as in a
// damaged record; tests use that to build one. 255 characters at most.
void PutName(const std::string& Name, uint8_t* Field) {
  const size_t Length = std::min<size_t>(Name.size(), 255);
  Field[0] = static_cast<uint8_t>(Length);
  std::memcpy(Field + 1, Name.data(), Length);
}

}  // namespace

void EncodeNameRecord(const TNameRecord& Record, uint8_t* Bytes) {
  std::memset(Bytes, 0, kNameRecordSize);
  PutLittleEndian32(Record.Id, Bytes + kIdOffset);
  PutName(Record.LastName, Bytes + kLastNameOffset);
  PutName(Record.FirstName, Bytes + kFirstNameOffset);
}

std::vector<uint8_t> NameRecordBytes(const TNameRecord& Record) {
  std::vector<uint8_t> Bytes(kNameRecordSize);
  EncodeNameRecord(Record, Bytes.data());
  return Bytes;
}

TNameRecord DecodeNameRecord(const uint8_t* Bytes) {
  TNameRecord Record;
  Record.Id = LittleEndian32(Bytes + kIdOffset);
  Record.LastName.assign(reinterpret_cast<const char*>(Bytes + kLastNameOffset + 1),
                         Bytes[kLastNameOffset]);
  Record.FirstName.assign(reinterpret_cast<const char*>(Bytes + kFirstNameOffset + 1),
                          Bytes[kFirstNameOffset]);
  return Record;
}

std::string NameHeaderBytes(int32_t Counter) {
  std::string Bytes(kNameHeaderSize, '\0');
  PutLittleEndian32(Counter, reinterpret_cast<uint8_t*>(Bytes.data()));
  return Bytes;
}

std::string NameTableBytes(const std::vector<TNameRecord>& Records, int32_t Counter) {
  std::string Bytes = NameHeaderBytes(Counter);
  for (const TNameRecord& Record : Records) {
    const std::vector<uint8_t> Slot = NameRecordBytes(Record);
    Bytes.append(Slot.begin(), Slot.end());
  }
  return Bytes;
}

std::string NameTableBytes(const std::vector<TNameRecord>& Records) {
  return NameTableBytes(Records, static_cast<int32_t>(Records.size()));
}
