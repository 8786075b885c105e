// Opens the name form on any file at all and works it: moves, orders, the
// list view, one save, maybe after another copy of the program saved a record
// of its own or changed the current one. Nothing may crash, and nothing but
// that one save may change the file; the save changes only what it should.
//
// Input: byte 0 chooses the save (bit 0: a new record rather than an edit of
// the current one; bit 1: another copy appends a record first; bit 2: another
// copy changes the current record's FirstName and the bytes after the fields
// first), bytes 1..5 are operations, the rest is the table file.
//
// The table lives in memory (fuzz/MemoryFileSystem.h) and one form is kept
// from input to input (see Open), so that an input costs what the engine does
// with it rather than disk flushes, window creation and window-system round
// trips. Forms are top-level windows: as subwindows of an MDI area, as in the
// program, an input costs three times as much.
#include <QApplication>
#include <QLineEdit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "MemoryFileSystem.h"
#include "platform/ExePath.h"
#include "support/NameRecord.h"
#include "uNameForm.h"

namespace {

constexpr size_t kPrefix = 6;
constexpr size_t kFieldsEnd = kFirstNameOffset + kNameFieldSize + 1;  // 301 bytes follow
const std::string kTablePath = "/fuzz/MyInfo.dat";

TMemoryFileSystem* GFiles = nullptr;

std::string& Table() {
  return GFiles->Bytes(kTablePath);
}

[[noreturn]] void Fail(const char* What) {
  std::fprintf(stderr, "table fuzzer: %s\n", What);
  std::abort();
}

// Delivers what the form posted to itself (its first read) and the deletion
// of closed windows, without asking the window system for anything.
void DeliverPosted() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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
      DeliverPosted();
      break;
    default:
      if (InListView(Form)) Form.RefreshGrid();
      break;
  }
}

uint32_t Counter(const std::string& Bytes) {
  return static_cast<uint32_t>(LittleEndian32(reinterpret_cast<const uint8_t*>(Bytes.data())));
}

int32_t WholeSlots(const std::string& Bytes) {
  if (Bytes.size() < static_cast<size_t>(kNameHeaderSize)) return 0;
  return static_cast<int32_t>((Bytes.size() - kNameHeaderSize) / kNameRecordSize);
}

// Another copy's new record: it takes Counter as its ID and the slot after the
// last whole one.
void ForeignAppend() {
  std::string& Bytes = Table();
  const int32_t Id = static_cast<int32_t>(Counter(Bytes));
  PutLittleEndian32(static_cast<int32_t>(static_cast<uint32_t>(Id) + 1),
                    reinterpret_cast<uint8_t*>(Bytes.data()));
  Bytes.resize(static_cast<size_t>(NameSlotOffset(WholeSlots(Bytes))));
  const std::vector<uint8_t> Slot = NameRecordBytes({Id, "Theirs", "T"});
  Bytes.append(Slot.begin(), Slot.end());
}

// Another copy's save of the record in Slot: a new FirstName, and new bytes
// after the fields.
void ForeignEdit(int32_t Slot) {
  std::string& Bytes = Table();
  auto* Record = reinterpret_cast<uint8_t*>(Bytes.data() + NameSlotOffset(Slot));
  Record[kFirstNameOffset] = 6;
  std::memcpy(Record + kFirstNameOffset + 1, "Robert", 6);
  std::memset(Record + kFieldsEnd, 0x5a, kNameRecordSize - kFieldsEnd);
}

void Type(TForm1& Form, const QString& Text) {
  if (!InListView(Form)) return Form.Edit1->setText(Text);
  const int Col = Form.FieldColumn(1) - 1;
  const int Row = Form.Current() - Form.TopRec() + 1;
  Form.Grid()->SetCell(Col, Row, Text);
  Form.GridSetEditText(Form.Grid(), Col, Row, Text);
}

