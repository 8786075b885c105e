/*
 * Turns a search text and a record layout into a test on raw record bytes. The constructor does
 * the work that depends only on the text: it folds the text, notes both case forms of its end
 * bytes and tries to read it as an ID. Matches then tries the ID and after it each text field,
 * where TextMatches picks possible starts by those end bytes and RestMatches confirms the middle.
 * FirstMatch and MarkMatches run Matches over consecutive records. Matching changes no member, so
 * the search's threads can share one matcher.
 */
#include "engine/TRecordMatcher.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

#include "engine/Cp1252Case.h"
#include "engine/TableFormat.h"
#include "os/LittleEndian.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A whole number: an optional minus, then only digits, within 32 bits.
bool WholeNumber(std::string_view Text, int32_t& Value) {
  if (Text.empty()) return false;
  const char* End = Text.data() + Text.size();
  const auto [Stop, Error] = std::from_chars(Text.data(), End, Value);
  // Stopping short of the end rejects texts such as "12a", which from_chars would otherwise read
  // as 12.
  return Error == std::errc() && Stop == End;
}

}  // namespace

TSearchLayout SearchLayoutOf(const TFieldCodec& Codec) {
  TSearchLayout Layout;
  Layout.HeaderSize = HeaderSize;
  Layout.RecordSize = Codec.RecordSize();
  for (int32_t i = 0; i < Codec.FieldCount(); ++i) {
    const TFieldDesc& Desc = Codec.Field(i);
    if (!Desc.Visible) continue;
    if (Desc.Kind == fkString)
      Layout.TextOffsets.push_back(Codec.FieldOffset(i));
    else if (Desc.Kind == fkCounter && Layout.IdOffset < 0)
      Layout.IdOffset = Codec.FieldOffset(i);
  }
  return Layout;
}

TRecordMatcher::TRecordMatcher(const TSearchLayout& Layout, std::string_view Text)
    : FRecordSize(Layout.RecordSize) {
  // Fields outside the record cannot hold text; they are left out rather
  // than read past the record.
  for (const int32_t Offset : Layout.TextOffsets)
    if (Offset >= 0 && Offset < FRecordSize - 1)
      FFields.emplace_back(Offset, FRecordSize - Offset - 1);
  FNeedle.reserve(Text.size());
  for (const char Ch : Text)
    FNeedle.push_back(static_cast<char>(kCp1252Fold[static_cast<uint8_t>(Ch)]));
  if (!FNeedle.empty()) {
    const auto First = static_cast<uint8_t>(FNeedle.front());
    const auto Last = static_cast<uint8_t>(FNeedle.back());
    FFirst[0] = First;
    FFirst[1] = kCp1252OtherCase[First];
    FLast[0] = Last;
    FLast[1] = kCp1252OtherCase[Last];
  }
  // The ID is four bytes long, so its offset must leave all four inside the record.
  if (Layout.IdOffset >= 0 && Layout.IdOffset <= FRecordSize - 4) {
    FIdOffset = Layout.IdOffset;
    FHasId = WholeNumber(Text, FId);
  }
}

bool TRecordMatcher::Matches(const uint8_t* Record) const {
  if (FHasId && LoadLittleInt32(Record + FIdOffset) == FId) return true;
  // TextMatches relies on this: with an empty text, its load at Size - 1 would begin before the
  // characters.
  if (FNeedle.empty()) return false;
  for (const auto& [Offset, Room] : FFields)
    if (TextMatches(Record + Offset, Room)) return true;
  return false;
}

// The bytes between the first and the last, which the quick test has not
// compared.
bool TRecordMatcher::RestMatches(const uint8_t* At) const {
  const size_t Size = FNeedle.size();
  // Written as j + 1 < Size because Size is unsigned; texts of one or two bytes have no middle and
  // pass at once.
  for (size_t j = 1; j + 1 < Size; ++j)
    if (kCp1252Fold[At[j]] != static_cast<uint8_t>(FNeedle[j])) return false;
  return true;
}

