/*
 * Gives tests a table in a temporary folder, a form opened on it, and ways to disturb both. The
 * fault layer wraps real files and asks one shared counter before most calls whether this one is
 * to fail. The fixture writes and reads the table directly through the test codec, beside the
 * form's own handle, so a test can act as another program or check what was really stored. The
 * form is opened after the table is prepared and destroyed before the folder goes.
 */
#include "support/TableFixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "os/ExePath.h"

// --- Fault injection ------------------------------------------------------------

namespace {

// Each handle reports to the same fault system, so calls are counted across all files opened
// through it, not per file.
class TFaultyFile final : public TTableFile {
 public:
  TFaultyFile(std::unique_ptr<TTableFile> Inner, TFaultyFileSystem& Fs)
      : FInner(std::move(Inner)), FFs(Fs) {}

  int64_t Size() override {
    TFault Fault;
    if (Injected(TFileCall::Size, Fault)) return -1;
    return FInner->Size();
  }
  int32_t ReadAt(int64_t Offset, void* Buffer, int32_t Count) override {
    TFault Fault;
    if (Injected(TFileCall::Read, Fault)) {
      if (Fault == TFault::Error) return -1;
      // A short read is a real one for half the count, 233 of 467 bytes, so the caller gets valid
      // data but less than it asked for.
      return FInner->ReadAt(Offset, Buffer, Count / 2);
    }
    return FInner->ReadAt(Offset, Buffer, Count);
  }
  bool WriteAt(int64_t Offset, const void* Buffer, int32_t Count) override {
    TFault Fault;
    if (Injected(TFileCall::Write, Fault)) {
      // A short write puts part of the data down before it fails, as a disk
      // that fills up in the middle of a write does.
      if (Fault == TFault::Short) FInner->WriteAt(Offset, Buffer, Count / 2);
      return false;
    }
    return FInner->WriteAt(Offset, Buffer, Count);
  }
  bool Truncate(int64_t Size) override { return FInner->Truncate(Size); }
  bool Sync() override {
    TFault Fault;
    if (Injected(TFileCall::Sync, Fault)) return false;
    return FInner->Sync();
  }
  bool Lock() override {
    TFault Fault;
    if (Injected(TFileCall::Lock, Fault)) return false;
    return FInner->Lock();
  }
  void Unlock() override { FInner->Unlock(); }
  void LimitLockWait(std::chrono::milliseconds Wait) override { FInner->LimitLockWait(Wait); }
  // A fault made here reads as an input/output error; the file's own
  // failures keep their cause.
  int LastErrno() const override { return FInjected ? EIO : FInner->LastErrno(); }
  bool IsAt(const std::string& Path) override {
    TFault Fault;
    if (Injected(TFileCall::Identity, Fault)) return false;
    return FInner->IsAt(Path);
  }

 private:
  // Whether the fault system failed the last call.
  bool Injected(TFileCall Call, TFault& Fault) { return FInjected = FFs.ShouldFail(Call, Fault); }

  std::unique_ptr<TTableFile> FInner;
  TFaultyFileSystem& FFs;
  // Overwritten by each call that asks for a fault, so the next such call that goes through clears
  // it and LastErrno turns back to the inner file.
  std::atomic<bool> FInjected{false};
};

}  // namespace

std::unique_ptr<TTableFile> TFaultyFileSystem::OpenOrCreate(const std::string& Path) {
  // Checked before the disk is touched, so a refused open does not leave a new file behind.
  if (RefuseOpen) return nullptr;
  auto Inner = PosixFileSystem().OpenOrCreate(Path);
  if (!Inner) return nullptr;
  return std::make_unique<TFaultyFile>(std::move(Inner), *this);
}

void TFaultyFileSystem::FailAt(TFileCall Call, int Nth, TFault Fault, bool Sticky) {
  FArmed = true;
  FCall = Call;
  // Nth counts from now, while FCalls counts from the start: after 4 writes, an Nth of 2 fails the
  // sixth. Only one fault is armed at a time, and a new one replaces it.
  FNth = FCalls[static_cast<int>(Call)] + Nth;
  FFault = Fault;
  FSticky = Sticky;
}

