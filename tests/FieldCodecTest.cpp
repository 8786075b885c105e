// The record layout and the field codec, on the name table and on shapes the
// name table does not have.
#include <cstring>

#include "support/TShapeForm.h"
#include "support/TableFixture.h"

using FieldCodecTest = TTableTest;

TEST_F(FieldCodecTest, NameTableHasItsThreeFieldsAndSize) {
  OpenNameForm();
  EXPECT_EQ(Form->GetFieldCount(), 3);
  EXPECT_EQ(Form->GetRecordSize(), 467);
  EXPECT_EQ(Form->GetFileName(), "MyInfo.dat");
  const struct {
    const char* Name;
    uint8_t Kind;
    int32_t Size;
  } Expected[] = {{"ID", fkCounter, 4}, {"LastName", fkString, 80}, {"FirstName", fkString, 80}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Form->FieldDesc(i).Name, Expected[i].Name);
    EXPECT_EQ(Form->FieldDesc(i).Kind, Expected[i].Kind);
    EXPECT_EQ(Form->FieldDesc(i).Size, Expected[i].Size);
    EXPECT_TRUE(Form->FieldDesc(i).Visible);
    EXPECT_EQ(Form->FieldColumn(i), i + 2);
    EXPECT_EQ(Form->GetFieldName(i), Expected[i].Name);
  }
  EXPECT_EQ(Form->GetFieldName(-1), "");
  EXPECT_EQ(Form->GetFieldName(3), "");
  EXPECT_EQ(Form->FieldColumn(-1), 0);
  EXPECT_EQ(Form->FieldColumn(3), 0);
}

TEST_F(FieldCodecTest, NameFormLeavesUnknownDescriptorsAloneAndTheBaseEmptiesThem) {
  OpenNameForm();
  TFieldDesc Desc{"keep", 9, 7, false};
  Form->GetFieldDesc(3, Desc);
  Form->GetFieldDesc(-1, Desc);
  EXPECT_EQ(Desc.Name, "keep");
  EXPECT_EQ(Desc.Kind, 9);
  Form->TDataForm::GetFieldDesc(0, Desc);
  EXPECT_EQ(Desc.Name, "");
  EXPECT_EQ(Desc.Kind, 0);
  EXPECT_EQ(Desc.Size, 0);
  EXPECT_FALSE(Desc.Visible);  // left alone
}

TEST_F(FieldCodecTest, ZeroRecordReadsAsZeroAndEmpty) {
  OpenNameForm();
  const std::vector<uint8_t> Zero(467, 0);
  EXPECT_EQ(std::get<int32_t>(Form->GetFieldValue(0, Zero.data())), 0);
  EXPECT_EQ(std::get<std::string>(Form->GetFieldValue(1, Zero.data())), "");
  EXPECT_EQ(std::get<std::string>(Form->GetFieldValue(2, Zero.data())), "");
}

TEST_F(FieldCodecTest, IntegersAreLittleEndianAtOffsetZero) {
  OpenNameForm();
  const struct {
    int32_t Value;
    uint8_t Bytes[4];
  } Cases[] = {{-1, {0xFF, 0xFF, 0xFF, 0xFF}},
               {1, {1, 0, 0, 0}},
               {0x12345678, {0x78, 0x56, 0x34, 0x12}},
               {INT32_MIN, {0, 0, 0, 0x80}}};
  for (const auto& C : Cases) {
    Form->SetFieldValue(0, &C.Value, 4);
    EXPECT_EQ(std::memcmp(Form->Record(), C.Bytes, 4), 0) << C.Value;
    EXPECT_EQ(std::get<int32_t>(Form->GetFieldValue(0, Form->Record())), C.Value);
  }
}

TEST_F(FieldCodecTest, StringsKeepTheirTailAndAreCutToTheirSize) {
  OpenNameForm();
  const std::vector<uint8_t> Before(Form->Record(), Form->Record() + 467);
  const std::string Long(100, 'x');
  Form->SetFieldValue(1, Long.data(), 100);
  EXPECT_EQ(Form->Record()[4], 80);
  EXPECT_EQ(std::get<std::string>(Form->GetFieldValue(1, Form->Record())), std::string(80, 'x'));
  EXPECT_TRUE(std::equal(Form->Record() + 85, Form->Record() + 467, Before.begin() + 85));

  Form->SetFieldValue(1, "Meier-S", 7);
  Form->SetFieldValue(1, "Abc", 3);
  EXPECT_EQ(Form->Record()[4], 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Form->Record() + 5), 7), "Abcer-S");
  EXPECT_EQ(std::get<std::string>(Form->GetFieldValue(1, Form->Record())), "Abc");

  Form->SetFieldValue(1, "", 0);
  EXPECT_EQ(Form->Record()[4], 0);
  EXPECT_EQ(Form->Record()[5], 'A');
  EXPECT_EQ(std::get<std::string>(Form->GetFieldValue(1, Form->Record())), "");

  Form->SetFieldValue(2, "Anna", 4);
  EXPECT_EQ(Form->Record()[85], 4);
  EXPECT_EQ(std::get<std::string>(Form->GetFieldValue(2, Form->Record())), "Anna");
}

TEST_F(FieldCodecTest, LengthBytePastTheFieldReadsOnButStaysInTheRecord) {
  OpenNameForm();
  std::vector<uint8_t> Record(467, 'q');
  Record[85] = 255;  // FirstName, reaching byte 340
  EXPECT_EQ(std::get<std::string>(Form->GetFieldValue(2, Record.data())).size(), 255u);

  TShape Shape{{Field("Tail", fkString, 10)}, 20};
  auto* Small = TDataForm::CreateOn<TShapeForm>(EngineOptions, nullptr, Shape);
  std::vector<uint8_t> Bytes(20, 'z');
  Bytes[0] = 200;
  EXPECT_EQ(std::get<std::string>(Small->GetFieldValue(0, Bytes.data())), std::string(19, 'z'));
  Small->Destroy(true);
}

TEST_F(FieldCodecTest, OtherKindsTakeNoBytesAndReadEmpty) {
  TShape Shape{{Field("A", fkInteger), Field("Odd", 3, 50), Field("B", fkString, 5),
                Field("Hidden", fkInteger, 0, false), Field("C", fkCounter)},
               30};
  auto* Form = TDataForm::CreateOn<TShapeForm>(EngineOptions, nullptr, Shape);
  ASSERT_TRUE(Form->FileOpen());
  Form->EditInt(0, 7);
  Form->EditText(1, "ignored");
  Form->EditText(2, "hello!");
  Form->EditInt(3, -3);
  Form->EditInt(4, 99);
  const uint8_t* R = Form->Buffer();
  EXPECT_EQ(LittleEndian32(R), 7);
  EXPECT_EQ(R[4], 5);  // B starts where Odd would have
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(R + 5), 5), "hello");
  EXPECT_EQ(LittleEndian32(R + 10), -3);
  EXPECT_EQ(LittleEndian32(R + 14), 99);
  EXPECT_EQ(std::get<std::string>(Form->GetFieldValue(1, R)), "");
  // The hidden field has no column; those after it move left.
  EXPECT_EQ(Form->FieldColumn(2), 4);
  EXPECT_EQ(Form->FieldColumn(3), 4);
  EXPECT_EQ(Form->FieldColumn(4), 5);
  Form->Destroy(true);
}
