// The name table's bytes as the tests, the benchmark and the fuzz target see
// them: one codec for a record and the header, written here once so that no
// tool restates the layout. It is independent of the engine on purpose: a
// test that read the file through the engine's own codec could not catch a
// fault in it.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// Byte offsets in a record of the name table. The 301 bytes after FirstName
// belong to no field.
constexpr int32_t kNameRecordSize = 467;
constexpr int32_t kNameHeaderSize = 1021;  // Counter in the first 4 bytes
constexpr int32_t kIdOffset = 0;
constexpr int32_t kLastNameOffset = 4;    // length byte, then up to 80 characters
constexpr int32_t kFirstNameOffset = 85;  // the same
constexpr int32_t kNameFieldSize = 80;

struct TNameRecord {
  int32_t Id = 0;
  std::string LastName;
  std::string FirstName;
  bool operator==(const TNameRecord&) const = default;
};
void PrintTo(const TNameRecord& Record, std::ostream* Out);

// Slot N's byte offset in the file.
constexpr int64_t NameSlotOffset(int64_t N) {
  return kNameHeaderSize + N * kNameRecordSize;
}

// Writes Record into Bytes (kNameRecordSize bytes): zero bytes but for the
// fields, LastName before FirstName.
void EncodeNameRecord(const TNameRecord& Record, uint8_t* Bytes);
std::vector<uint8_t> NameRecordBytes(const TNameRecord& Record);
TNameRecord DecodeNameRecord(const uint8_t* Bytes);

// A header holding Counter, the rest zero.
std::string NameHeaderBytes(int32_t Counter);
// A whole table: that header, then Records in slots 0, 1, ...
std::string NameTableBytes(const std::vector<TNameRecord>& Records, int32_t Counter);
// The same with Counter the number of records.
std::string NameTableBytes(const std::vector<TNameRecord>& Records);

int32_t LittleEndian32(const uint8_t* Bytes);
void PutLittleEndian32(int32_t Value, uint8_t* Bytes);

// A save journal entry as a foreign or crafted file may hold one: the header's
// bytes 512..1020 with the entry's fields and a checksum that matches them.
// Kind: 1 edit, 2 new record, 3 bulk append; Image: the record's bytes
// (empty for a bulk append).
inline constexpr int kJournalEntrySize = 509;  // header bytes 512..1020
inline constexpr int kJournalEntryHead = 36;
std::string JournalEntryBytes(uint8_t Kind, int32_t RecordSize, int32_t Slot, int32_t Counter,
                              int64_t Start, const std::vector<uint8_t>& Image);