bool TFaultyFileSystem::ShouldFail(TFileCall Call, TFault& Fault) {
  const std::lock_guard<std::mutex> Guard(FLock);
  // Counted even with nothing armed, because FailAt builds on these totals. The lock keeps the
  // counts and the trace whole when calls come from several threads.
  const int Count = ++FCalls[static_cast<int>(Call)];
  if (Tracing) Trace.push_back(Call);
  if (!FArmed || Call != FCall) return false;
  // A sticky fault fails the Nth call and every later one of its kind; any other disarms itself
  // after one hit, so that a retry can succeed.
  if (Count == FNth || (FSticky && Count > FNth)) {
    Fault = FFault;
    if (!FSticky) FArmed = false;
    return true;
  }
  return false;
}

// --- Fixture ----------------------------------------------------------------------

void TTableTest::SetUp() {
  FDir = std::make_unique<QTemporaryDir>();
  ASSERT_TRUE(FDir->isValid());
  // Lies in the same new folder as TablePath, so each test works on a table of its own.
  SetExePathForTesting(Folder() + "nameform");
}

// The form may already be closed by the test, hence the null check. The folder is removed only
// later, with FDir, when the form no longer exists.
void TTableTest::TearDown() {
  if (Form) Form->Destroy(true);
  Form = nullptr;
  Form1 = nullptr;
  ProcessEvents();
}

std::string TTableTest::Folder() const {
  return FDir->path().toStdString() + "/";
}

std::string TTableTest::TablePath() const {
  return Folder() + "MyInfo.dat";
}

void TTableTest::WriteTable(const std::vector<TNameRecord>& Records, int32_t Counter,
                            const std::string& Tail) {
  // Tail lands after the last whole record, which lets a test leave a partial record at the end of
  // the file.
  WriteFileBytes(NameTableBytes(Records, Counter) + Tail);
}