// The one save and what it may change. Before is the file just before it.
void SaveAndCheck(TForm1& Form, uint8_t Choice) {
  if (Choice & 1) Form.Append();
  // A buffer read from no slot (Append, or an empty table) is a new record.
  const bool IsNew = Form.Inserting() || Form.GetRecordCount() == 0;
  if (Choice & 2) ForeignAppend();
  const int32_t Count = WholeSlots(Table());
  const int32_t Slot = IsNew ? Count : Form.RecordSlot(Form.Current());
  const bool ForeignEdited = !IsNew && (Choice & 4);
  if (ForeignEdited) ForeignEdit(Slot);
  const std::string Before = Table();
  const bool List = InListView(Form);
  Type(Form, QStringLiteral("Fuzz"));

  // The list view takes no edit in a row that shows no record, as the empty
  // table's first row once another copy has saved one.
  const bool Edited = Form.Modified();

  const bool Saved = Form.Post();
  const std::string& After = Table();
  const auto SlotStart = static_cast<size_t>(NameSlotOffset(Slot));
  const size_t SlotEnd = SlotStart + kNameRecordSize;
  if (!Saved || !Edited) {
    if (After != Before) Fail("a failed save, or one with nothing to save, changed the file");
    return;
  }
  if (IsNew) {
    if (After.size() != SlotEnd) Fail("a new record is not the last whole slot");
    if (After.compare(4, SlotStart - 4, Before, 4, SlotStart - 4) != 0)
      Fail("a new record changed bytes before its slot");
    if (Counter(After) != Counter(Before) + 1) Fail("Counter did not count up by one");
    if (static_cast<uint32_t>(LittleEndian32(reinterpret_cast<const uint8_t*>(After.data()) +
                                             SlotStart)) != Counter(Before))
      Fail("the new record's ID is not Counter");
    return;
  }
  if (After.size() != Before.size()) Fail("an edit changed the file's size");
  if (After.compare(0, SlotStart, Before, 0, SlotStart) != 0 ||
      After.compare(SlotEnd, std::string::npos, Before, SlotEnd, std::string::npos) != 0)
    Fail("an edit changed bytes outside its slot");
  // The bytes after the fields belong to no field: the disk's are kept.
  if (After.compare(SlotStart + kFieldsEnd, kNameRecordSize - kFieldsEnd, Before,
                    SlotStart + kFieldsEnd, kNameRecordSize - kFieldsEnd) != 0)
    Fail("an edit changed the bytes after the fields");
  // In the form view only the edit box's field is taken from the view; the
  // rest, another copy's change among it, stays as the disk has it.
  if (!List &&
      (After.compare(SlotStart, kLastNameOffset, Before, SlotStart, kLastNameOffset) != 0 ||
       After.compare(SlotStart + kFirstNameOffset, kNameRecordSize - kFirstNameOffset, Before,
                     SlotStart + kFirstNameOffset, kNameRecordSize - kFirstNameOffset) != 0))
    Fail("an edit in the form view changed more than LastName");
  if (DecodeNameRecord(reinterpret_cast<const uint8_t*>(After.data()) + SlotStart).LastName !=
      "Fuzz")
    Fail("the edit did not reach its slot");
}

// One form is kept from input to input: each new file is then another
// program's rewrite of the table under an open form, and the form's state is
// first set back to that of a form just opened (form view, file order, a zero
// buffer, the first read). A file too short for a header gets a form of its
// own, since its opening is what such an input tests; so does any input while
// no form is kept, and a form left with an edit pending (a failed save) is not
// kept.
TForm1* GKept = nullptr;

void Close(TForm1* Form) {
  const std::string BeforeClose = Table();
  Form->Destroy(true);
  Form1 = GKept == Form ? nullptr : GKept;
  if (GKept == Form) GKept = nullptr;
  DeliverPosted();
  if (Table() != BeforeClose) Fail("closing changed the file");
}

TForm1* Open(const std::string& Given) {
  Table() = Given;
  TForm1* Form = GKept;
  if (GKept && Given.size() >= static_cast<size_t>(kNameHeaderSize)) {
    GKept->SetView(vmForm);
    GKept->Append();  // clears the buffer, as a new form's is
    GKept->SetSortField(-1);
    GKept->GoToRecord(0);
  } else {
    Form = TDataForm::Create<TForm1>(nullptr);
    Form1 = Form;
    Form->show();
  }
  DeliverPosted();
  // Opening writes the header of an empty file and nothing else.
  const std::string& Opened = Table();
  if (Given.empty() ? !(Opened.empty() || Opened == std::string(kNameHeaderSize, '\0'))
                    : Opened != Given)
    Fail("opening changed the file");
  return Form;
}

// After the input: a form of its own is kept when none is, and closed
// otherwise; a form with a save pending or an error in its caption is closed.
void Done(TForm1* Form) {
  const bool Clean =
      Form->FileOpen() && !Form->Modified() && Form->Caption() == QStringLiteral("Form1");
  if (Form == GKept && Clean) return;
  if (!GKept && Clean) {
    GKept = Form;
    return;
  }
  Close(Form);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication* App = new QApplication(*argc, *argv);
  (void)App;
  GFiles = new TMemoryFileSystem;
  SetFileSystem(GFiles);
  SetExePathForTesting("/fuzz/nameform");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const uint8_t Choice = Size > 0 ? Data[0] : 0;
  const size_t Ops = Size > kPrefix ? kPrefix - 1 : (Size > 0 ? Size - 1 : 0);
  const size_t FileStart = Size > kPrefix ? kPrefix : Size;
  TForm1* Form =
      Open(std::string(reinterpret_cast<const char*>(Data + FileStart), Size - FileStart));
  const std::string Opened = Table();

  for (size_t i = 0; i < Ops; ++i) Operate(*Form, Data[1 + i]);
  if (Table() != Opened) Fail("moving, sorting or showing changed the file");

  if (Form->FileOpen()) SaveAndCheck(*Form, Choice);
  Done(Form);
  return 0;
}
