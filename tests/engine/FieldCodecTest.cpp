// The field codec on its own: where each field lies, how values are read and
// written, which shapes are served, and the merge of an edit over the record
// as the disk holds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "engine/EngineFixture.h"
#include "engine/FieldCodec.h"

namespace {

TEST(FieldCodecTest, FieldsLieOneAfterAnotherAsWideAsTheirKind) {
  const TFieldCodec Codec({{"I", fkInteger, 0, true},
                           {"S", fkString, 10, true},
                           {"X", 9, 50, true},
                           {"C", fkCounter, 0, false}},
                          30);
  const int32_t Offsets[] = {0, 4, 15, 15};
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(Codec.FieldOffset(i), Offsets[i]) << i;
  EXPECT_TRUE(Codec.ShapeFits());
}

TEST(FieldCodecTest, ShapesAreServedOnlyWhenTheirFieldsFitTheRecord) {
  // The length byte decides the string cases. Size 9 needs 10 bytes and fills the record of 10,
  // while size 10 needs 11. Size 256 is refused although its 257 bytes would fit in 300, because
  // one length byte counts no further than 255. With no fields at all, the record size alone
  // decides.
  const struct {
    const char* Name;
    TFieldCodec Codec;
    bool Fits;
  } Cases[] = {
      {"name table", NameShape(), true},
      {"exactly full", TFieldCodec({{"S", fkString, 9, true}}, 10), true},
      {"one byte over", TFieldCodec({{"S", fkString, 10, true}}, 10), false},
      {"string of 255", TFieldCodec({{"S", fkString, 255, true}}, 256), true},
      {"string of 256", TFieldCodec({{"S", fkString, 256, true}}, 300), false},
      {"negative string size", TFieldCodec({{"S", fkString, -1, true}}, 10), false},
      {"no record", TFieldCodec({}, 0), false},
      {"largest record", TFieldCodec({}, kMaxRecordSize), true},
      {"past the largest record", TFieldCodec({}, kMaxRecordSize + 1), false},
  };
  for (const auto& C : Cases) EXPECT_EQ(C.Codec.ShapeFits(), C.Fits) << C.Name;
}

TEST(FieldCodecTest, ValuesRoundTripAndStringsKeepTheBytesBehindThem) {
  const TFieldCodec Codec = NameShape();
  // The 0xEE filling makes a byte that Set did not write stand out from a zero that it did.
  std::vector<uint8_t> Record(kNameRecordSize, 0xEE);
  const int32_t Id = -5;
  Codec.Set(0, Record.data(), &Id, 4);
  Codec.Set(1, Record.data(), "Smith", 5);
  Codec.Set(2, Record.data(), std::string(100, 'x').data(), 100);  // cut to 80
  // std::get throws if the value holds the other type, so these lines check the type Get chose for
  // the field as well as the value.
  EXPECT_EQ(std::get<int32_t>(Codec.Get(0, Record.data())), -5);
  EXPECT_EQ(std::get<std::string>(Codec.Get(1, Record.data())), "Smith");
  EXPECT_EQ(std::get<std::string>(Codec.Get(2, Record.data())), std::string(80, 'x'));
  EXPECT_EQ(Record[kLastNameOffset + 1 + 5], 0xEE);  // behind the text, unchanged
  // The bytes are not zero here, so the empty text does not come from reading the record.
  EXPECT_EQ(std::get<std::string>(Codec.Get(3, Record.data())), "");
  Codec.Set(-1, Record.data(), "no", 2);  // no such field: nothing changes
  EXPECT_EQ(std::get<std::string>(Codec.Get(1, Record.data())), "Smith");
}

TEST(FieldCodecTest, OtherKindsTakeNoBytesAndReadEmpty) {
  // Odd is given a size of 50 but takes no room, while Hidden keeps its 4 bytes although it is not
  // visible. That puts A at 0, B at 4, Hidden at 10 and C at 14, ending at 18.
  const TFieldCodec Codec({{"A", fkInteger, 0, true},
                           {"Odd", 3, 50, true},
                           {"B", fkString, 5, true},
                           {"Hidden", fkInteger, 0, false},
                           {"C", fkCounter, 0, true}},
                          30);
  ASSERT_TRUE(Codec.ShapeFits());
  std::vector<uint8_t> R(30, 0);
  const int32_t A = 7;
  const int32_t Hidden = -3;
  const int32_t C = 99;
  Codec.Set(0, R.data(), &A, 4);
  Codec.Set(1, R.data(), "ignored", 7);
  // Cut to B's size of 5: the sixth character would land on byte 10, the first of Hidden.
  Codec.Set(2, R.data(), "hello!", 6);
  // Being invisible does not stop Set from writing the field.
  Codec.Set(3, R.data(), &Hidden, 4);
  Codec.Set(4, R.data(), &C, 4);
  EXPECT_EQ(LittleEndian32(R.data()), 7);
  EXPECT_EQ(R[4], 5);  // B starts where Odd would have
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(R.data() + 5), 5), "hello");
  EXPECT_EQ(LittleEndian32(R.data() + 10), -3);
  EXPECT_EQ(LittleEndian32(R.data() + 14), 99);
  EXPECT_EQ(std::get<std::string>(Codec.Get(1, R.data())), "");
}

