/*
 * Sets up and inspects table files for the engine tests. A test writes a table's raw bytes, opens
 * an engine on that path, makes changes through it, then reads the file back with plain streams,
 * so that what it compares is what reached the file and not what the engine believes. The
 * temporary folder made in SetUp must exist before this and is removed in TearDown. A wrapping
 * file system can also make chosen calls fail with a chosen errno.
 */
#include "engine/EngineFixture.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "engine/TSaveJournal.h"
#include "support/NameShape.h"

namespace {

// Asks the file system before each write, sync and lock whether that call is to fail. A call made
// to fail never reaches the inner file, so no bytes land and no lock is taken.
class TErrnoFile final : public TTableFile {
 public:
  TErrnoFile(std::unique_ptr<TTableFile> Inner, TErrnoFileSystem& Fs)
      : FInner(std::move(Inner)), FFs(Fs) {}
  int64_t Size() override { return FInner->Size(); }
  int32_t ReadAt(int64_t Offset, void* Buffer, int32_t Count) override {
    return FInner->ReadAt(Offset, Buffer, Count);
  }
  bool WriteAt(int64_t Offset, const void* Buffer, int32_t Count) override {
    return !Failed(TErrnoFileSystem::TCall::Write) && FInner->WriteAt(Offset, Buffer, Count);
  }
  bool Truncate(int64_t Size) override { return FInner->Truncate(Size); }
  bool Sync() override { return !Failed(TErrnoFileSystem::TCall::Sync) && FInner->Sync(); }
  bool Lock() override { return !Failed(TErrnoFileSystem::TCall::Lock) && FInner->Lock(); }
  void Unlock() override { FInner->Unlock(); }
  bool IsAt(const std::string& Path) override { return FInner->IsAt(Path); }
  // An injected errno hides the inner file's. It stays until the next write, sync or lock, as only
  // those go through Failed.
  int LastErrno() const override { return FErrno ? FErrno : FInner->LastErrno(); }

 private:
  bool Failed(TErrnoFileSystem::TCall Call) {
    // An Errno() of 0 counts as no failure, even when Fails says yes.
    FErrno = FFs.Fails(Call) ? FFs.Errno() : 0;
    return FErrno != 0;
  }
  std::unique_ptr<TTableFile> FInner;
  TErrnoFileSystem& FFs;
  int FErrno = 0;
};

}  // namespace

std::unique_ptr<TTableFile> TErrnoFileSystem::OpenOrCreate(const std::string& Path) {
  auto Inner = PosixFileSystem().OpenOrCreate(Path);
  if (!Inner) return nullptr;
  return std::make_unique<TErrnoFile>(std::move(Inner), *this);
}

void TEngineTest::SetUp() {
  const char* Base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp overwrites the six X's in place, so it needs this
  // writable string.
  std::string Template = std::string(Base && *Base ? Base : "/tmp") + "/nameform-engine-XXXXXX";
  ASSERT_NE(::mkdtemp(Template.data()), nullptr);
  FFolder = Template;
}

void TEngineTest::TearDown() {
  // With an error code passed, a failed removal is ignored instead of throwing.
  std::error_code Ignored;
  std::filesystem::remove_all(FFolder, Ignored);
}

void TEngineTest::WriteTable(const std::vector<TNameRecord>& Records, int32_t Counter,
                             const std::string& Tail) const {
  WriteFileBytes(TablePath(), NameTableBytes(Records, Counter) + Tail);
}

std::string TEngineTest::WriteTableWithEntry(const std::vector<TNameRecord>& Records,
                                             int32_t Counter, const std::string& Entry) const {
  std::string Bytes = NameTableBytes(Records, Counter);
  // Overwrites as many bytes as the entry has, so the slots after it keep their offsets.
  Bytes.replace(TSaveJournal::kEntryOffset, Entry.size(), Entry);
  WriteFileBytes(TablePath(), Bytes);
  return Bytes;
}

void TEngineTest::WriteFileBytes(const std::string& Path, const std::string& Bytes) const {
  // Truncates the existing file rather than replacing it, so an engine that has it open sees the
  // new bytes. The temporary stream closes, and so flushes, at the end of this statement.
  std::ofstream(Path, std::ios::binary | std::ios::trunc) << Bytes;
}

