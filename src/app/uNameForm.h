// TForm1, the name form: the name table (ID, LastName, FirstName in
// "MyInfo.dat", 467-byte records) and its form view, a label and one edit box
// bound to LastName.
#pragma once

#include "form/uDataForm.h"

class QLabel;
class QLineEdit;

class TForm1 : public TDataForm {
  Q_OBJECT

 public:
  // Table: the whole path of another table than MyInfo.dat beside the
  // program (the command line's `--table PATH` alone); empty for that one.
  explicit TForm1(QWidget* Owner, std::string Table = {});

  int32_t GetFieldCount() override;
  void GetFieldDesc(int32_t FieldNo, TFieldDesc& Desc) override;
  void FormToRecord() override;
  std::string GetFileName() override;
  void RecordToForm() override;
  int32_t GetRecordSize() override;

  QLineEdit* Edit1;
  QLabel* Label1;

 private:
  void Edit1Change(const QString& Text);
  std::string FTable;
};

// The one name form of the program.
extern TForm1* Form1;