TEST(FieldCodecTest, ZeroRecordReadsAsZeroAndEmpty) {
  const TFieldCodec Codec = NameShape();
  const std::vector<uint8_t> Zero(kNameRecordSize, 0);
  EXPECT_EQ(std::get<int32_t>(Codec.Get(0, Zero.data())), 0);
  EXPECT_EQ(std::get<std::string>(Codec.Get(1, Zero.data())), "");
  EXPECT_EQ(std::get<std::string>(Codec.Get(2, Zero.data())), "");
}

TEST(FieldCodecTest, IntegersAreLittleEndianAtOffsetZero) {
  const TFieldCodec Codec = NameShape();
  std::vector<uint8_t> Record(kNameRecordSize, 0);
  const struct {
    int32_t Value;
    uint8_t Bytes[4];
  } Cases[] = {{-1, {0xFF, 0xFF, 0xFF, 0xFF}},
               {1, {1, 0, 0, 0}},
               {0x12345678, {0x78, 0x56, 0x34, 0x12}},
               {INT32_MIN, {0, 0, 0, 0x80}}};
  // The cases share one record, so each must replace all four bytes: writing 1 after -1 has to
  // clear the three 0xFF bytes above it.
  for (const auto& C : Cases) {
    Codec.Set(0, Record.data(), &C.Value, 4);
    EXPECT_EQ(std::memcmp(Record.data(), C.Bytes, 4), 0) << C.Value;
    EXPECT_EQ(std::get<int32_t>(Codec.Get(0, Record.data())), C.Value);
  }
}

// A shorter text overwrites only its own characters: the bytes behind it keep
// what a longer one left there.
TEST(FieldCodecTest, StringsKeepTheirTailAndAreCutToTheirSize) {
  const TFieldCodec Codec = NameShape();
  std::vector<uint8_t> Record(kNameRecordSize, 0);
  const std::vector<uint8_t> Before = Record;
  const std::string Long(100, 'x');
  Codec.Set(1, Record.data(), Long.data(), 100);
  EXPECT_EQ(Record[4], 80);
  EXPECT_EQ(std::get<std::string>(Codec.Get(1, Record.data())), std::string(80, 'x'));
  // LastName has its length at byte 4 and its text in 5 to 84. Byte 85 is FirstName's length, so
  // an uncut text of 100 would have spoiled the next field.
  EXPECT_TRUE(std::equal(Record.begin() + 85, Record.end(), Before.begin() + 85));

  Codec.Set(1, Record.data(), "Meier-S", 7);
  // The length goes from 7 to 3 and only bytes 5 to 7 are rewritten, so bytes 8 to 11 still hold
  // "er-S".
  Codec.Set(1, Record.data(), "Abc", 3);
  EXPECT_EQ(Record[4], 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Record.data() + 5), 7), "Abcer-S");
  EXPECT_EQ(std::get<std::string>(Codec.Get(1, Record.data())), "Abc");

  // An empty text writes the length alone, so the 'A' of the text before it stays at byte 5.
  Codec.Set(1, Record.data(), "", 0);
  EXPECT_EQ(Record[4], 0);
  EXPECT_EQ(Record[5], 'A');
  EXPECT_EQ(std::get<std::string>(Codec.Get(1, Record.data())), "");

  Codec.Set(2, Record.data(), "Anna", 4);
  EXPECT_EQ(Record[85], 4);
  EXPECT_EQ(std::get<std::string>(Codec.Get(2, Record.data())), "Anna");
}

