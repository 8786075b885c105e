// TDataForm: the sort index, which turns cursor positions into record slots
// while a sort field is set. Entry i stands for position i; its key is a short
// prefix of the sort field, so records agreeing in it keep their former order.
#include <algorithm>
#include <cstring>

#include "uDataForm.h"

namespace {

uint8_t AsciiLower(uint8_t Ch) {
  return (Ch >= 'A' && Ch <= 'Z') ? Ch + ('a' - 'A') : Ch;
}

int32_t IntegerKey(const TIndexEntry& Entry) {
  int32_t Value;
  std::memcpy(&Value, Entry.Key, sizeof Value);
  return Value;
}

std::string Lowered(std::string Text) {
  for (char& Ch : Text) Ch = static_cast<char>(AsciiLower(static_cast<uint8_t>(Ch)));
  return Text;
}

// Records read per file access while the index is built.
constexpr int64_t kBuildChunkBytes = 1 << 20;

}  // namespace

int32_t TDataForm::RecordSlot(int32_t Position) const {
  if (FSortField < 0 || Position < 0 || Position >= FIndexSize) return Position;
  return FIndex[Position].RecNo;
}

// The key rule: an integer goes into the first four bytes; a string goes in
// lower-cased (ASCII capitals only), at most seven characters and stopping at a
// NUL, followed by a NUL. The rest of the key is zero, so keys that agree up to
// their NUL are equal and the sort keeps such records in their former order.
void TDataForm::SetKey(TIndexEntry& Entry, const uint8_t* Buffer, int32_t FieldNo) {
  std::memset(Entry.Key, 0, sizeof Entry.Key);
  const TFieldValue Value = GetFieldValue(FieldNo, Buffer);
  if (const auto* Number = std::get_if<int32_t>(&Value)) {
    std::memcpy(Entry.Key, Number, sizeof *Number);
    return;
  }
  const std::string& Text = std::get<std::string>(Value);
  for (size_t i = 0; i < Text.size() && i < 7 && Text[i] != '\0'; ++i)
    Entry.Key[i] = AsciiLower(static_cast<uint8_t>(Text[i]));
}

void TDataForm::RefreshKey(int32_t Position) {
  if (Position < 0 || Position >= FIndexSize) return;
  SetKey(FIndex[Position], FRecord.get(), KeyField());
}

void TDataForm::BuildIndex() {
  if (FIndexValid) return;
  const int32_t Count = GetRecordCount();
  if (Count > FIndexSize) {
    FIndex.reset();
    FIndex = std::make_unique<TIndexEntry[]>(static_cast<size_t>(Count));
    FIndexSize = Count;
  }

  // One sequential pass over the slots, many records per read.
  const int32_t RecordSize = GetRecordSize();
  const int32_t PerChunk =
      static_cast<int32_t>(std::max<int64_t>(kBuildChunkBytes / RecordSize, 1));
  std::vector<uint8_t> Chunk(static_cast<size_t>(PerChunk) * static_cast<size_t>(RecordSize));
  const int32_t Field = KeyField();
  bool ReadFailed = false;
  for (int32_t First = 0; First < FIndexSize; First += PerChunk) {
    const int32_t InChunk = std::min(PerChunk, FIndexSize - First);
    const int32_t Want = InChunk * RecordSize;
    int32_t Got = ReadFailed ? -1 : FFile->ReadAt(SlotOffset(First), Chunk.data(), Want);
    if (Got < 0) {
      ReadFailed = true;
      Got = 0;
    }
    // Slots the file does not hold (it shrank, or a read failed) get zero keys.
    if (Got < Want) std::memset(Chunk.data() + Got, 0, static_cast<size_t>(Want - Got));
    for (int32_t k = 0; k < InChunk; ++k) {
      TIndexEntry& Entry = FIndex[First + k];
      Entry.RecNo = First + k;
      SetKey(Entry, Chunk.data() + static_cast<size_t>(k) * RecordSize, Field);
    }
  }
  if (ReadFailed) SetReadError(true);
  FIndexValid = true;
}

// Ascending by key; entries with equal keys keep their order. Integer keys
// compare as signed numbers, string keys byte by byte over all eight bytes,
// and a field of any other kind leaves the order alone.
void TDataForm::SortIndex() {
  BuildIndex();
  if (FIndexSize < 2) return;
  const int32_t Field = KeyField();
  if (Field >= static_cast<int32_t>(FFieldDescs.size())) return;
  TIndexEntry* Begin = FIndex.get();
  TIndexEntry* End = Begin + FIndexSize;
  switch (FFieldDescs[static_cast<size_t>(Field)].Kind) {
    case fkInteger:
    case fkCounter:
      std::stable_sort(Begin, End, [](const TIndexEntry& A, const TIndexEntry& B) {
        return IntegerKey(A) < IntegerKey(B);
      });
      break;
    case fkString:
      std::stable_sort(Begin, End, [](const TIndexEntry& A, const TIndexEntry& B) {
        return std::memcmp(A.Key, B.Key, sizeof A.Key) < 0;
      });
      break;
    default:
      break;
  }
}

bool TDataForm::CompareRecords(const uint8_t* RecA, const uint8_t* RecB, int32_t FieldNo) {
  const TFieldValue A = GetFieldValue(FieldNo, RecA);
  const TFieldValue B = GetFieldValue(FieldNo, RecB);
  if (std::holds_alternative<int32_t>(A) && std::holds_alternative<int32_t>(B))
    return std::get<int32_t>(A) <= std::get<int32_t>(B);
  // Unsigned byte order; a prefix sorts before the longer text.
  const std::string LowA = Lowered(std::get<std::string>(A));
  const std::string LowB = Lowered(std::get<std::string>(B));
  const size_t Common = std::min(LowA.size(), LowB.size());
  const int Order = std::memcmp(LowA.data(), LowB.data(), Common);
  if (Order != 0) return Order < 0;
  return LowA.size() <= LowB.size();
}
