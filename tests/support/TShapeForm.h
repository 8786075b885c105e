// A data form of any shape, for the cases the name table cannot show: other
// field kinds, hidden fields, odd record sizes. It logs the virtual questions
// it is asked, in order.
#pragma once

#include <string>
#include <vector>

#include "commands/uFormCommands.h"
#include "form/uDataForm.h"

struct TShape {
  std::vector<TFieldDesc> Fields;
  int32_t RecordSize = 0;
  std::string FileName = "shape.dat";
};

class TShapeForm : public TDataForm {
 public:
  TShapeForm(QWidget* Owner, TShape Shape) : TDataForm(Owner), FShape(std::move(Shape)) {
    TFormCommands::Of(*this);
  }

  int32_t GetFieldCount() override {
    Asked.push_back("GetFieldCount");
    return static_cast<int32_t>(FShape.Fields.size());
  }
  void GetFieldDesc(int32_t FieldNo, TFieldDesc& Desc) override {
    Asked.push_back("GetFieldDesc");
    if (FieldNo < 0 || FieldNo >= static_cast<int32_t>(FShape.Fields.size())) return;
    const TFieldDesc& Mine = FShape.Fields[static_cast<size_t>(FieldNo)];
    Desc.Name = Mine.Name;
    Desc.Kind = Mine.Kind;
    Desc.Size = Mine.Size;
    if (!Mine.Visible) Desc.Visible = false;
  }
  std::string GetFileName() override {
    Asked.push_back("GetFileName");
    return FShape.FileName;
  }
  int32_t GetRecordSize() override { return FShape.RecordSize; }

  // An edit of the current record, as a concrete form's controls make it.
  void Edit(int32_t FieldNo, const void* Data, int32_t Length) {
    SetFieldValue(FieldNo, Data, Length);
    MarkModified();
  }
  void EditText(int32_t FieldNo, const std::string& Text) {
    Edit(FieldNo, Text.data(), static_cast<int32_t>(Text.size()));
  }
  void EditInt(int32_t FieldNo, int32_t Value) { Edit(FieldNo, &Value, 4); }
  uint8_t* Buffer() { return FRecord.get(); }

  std::vector<std::string> Asked;

 private:
  TShape FShape;
};

// Visible fields, as most shapes want them.
inline TFieldDesc Field(const char* Name, uint8_t Kind, int32_t Size = 0, bool Visible = true) {
  return TFieldDesc{Name, Kind, Size, Visible};
}