TEST(FieldCodecTest, LengthBytePastTheFieldReadsOnButStaysInTheRecord) {
  std::vector<uint8_t> Record(kNameRecordSize, 'q');
  // The text starts at byte 86 and is read for all 255 bytes, not stopped at the field's 80. This
  // needs a record of at least 341 bytes.
  Record[85] = 255;  // FirstName, reaching byte 340
  EXPECT_EQ(std::get<std::string>(NameShape().Get(2, Record.data())).size(), 255u);

  const TFieldCodec Small({{"Tail", fkString, 10, true}}, 20);
  std::vector<uint8_t> Bytes(20, 'z');
  // The length claims 200, but only 19 bytes follow it in the record of 20, so the read ends
  // there. The field's own size of 10 is no limit either.
  Bytes[0] = 200;
  EXPECT_EQ(std::get<std::string>(Small.Get(0, Bytes.data())), std::string(19, 'z'));
}

TEST(FieldCodecTest, NewRecordStampTakesTheVisibleCounterFieldsOnly) {
  const TFieldCodec Codec({{"A", fkCounter, 0, true}, {"B", fkCounter, 0, false}}, 8);
  std::vector<uint8_t> Record(8, 0);
  // Both counters fit the 8 bytes exactly, A at 0 and B at 4, so a stamp on the hidden B would
  // show up as 42 in place of 0.
  Codec.StampCounter(Record.data(), 42);
  EXPECT_EQ(std::get<int32_t>(Codec.Get(0, Record.data())), 42);
  EXPECT_EQ(std::get<int32_t>(Codec.Get(1, Record.data())), 0);
}

TEST(FieldCodecTest, MergeTakesTheEditedFieldsWholeAndTheRestFromTheDisk) {
  const TFieldCodec Codec = NameShape();
  const std::vector<uint8_t> Original = NameRecordBytes({1, "Baker", "Bob"});
  std::vector<uint8_t> Edited = Original;
  Codec.Set(1, Edited.data(), "Mine", 4);
  // The other copy changed FirstName while this edit changed LastName. Merge finds the edited
  // fields by comparing Edited with Original: "Mine" differs from "Baker" and wins, while "Bob" is
  // unedited and gives way to the disk's "Robert".
  std::vector<uint8_t> OnDisk = NameRecordBytes({1, "Baker", "Robert"});
  // This byte lies well behind FirstName, which ends at 165. It differs only on the disk, so it
  // shows where Merge takes the bytes outside the edited field from.
  OnDisk[kNameRecordSize - 1] = 0x5a;
  std::vector<uint8_t> Merged(kNameRecordSize);
  Codec.Merge(Original.data(), Edited.data(), OnDisk.data(), Merged.data());
  EXPECT_EQ(DecodeNameRecord(Merged.data()), (TNameRecord{1, "Mine", "Robert"}));
  EXPECT_EQ(Merged[kNameRecordSize - 1], 0x5a);
  // The whole field comes from the edit, also the bytes behind its text.
  EXPECT_EQ(std::memcmp(Merged.data() + kLastNameOffset, Edited.data() + kLastNameOffset,
                        kNameFieldSize + 1),
            0);
}

TEST(FieldCodecTest, SameRecordMeansTheSameCounterValues) {
  const TFieldCodec Codec = NameShape();
  const std::vector<uint8_t> Mine = NameRecordBytes({1, "Baker", "Bob"});
  // Different names do not matter while the ID agrees, and equal names do not help when it
  // differs. The temporary record lives until the end of the full expression, so its data() stays
  // valid during the call.
  EXPECT_TRUE(Codec.SameRecord(Mine.data(), NameRecordBytes({1, "Other", "O"}).data()));
  EXPECT_FALSE(Codec.SameRecord(Mine.data(), NameRecordBytes({2, "Baker", "Bob"}).data()));
  // A shape without a counter cannot tell, and says no.
  const TFieldCodec NoCounter({{"S", fkString, 10, true}}, 11);
  // Even a record compared with itself is refused, so a caller cannot take equal bytes as proof of
  // the same record.
  EXPECT_FALSE(NoCounter.SameRecord(Mine.data(), Mine.data()));
}

}  // namespace
