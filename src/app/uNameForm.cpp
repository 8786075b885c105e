#include "app/uNameForm.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <algorithm>
#include <cstring>
#include <utility>

#include "commands/uFormCommands.h"
#include "form/uTableWords.h"
#include "widgets/Cp1252.h"
#include "widgets/TTextRule.h"

TForm1* Form1 = nullptr;

namespace {

// LastName: a length byte at offset 4, then up to 80 characters.
constexpr int kLastNameOffset = 4;
constexpr int kLastNameSize = 80;

// The edit box. Ctrl+Home and Ctrl+End move its text cursor to the start and
// the end, as in the text fields of other toolkits (Qt's own line edit keeps
// them from the window's shortcuts and then does nothing with them); with
// Shift they select. So they stay the text cursor's keys here, and the
// records' first and last are Alt+Home and Alt+End in the edit box.
class TNameEdit final : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

 protected:
  void keyPressEvent(QKeyEvent* Event) override {
    const Qt::KeyboardModifiers Mods = Event->modifiers() & ~Qt::KeypadModifier;
    const bool Ctrl =
        Mods == Qt::ControlModifier || Mods == (Qt::ControlModifier | Qt::ShiftModifier);
    if (Ctrl && (Event->key() == Qt::Key_Home || Event->key() == Qt::Key_End)) {
      const bool Select = Mods & Qt::ShiftModifier;
      if (Event->key() == Qt::Key_Home)
        home(Select);
      else
        end(Select);
      Event->accept();
      return;
    }
    QLineEdit::keyPressEvent(Event);
  }
};

}  // namespace

TForm1::TForm1(QWidget* Owner, std::string Table) : TDataForm(Owner), FTable(std::move(Table)) {
  // Its commands from the start, so that the first save is a step to undo.
  TFormCommands::Of(*this);
  SetCaption(QStringLiteral("Form1"));
  QFont Font = font();
  Font.setPixelSize(11);
  setFont(Font);
  resize(279, 185);
  if (SubWindow()) {
    SubWindow()->move(312, 212);
    SubWindow()->resize(279, 185);
    SubWindow()->show();  // visible inside the frame from its creation on
  }

  Edit1 = new TNameEdit(this);
  Edit1->setGeometry(40, 32, 121, 21);
  Edit1->setText(QStringLiteral("Edit1"));
  // Only characters the table can store may be typed or pasted.
  Edit1->setValidator(new TTextValidator(TableTextRule(), Edit1));
  // No more than the field holds: a longer paste is cut in the box, where the
  // user sees it, rather than silently at the save.
  Edit1->setMaxLength(kLastNameSize);
  Label1 = new QLabel(QStringLiteral("Name"), this);
  Label1->move(40, 8);
  Label1->adjustSize();
  // The label names the edit box for screen readers.
  Label1->setBuddy(Edit1);
  // Connected after the initial text, which is no edit.
  connect(Edit1, &QLineEdit::textChanged, this, &TForm1::Edit1Change);
}

int32_t TForm1::GetFieldCount() {
  return 3;
}

void TForm1::GetFieldDesc(int32_t FieldNo, TFieldDesc& Desc) {
  switch (FieldNo) {
    case 0:
      Desc.Name = "ID";
      Desc.Kind = fkCounter;
      Desc.Size = 4;
      break;
    case 1:
      Desc.Name = "LastName";
      Desc.Kind = fkString;
      Desc.Size = 80;
      break;
    case 2:
      Desc.Name = "FirstName";
      Desc.Kind = fkString;
      Desc.Size = 80;
      break;
    default:
      break;
  }
}

std::string TForm1::GetFileName() {
  return FTable.empty() ? "MyInfo.dat" : FTable;
}

int32_t TForm1::GetRecordSize() {
  return 467;
}

void TForm1::FormToRecord() {
  // Only the length byte and the first n characters change: the bytes behind
  // them and the other fields keep what they held.
  const std::string Text = ToCp1252(Edit1->text());
  const size_t Count = std::min<size_t>(Text.size(), kLastNameSize);
  FRecord[kLastNameOffset] = static_cast<uint8_t>(Count);
  std::memcpy(FRecord.get() + kLastNameOffset + 1, Text.data(), Count);
}

void TForm1::RecordToForm() {
  // The length byte is taken as stored (up to 255 characters, all inside the
  // record); the edit box raises no change when the text is the same.
  const uint8_t Count = FRecord[kLastNameOffset];
  const auto* Chars = reinterpret_cast<const char*>(FRecord.get() + kLastNameOffset + 1);
  Edit1->setText(FromCp1252(std::string_view(Chars, Count)));
}

void TForm1::Edit1Change(const QString&) {
  MarkModified();
}