bool TRecordMatcher::TextMatches(const uint8_t* Field, int32_t Room) const {
  const int32_t Length = std::min<int32_t>(Field[0], Room);
  const auto Size = static_cast<int32_t>(FNeedle.size());
  if (Length < Size) return false;
  const uint8_t* Text = Field + 1;
  const int32_t LastStart = Length - Size;
#if defined(__SSE2__)
  // Sixteen starts at a time: where the first byte and the byte Size-1 later
  // both have the right letter in either case. Loads reach at most 15 bytes
  // past the record, which the caller's padding covers.
  const __m128i First0 = _mm_set1_epi8(static_cast<char>(FFirst[0]));
  const __m128i First1 = _mm_set1_epi8(static_cast<char>(FFirst[1]));
  const __m128i Last0 = _mm_set1_epi8(static_cast<char>(FLast[0]));
  const __m128i Last1 = _mm_set1_epi8(static_cast<char>(FLast[1]));
  for (int32_t Base = 0; Base <= LastStart; Base += 16) {
    const __m128i Starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Text + Base));
    const __m128i Ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Text + Base + Size - 1));
    const __m128i Hits =
        _mm_and_si128(_mm_or_si128(_mm_cmpeq_epi8(Starts, First0), _mm_cmpeq_epi8(Starts, First1)),
                      _mm_or_si128(_mm_cmpeq_epi8(Ends, Last0), _mm_cmpeq_epi8(Ends, Last1)));
    auto Mask = static_cast<uint32_t>(_mm_movemask_epi8(Hits));
    // Drops starts from which the text would run past the field. With Length 20 and Size 3,
    // LastStart is 17: the round at Base 16 keeps two bits, for starts 16 and 17. From a
    // difference of 15 on, all sixteen starts are valid.
    if (LastStart - Base < 15) Mask &= (uint32_t{1} << (LastStart - Base + 1)) - 1;
    while (Mask != 0) {
      if (RestMatches(Text + Base + std::countr_zero(Mask))) return true;
      // Clears the lowest set bit, so candidates are tried from left to right.
      Mask &= Mask - 1;
    }
  }
  return false;
#else
  for (int32_t i = 0; i <= LastStart; ++i) {
    const uint8_t Start = Text[i];
    const uint8_t End = Text[i + Size - 1];
    if ((Start == FFirst[0] || Start == FFirst[1]) && (End == FLast[0] || End == FLast[1]) &&
        RestMatches(Text + i))
      return true;
  }
  return false;
#endif
}

// The index counts from the front of Records in both directions; the search converts it to a rank
// itself.
int32_t TRecordMatcher::FirstMatch(const uint8_t* Records, int32_t Count, bool Backward) const {
  const auto Size = static_cast<size_t>(FRecordSize);
  if (Backward) {
    for (int32_t i = Count - 1; i >= 0; --i)
      if (Matches(Records + static_cast<size_t>(i) * Size)) return i;
  } else {
    for (int32_t i = 0; i < Count; ++i)
      if (Matches(Records + static_cast<size_t>(i) * Size)) return i;
  }
  return -1;
}

// Whole words are overwritten, so Bits must start at a word boundary of the caller's bitmap and
// blocks marked by different threads must not share a word. For 130 records three words are
// written, the last with only bits 0 and 1 in use.
bool TRecordMatcher::MarkMatches(const uint8_t* Records, int32_t Count, uint64_t* Bits) const {
  const auto Size = static_cast<size_t>(FRecordSize);
  uint64_t Any = 0;
  for (int32_t Word = 0; Word * 64 < Count; ++Word) {
    uint64_t Marks = 0;
    const int32_t End = std::min(Count, Word * 64 + 64);
    for (int32_t i = Word * 64; i < End; ++i)
      if (Matches(Records + static_cast<size_t>(i) * Size)) Marks |= uint64_t{1} << (i % 64);
    Bits[Word] = Marks;
    Any |= Marks;
  }
  return Any != 0;
}
