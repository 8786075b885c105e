#include "engine/TableCheck.h"

#include <algorithm>
#include <vector>

#include "engine/TSaveJournal.h"
#include "engine/TableFormat.h"

namespace {

// Text leaves no byte below a blank but tabs and line ends; a table's header
// is mostly zeros.
bool LooksLikeText(const uint8_t* Bytes, int32_t Count) {
  return std::none_of(Bytes, Bytes + Count, [](uint8_t B) {
    return B < 0x20 && B != '\t' && B != '\n' && B != '\r' && B != '\f';
  });
}

bool AllZero(const uint8_t* Bytes, int32_t Count) {
  return std::all_of(Bytes, Bytes + Count, [](uint8_t B) { return B == 0; });
}

}  // namespace

std::string WhyNotATable(TTableFile& File, int64_t Size, const TFieldCodec& Codec) {
  if (Size == 0) return {};
  // The header and the first slots in one read from the start: one small
  // read, whatever the table's size.
  const int32_t RecordSize = Codec.RecordSize();
  const int32_t Slots = std::min(SlotCount(Size, RecordSize), kCheckedSlots);
  std::vector<uint8_t> Bytes(static_cast<size_t>(HeaderSize + Slots * RecordSize));
  const int32_t Got = File.ReadAt(0, Bytes.data(), static_cast<int32_t>(Bytes.size()));
  if (Got < 0) return "it could not be read";
  const uint8_t* Header = Bytes.data();
  if (LooksLikeText(Header, std::min(Got, HeaderSize)))
    return "it holds text (a CSV or text file?), not records";
  if (Got < HeaderSize) return "it is shorter than a table's header (1021 bytes)";
  // Nothing ever writes bytes 4..511; 512..1020 hold the save journal's
  // entry while a save is under way, and zeros otherwise.
  if (!AllZero(Header + 4, TSaveJournal::kEntryOffset - 4))
    return "bytes 4 to 511 of its header, zero in every table, are not";
  if (!AllZero(Header + TSaveJournal::kEntryOffset, TSaveJournal::kEntrySize) &&
      !TSaveJournal::HoldsEntry(Header, RecordSize))
    return "bytes 512 to 1020 of its header hold neither zeros nor an unfinished save";
  if (Got != static_cast<int32_t>(Bytes.size())) return "it could not be read";

  for (int32_t Slot = 0; Slot < Slots; ++Slot) {
    const uint8_t* Record = Header + SlotOffset(Slot, RecordSize);
    for (int32_t FieldNo = 0; FieldNo < Codec.FieldCount(); ++FieldNo) {
      const TFieldDesc& Field = Codec.Field(FieldNo);
      if (Field.Kind != fkString) continue;
      const uint8_t Length = Record[Codec.FieldOffset(FieldNo)];
      if (Length > Field.Size)
        return "record " + std::to_string(Slot + 1) + "'s " + Field.Name + " claims " +
               std::to_string(Length) + " characters, more than its " + std::to_string(Field.Size);
    }
  }
  return {};
}
