// The name form's answers about its fields, and the grid columns that show
// them; the codec itself is tested with the engine.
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

// Where the fields lie in the record is the engine's; which grid column
// shows each is the form's.
TEST_F(FieldCodecTest, HiddenFieldHasNoColumnAndThoseAfterItMoveLeft) {
  TShape Shape{{Field("A", fkInteger), Field("Odd", 3, 50), Field("B", fkString, 5),
                Field("Hidden", fkInteger, 0, false), Field("C", fkCounter)},
               30};
  auto* Form = TDataForm::CreateOn<TShapeForm>(EngineOptions, nullptr, Shape);
  ASSERT_TRUE(Form->FileOpen());
  EXPECT_EQ(Form->FieldColumn(2), 4);
  EXPECT_EQ(Form->FieldColumn(3), 4);
  EXPECT_EQ(Form->FieldColumn(4), 5);
  Form->Destroy(true);
}
