/*
 * Converts name records to table bytes and back, moving integers byte by byte with shifts so the
 * result does not depend on the host's byte order. A record is encoded into a slot of fixed size,
 * slots are appended behind a header to make a whole table, and decoding reads the same offsets in
 * reverse. A journal entry is built apart from these, with its checksum worked out last from the
 * bytes already in place.
 */
#include "support/NameRecord.h"

#include <algorithm>
#include <cstring>

void PrintTo(const TNameRecord& Record, std::ostream* Out) {
  *Out << "{" << Record.Id << ", \"" << Record.LastName << "\", \"" << Record.FirstName << "\"}";
}

int32_t LittleEndian32(const uint8_t* Bytes) {
  // Each byte is widened to unsigned before its shift, so that a top byte of 0x80 or more never
  // shifts into an int's sign bit. Bytes 01 02 00 00 give 1 + 2 * 256 = 513.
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
  // Being written second, FirstName wins over an overlong LastName: 100 characters would fill
  // bytes 5 to 104, and those from 85 on are overwritten here while the length byte at 4 still
  // says 100. Even 255 characters from here end at byte 340, inside the record.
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
  // The length byte is taken as it stands, not cut to kNameFieldSize, so a damaged record decodes
  // to a name that runs on into the bytes after its field.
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

// The entry's layout and checksum as the journal writes them (64-bit FNV-1a
// of the head's first 28 bytes and of the image).
std::string JournalEntryBytes(uint8_t Kind, int32_t RecordSize, int32_t Slot, int32_t Counter,
                              int64_t Start, const std::vector<uint8_t>& Image) {
  std::string Raw(kJournalEntrySize, '\0');
  auto* Bytes = reinterpret_cast<uint8_t*>(Raw.data());
  const auto Put = [Bytes](int At, uint64_t Value, int Count) {
    for (int i = 0; i < Count; ++i) Bytes[At + i] = static_cast<uint8_t>(Value >> (8 * i));
  };
  Put(0, 0x314A464E, 4);
  Bytes[4] = Kind;
  Put(8, static_cast<uint32_t>(RecordSize), 4);
  Put(12, static_cast<uint32_t>(Slot), 4);
  Put(16, static_cast<uint32_t>(Counter), 4);
  Put(20, static_cast<uint64_t>(Start), 8);
  // Image may hold at most 473 bytes (509 - 36); the caller must keep to that, as no check is made
  // here. A name record's 467 fit.
  std::copy(Image.begin(), Image.end(), Bytes + kJournalEntryHead);
  uint64_t Hash = 0xcbf29ce484222325ull;
  const auto Mix = [&Hash](const uint8_t* From, size_t Count) {
    for (size_t i = 0; i < Count; ++i) Hash = (Hash ^ From[i]) * 0x100000001b3ull;
  };
  // The fields must all be in place before this, and the hash itself goes in only afterwards, at
  // byte 28, just past the part it covers.
  Mix(Bytes, 28);
  Mix(Bytes + kJournalEntryHead, Image.size());
  Put(28, Hash, 8);
  return Raw;
}