void TTableTest::WriteFileBytes(const std::string& Bytes) {
  std::ofstream Out(TablePath(), std::ios::binary | std::ios::trunc);
  Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

std::string TTableTest::FileBytes() const {
  std::ifstream In(TablePath(), std::ios::binary);
  std::ostringstream Content;
  Content << In.rdbuf();
  return Content.str();
}

int64_t TTableTest::FileSize() const {
  struct stat St {};
  return stat(TablePath().c_str(), &St) == 0 ? St.st_size : -1;
}

int32_t TTableTest::HeaderCounter() const {
  std::ifstream In(TablePath(), std::ios::binary);
  // Zeroed first, so a missing file reads as counter 0.
  uint8_t Bytes[4] = {};
  In.read(reinterpret_cast<char*>(Bytes), 4);
  return LittleEndian32(Bytes);
}

std::vector<uint8_t> TTableTest::SlotBytes(int32_t N) const {
  const std::string Bytes = FileBytes();
  const size_t Offset = HeaderSize + static_cast<size_t>(N) * kNameRecordSize;
  if (Offset + kNameRecordSize > Bytes.size()) return {};
  return std::vector<uint8_t>(
      Bytes.begin() + static_cast<std::ptrdiff_t>(Offset),
      Bytes.begin() + static_cast<std::ptrdiff_t>(Offset + kNameRecordSize));
}

TNameRecord TTableTest::Slot(int32_t N) const {
  const std::vector<uint8_t> Bytes = SlotBytes(N);
  // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void. The test
  // is marked failed and goes on with a default record.
  EXPECT_EQ(Bytes.size(), static_cast<size_t>(kNameRecordSize)) << "no slot " << N;
  if (Bytes.empty()) return {};
  return DecodeNameRecord(Bytes.data());
}

int32_t TTableTest::SlotCount() const {
  // The division drops a partial record at the end, as the loop in AllSlots does.
  return static_cast<int32_t>((FileSize() - HeaderSize) / kNameRecordSize);
}

std::vector<TNameRecord> TTableTest::AllSlots() const {
  const std::string Bytes = FileBytes();
  std::vector<TNameRecord> Records;
  for (size_t Offset = HeaderSize; Offset + kNameRecordSize <= Bytes.size();
       Offset += kNameRecordSize)
    Records.push_back(DecodeNameRecord(reinterpret_cast<const uint8_t*>(Bytes.data()) + Offset));
  return Records;
}

// Acts as another program adding a record: the header's counter becomes the new Id and is then
// raised by one. With counter 3, two records and 100 stray bytes, the stray bytes are cut, the
// record takes Id 3 in slot 2, and the counter becomes 4.
int32_t TTableTest::ForeignAppend(TNameRecord Record) {
  std::string Bytes = FileBytes();
  Record.Id = LittleEndian32(reinterpret_cast<const uint8_t*>(Bytes.data()));
  const auto Next = static_cast<uint32_t>(Record.Id) + 1;
  for (int i = 0; i < 4; ++i) Bytes[static_cast<size_t>(i)] = static_cast<char>(Next >> (8 * i));
  Bytes.resize(HeaderSize + static_cast<size_t>(SlotCount()) * kNameRecordSize);
  const std::vector<uint8_t> Slot = NameRecordBytes(Record);
  Bytes.append(Slot.begin(), Slot.end());
  // Written in place, not replaced: the form keeps its handle on this file.
  std::fstream Out(TablePath(), std::ios::binary | std::ios::in | std::ios::out);
  // No truncation is needed: the stray bytes cut were fewer than one record, so the new content is
  // always longer than the old.
  Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  return Record.Id;
}

void TTableTest::ForeignWriteSlot(int32_t N, const std::vector<uint8_t>& Bytes) {
  // Opening for both reading and writing keeps the rest of the file; output alone would empty it.
  std::fstream Out(TablePath(), std::ios::binary | std::ios::in | std::ios::out);
  Out.seekp(NameSlotOffset(N));
  Out.write(reinterpret_cast<const char*>(Bytes.data()),
            static_cast<std::streamsize>(Bytes.size()));
}

void TTableTest::ReplaceTable(const std::vector<TNameRecord>& Records, int32_t Counter) {
  ReplaceFileBytes(NameTableBytes(Records, Counter));
}

void TTableTest::ReplaceFileBytes(const std::string& Bytes) {
  // The rename puts a different file under the name, while a handle opened earlier stays on the
  // old one. The inner block closes the stream first, so that all bytes are written out before the
  // swap.
  const std::string Temporary = Folder() + "MyInfo.dat.new";
  {
    std::ofstream Out(Temporary, std::ios::binary | std::ios::trunc);
    Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  }
  ASSERT_EQ(std::rename(Temporary.c_str(), TablePath().c_str()), 0);
}

int TTableTest::TakeForeignLock() const {
  const int Fd = ::open(TablePath().c_str(), O_RDWR | O_CLOEXEC);
  // Zeroed so that l_len is 0, which locks to the end of the file however far it grows, and l_pid
  // is 0, as this kind of lock requires.
  struct flock Whole {};
  Whole.l_type = F_WRLCK;
  Whole.l_whence = SEEK_SET;
  // An open file description lock conflicts even with one held by this same process through
  // another open, which an ordinary POSIX lock would not. It does not wait: -1 means the lock is
  // taken or the file could not be opened. Otherwise the caller owns the descriptor, and closing
  // it frees the lock.
  if (Fd >= 0 && ::fcntl(Fd, F_OFD_SETLK, &Whole) != 0) {
    ::close(Fd);
    return -1;
  }
  return Fd;
}

TForm1* TTableTest::OpenNameForm() {
  Form = TDataForm::CreateOn<TForm1>(EngineOptions, nullptr);
  Form1 = Form;
  ProcessEvents();
  return Form;
}

// Harmless when no form is open. Clearing both pointers lets a test call OpenNameForm again on the
// same table.
void TTableTest::CloseForm() {
  if (Form) Form->Destroy(true);
  Form = nullptr;
  Form1 = nullptr;
  ProcessEvents();
}

void TTableTest::ProcessEvents() {
  QCoreApplication::processEvents();
}

void TTableTest::TypeLastName(const QString& Text) {
  Form->Edit1->setText(Text);
}

bool TTableTest::InListView() const {
  return Form->Grid() && Form->Grid()->isVisible();
}

void TTableTest::TypeLastNameInView(const QString& Text) {
  if (!InListView()) return TypeLastName(Text);
  // Row 1 shows the record at TopRec, so with Current 7 and TopRec 5 the row is 3.
  const int Row = Form->Current() - Form->TopRec() + 1;
  const int Col = Form->FieldColumn(1) - 1;
  // The cell gets its text first, then the form's edit handler is called directly with the same
  // cell and text.
  Form->Grid()->SetCell(Col, Row, Text);
  Form->GridSetEditText(Form->Grid(), Col, Row, Text);
}

QString TTableTest::ShownLastName() const {
  if (!InListView()) return Form->Edit1->text();
  // Uses the same row and column as TypeLastNameInView, so it reads back the cell that one writes.
  return Form->Grid()->Cell(Form->FieldColumn(1) - 1, Form->Current() - Form->TopRec() + 1);
}
