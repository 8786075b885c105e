#include "engine/NameTableLayout.h"

bool NameLayoutOf(const TFieldCodec& Codec, TNameLayout& Layout) {
  // The field named Name of Kind (and, for a string, of the names' size):
  // its offset, or -1.
  const auto OffsetOf = [&](const char* Name, uint8_t Kind) {
    for (int32_t FieldNo = 0; FieldNo < Codec.FieldCount(); ++FieldNo) {
      const TFieldDesc& Desc = Codec.Field(FieldNo);
      if (Desc.Name == Name && Desc.Kind == Kind &&
          (Kind != fkString || Desc.Size == NameTable::kNameSize))
        return Codec.FieldOffset(FieldNo);
    }
    return -1;
  };
  TNameLayout Found;
  Found.RecordSize = Codec.RecordSize();
  Found.IdOffset = OffsetOf("ID", fkCounter);
  Found.LastNameOffset = OffsetOf("LastName", fkString);
  Found.FirstNameOffset = OffsetOf("FirstName", fkString);
  if (!Codec.ShapeFits() || Found.IdOffset < 0 || Found.LastNameOffset < 0 ||
      Found.FirstNameOffset < 0)
    return false;
  Layout = Found;
  return true;
}