std::string TEngineTest::FileBytes(const std::string& Path) const {
  std::ifstream In(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

int32_t TEngineTest::HeaderCounter() const {
  uint8_t Counter[4] = {};
  std::ifstream(TablePath(), std::ios::binary).read(reinterpret_cast<char*>(Counter), 4);
  return LittleEndian32(Counter);
}

int64_t TEngineTest::FileSize() const {
  return static_cast<int64_t>(std::filesystem::file_size(TablePath()));
}

// Slot N must lie wholly within the file; nothing here checks it.
TNameRecord TEngineTest::Slot(int32_t N) const {
  const std::string Bytes = FileBytes();
  return DecodeNameRecord(reinterpret_cast<const uint8_t*>(Bytes.data()) + NameSlotOffset(N));
}

int32_t TEngineTest::SlotCount() const {
  return static_cast<int32_t>((FileBytes().size() - kNameHeaderSize) / kNameRecordSize);
}

std::vector<TNameRecord> TEngineTest::AllSlots() const {
  const std::string Bytes = FileBytes();
  std::vector<TNameRecord> Records;
  // A slot counts only if the next one's offset is within the file: a file ending at
  // NameSlotOffset(4) gives slots 0 to 3, and a partial record at the end is left out.
  for (int64_t N = 0; NameSlotOffset(N + 1) <= static_cast<int64_t>(Bytes.size()); ++N)
    Records.push_back(
        DecodeNameRecord(reinterpret_cast<const uint8_t*>(Bytes.data()) + NameSlotOffset(N)));
  return Records;
}

void TEngineTest::ReplaceTable(const std::vector<TNameRecord>& Records, int32_t Counter) const {
  // Renaming puts a different file at the path; an engine that has the old one open still holds
  // the old one.
  const std::string Beside = TablePath() + ".new";
  WriteFileBytes(Beside, NameTableBytes(Records, Counter));
  ASSERT_EQ(std::rename(Beside.c_str(), TablePath().c_str()), 0);
}

std::unique_ptr<TTableEngine> TEngineTest::OpenEngine(TFileSystem& Files,
                                                      std::chrono::milliseconds LockWait) const {
  auto Engine = std::make_unique<TTableEngine>(Files, LockWait);
  // EXPECT, because ASSERT cannot be used in a function that returns a value; the engine is
  // returned even if opening failed.
  EXPECT_EQ(Engine->Open(TablePath(), NameShape), TTableError::None);
  return Engine;
}

std::unique_ptr<TTableEngine> TEngineTest::OpenEngine(const TEngineOptions& Options) const {
  auto Engine = std::make_unique<TTableEngine>(Options);
  EXPECT_EQ(Engine->Open(TablePath(), NameShape), TTableError::None);
  return Engine;
}

void TEngineTest::Read(TTableEngine& Engine, int32_t N, std::vector<uint8_t>& Record) {
  Record.assign(kNameRecordSize, 0);
  const int32_t Got = Engine.ReadSlot(N, Record.data());
  ASSERT_EQ(Got, kNameRecordSize);
  // Hands the engine the bytes as read, before the caller edits them.
  Engine.RecordRead(Record.data(), Got);
}

void TEngineTest::SetLastName(std::vector<uint8_t>& Record, const std::string& Text) {
  NameShape().Set(1, Record.data(), Text.data(), static_cast<int32_t>(Text.size()));
}

TTableError TEngineTest::SaveNewRecord(TTableEngine& Engine, int32_t& Slot,
                                       const std::string& LastName) {
  // With an empty LastName the record is saved as all zeros.
  std::vector<uint8_t> Record(kNameRecordSize, 0);
  if (!LastName.empty()) SetLastName(Record, LastName);
  bool Switched = false;
  return Engine.Save(Record.data(), true, 0, Slot, Switched);
}

TTableError TEngineTest::SaveLastName(TTableEngine& Engine, int32_t N, const std::string& Text) {
  std::vector<uint8_t> Record;
  Read(Engine, N, Record);
  SetLastName(Record, Text);
  int32_t Moved = -1;
  bool Switched = false;
  return Engine.Save(Record.data(), false, N, Moved, Switched);
}
