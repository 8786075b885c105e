// What the engine's tests share, with no Qt: a fresh temporary folder per
// test, a name table written and read back byte for byte, the name form's
// record shape, and a file system whose calls fail with a chosen errno.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/TableEngine.h"
#include "support/NameRecord.h"
#include "support/NameShape.h"

// Wraps the POSIX file system; each of its files fails the chosen kind of
// call with Errno, from the moment Fail is set, as a full or read-only disk
// or a lock held elsewhere does.
class TErrnoFileSystem final : public TFileSystem {
 public:
  enum class TCall { Write, Sync, Lock };
  std::unique_ptr<TTableFile> OpenOrCreate(const std::string& Path) override;
  bool Rename(const std::string& From, const std::string& To) override {
    return PosixFileSystem().Rename(From, To);
  }
  void SyncFolder(const std::string& Path) override { PosixFileSystem().SyncFolder(Path); }
  void Remove(const std::string& Path) override { PosixFileSystem().Remove(Path); }
  void Fail(TCall Call, int Errno) {
    FCall = Call;
    FErrno = Errno;
  }
  bool Fails(TCall Call) const { return FErrno != 0 && FCall == Call; }
  int Errno() const { return FErrno; }

 private:
  TCall FCall = TCall::Write;
  int FErrno = 0;
};

// A failure of the file layer and the cause a save or a delete gives for it.
struct TFailureCase {
  const char* Name;
  TErrnoFileSystem::TCall Call;
  int Errno;
  TTableError Expected;
};

class TEngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string TablePath() const { return FFolder + "/MyInfo.dat"; }
  // Writes the table: a header holding Counter, then the records, then Tail.
  void WriteTable(const std::vector<TNameRecord>& Records, int32_t Counter,
                  const std::string& Tail = {}) const;
  // Writes the table with Entry (JournalEntryBytes) in its header's journal
  // bytes, as a crash or a copy of the file leaves one, and gives its bytes.
  std::string WriteTableWithEntry(const std::vector<TNameRecord>& Records, int32_t Counter,
                                  const std::string& Entry) const;
  void WriteFileBytes(const std::string& Path, const std::string& Bytes) const;
  std::string FileBytes(const std::string& Path) const;
  std::string FileBytes() const { return FileBytes(TablePath()); }
  // Counter, read from the header alone, and the file's size: a sparse table
  // of the largest size is never read whole.
  int32_t HeaderCounter() const;
  int64_t FileSize() const;
  TNameRecord Slot(int32_t N) const;
  int32_t SlotCount() const;
  // Every whole slot the file holds, in file order.
  std::vector<TNameRecord> AllSlots() const;
  // Another program's "safe save": a new table written beside the table,
  // then renamed over it.
  void ReplaceTable(const std::vector<TNameRecord>& Records, int32_t Counter) const;

  // An engine on Files (the POSIX files by default) with the name table open.
  std::unique_ptr<TTableEngine> OpenEngine(
      TFileSystem& Files = PosixFileSystem(),
      std::chrono::milliseconds LockWait = std::chrono::milliseconds(2000)) const;
  std::unique_ptr<TTableEngine> OpenEngine(const TEngineOptions& Options) const;
  // Reads slot N into Record and tells the engine the record came from there.
  static void Read(TTableEngine& Engine, int32_t N, std::vector<uint8_t>& Record);
  // Sets LastName in Record as the form's edit box does.
  static void SetLastName(std::vector<uint8_t>& Record, const std::string& Text);
  // Saves a new record, empty but for LastName and the ID the engine gives
  // it, as after bInsert; Slot gets where it went.
  static TTableError SaveNewRecord(TTableEngine& Engine, int32_t& Slot,
                                   const std::string& LastName = {});
  // Reads slot N, sets its LastName to Text and saves it in place, as a
  // copy whose user edited the record does.
  static TTableError SaveLastName(TTableEngine& Engine, int32_t N, const std::string& Text);

  std::string FFolder;
};
