// Opens the name form on any file at all and works it: moves, orders, the
// list view, one save. Nothing may crash, and nothing but that one save may
// change the file.
//
// Input: byte 0 chooses the save (bit 0: a new record rather than an edit of
// the current one), bytes 1..5 are operations, the rest is the table file.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/ExePath.h"
#include "uNameForm.h"

namespace {

constexpr size_t kPrefix = 6;
constexpr int32_t kRecordSize = 467;
std::string GFolder;

std::string TablePath() {
  return GFolder + "/MyInfo.dat";
}

std::string ReadFile() {
  std::ifstream In(TablePath(), std::ios::binary);
  std::ostringstream Content;
  Content << In.rdbuf();
  return Content.str();
}

void WriteFile(const uint8_t* Data, size_t Size) {
  std::ofstream Out(TablePath(), std::ios::binary | std::ios::trunc);
  Out.write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Size));
}

[[noreturn]] void Fail(const char* What) {
  std::fprintf(stderr, "table fuzzer: %s\n", What);
  std::abort();
}

void Process() {
  QCoreApplication::processEvents();
}

bool InListView(TForm1& Form) {
  return Form.Grid() && Form.Grid()->isVisible();
}

void Operate(TForm1& Form, uint8_t Op) {
  const int Arg = Op >> 3;
  switch (Op & 7) {
    case 0:
      Form.Next();
      break;
    case 1:
      Form.Prior();
      break;
    case 2:
      Form.First();
      break;
    case 3:
      Form.Last();
      break;
    case 4:
      Form.GoToRecord(Arg - 4);
      break;
    case 5:
      Form.SetSortField(Arg % 5 - 1);  // each field, file order, and one past the fields
      break;
    case 6:
      Form.SetView(Arg & 1 ? vmForm : vmList);
      Process();
      break;
    default:
      if (InListView(Form)) Form.RefreshGrid();
      break;
  }
}

uint32_t Counter(const std::string& Bytes) {
  uint32_t Value;
  std::memcpy(&Value, Bytes.data(), sizeof Value);
  return Value;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication* App = new QApplication(*argc, *argv);
  (void)App;
  char Template[] = "/tmp/nameform-fuzz-XXXXXX";
  if (!mkdtemp(Template)) Fail("no temporary folder");
  GFolder = Template;
  SetExePathForTesting(GFolder + "/nameform");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const uint8_t Choice = Size > 0 ? Data[0] : 0;
  const size_t Ops = Size > kPrefix ? kPrefix - 1 : (Size > 0 ? Size - 1 : 0);
  const size_t FileStart = Size > kPrefix ? kPrefix : Size;
  WriteFile(Data + FileStart, Size - FileStart);

  auto* Form = TDataForm::Create<TForm1>(nullptr);
  Form1 = Form;
  Form->show();
  Process();
  // Opening writes the header of an empty file and nothing else.
  const std::string Opened = ReadFile();
  const std::string Given(reinterpret_cast<const char*>(Data + FileStart), Size - FileStart);
  if (Given.empty() ? !(Opened.empty() || Opened == std::string(HeaderSize, '\0'))
                    : Opened != Given)
    Fail("opening changed the file");

  for (size_t i = 0; i < Ops; ++i) Operate(*Form, Data[1 + i]);
  if (ReadFile() != Opened) Fail("moving, sorting or showing changed the file");

  if (Form->FileOpen()) {
    const int32_t Count = Form->GetRecordCount();
    if (Choice & 1) Form->Append();
    const bool IsNew = Form->Inserting() || Form->RecordSlot(Form->Current()) >= Count;
    const int32_t Slot = IsNew ? Count : Form->RecordSlot(Form->Current());
    const bool List = InListView(*Form);
    const QString Text = QStringLiteral("Fuzz");
    if (List) {
      const int Col = Form->FieldColumn(1) - 1;
      const int Row = Form->Current() - Form->TopRec() + 1;
      Form->Grid()->SetCell(Col, Row, Text);
      Form->GridSetEditText(Form->Grid(), Col, Row, Text);
    } else {
      Form->Edit1->setText(Text);
    }
    const bool Saved = Form->Post();
    const std::string After = ReadFile();
    const size_t SlotStart = HeaderSize + static_cast<size_t>(Slot) * kRecordSize;
    const size_t SlotEnd = SlotStart + kRecordSize;
    if (!Saved) {
      if (After != Opened) Fail("a failed save changed the file");
    } else if (IsNew) {
      if (After.size() != SlotEnd) Fail("a new record is not the last whole slot");
      if (After.compare(4, SlotStart - 4, Opened, 4, SlotStart - 4) != 0)
        Fail("a new record changed bytes before its slot");
      if (Counter(After) != Counter(Opened) + 1) Fail("Counter did not count up by one");
      int32_t Id;
      std::memcpy(&Id, After.data() + SlotStart, sizeof Id);
      if (static_cast<uint32_t>(Id) != Counter(Opened)) Fail("the new record's ID is not Counter");
    } else {
      if (After.size() != Opened.size()) Fail("an edit changed the file's size");
      if (After.compare(0, SlotStart, Opened, 0, SlotStart) != 0 ||
          After.compare(SlotEnd, std::string::npos, Opened, SlotEnd, std::string::npos) != 0)
        Fail("an edit changed bytes outside its slot");
      // In the form view only the edit box's field is taken from the view.
      if (!List && (After.compare(SlotStart, 4, Opened, SlotStart, 4) != 0 ||
                    After.compare(SlotStart + 5 + 4, kRecordSize - 9, Opened, SlotStart + 9,
                                  kRecordSize - 9) != 0))
        Fail("an edit in the form view changed more than LastName");
    }
  }
  const std::string BeforeClose = ReadFile();
  Form->Destroy(true);
  Form1 = nullptr;
  Process();
  if (ReadFile() != BeforeClose) Fail("closing changed the file");
  return 0;
}
