// Shared test fixture: each test runs in a fresh temporary folder that plays
// the executable's folder, with helpers to write a name table of given records,
// read a slot's bytes back, open forms, and make the file layer fail.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/uNameForm.h"
#include "form/uDataForm.h"
#include "os/TTableFile.h"
#include "support/NameRecord.h"

// The file calls a save, an append and a move make.
enum class TFileCall { Size, Read, Write, Sync, Lock, Identity };
enum class TFault { Error, Short };

// Wraps the POSIX file system and can make the Nth call of one kind (counting
// from 1, across all files it opened) fail, once or from then on. A sticky
// write fault is a full disk: that write and every later one fail until
// Clear, a short one each putting down part of its data first.
class TFaultyFileSystem final : public TFileSystem {
 public:
  std::unique_ptr<TTableFile> OpenOrCreate(const std::string& Path) override;
  bool Rename(const std::string& From, const std::string& To) override {
    return PosixFileSystem().Rename(From, To);
  }
  void SyncFolder(const std::string& Path) override { PosixFileSystem().SyncFolder(Path); }
  void Remove(const std::string& Path) override { PosixFileSystem().Remove(Path); }

  void FailAt(TFileCall Call, int Nth, TFault Fault = TFault::Error, bool Sticky = false);
  void Clear() { FArmed = false; }
  int Calls(TFileCall Call) const { return FCalls[static_cast<int>(Call)]; }
  bool RefuseOpen = false;
  // Every call made, in order, while Tracing is set.
  bool Tracing = false;
  std::vector<TFileCall> Trace;

  // Used by the wrapped files, also from several threads at once.
  bool ShouldFail(TFileCall Call, TFault& Fault);

 private:
  bool FArmed = false;
  TFileCall FCall = TFileCall::Read;
  int FNth = 0;
  TFault FFault = TFault::Error;
  bool FSticky = false;
  int FCalls[6] = {};
  std::mutex FLock;
};

class TTableTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string Folder() const;
  std::string TablePath() const;
  // Writes MyInfo.dat: a header holding Counter, then the records, then Tail.
  void WriteTable(const std::vector<TNameRecord>& Records, int32_t Counter = 0,
                  const std::string& Tail = {});
  void WriteFileBytes(const std::string& Bytes);
  std::string FileBytes() const;
  int64_t FileSize() const;
  int32_t HeaderCounter() const;
  TNameRecord Slot(int32_t N) const;
  std::vector<uint8_t> SlotBytes(int32_t N) const;
  int32_t SlotCount() const;
  // Every whole slot of the file, decoded.
  std::vector<TNameRecord> AllSlots() const;
  // Appends Record as another copy of the program would: it takes the
  // header's Counter as its ID and counts the header up. Gives the ID.
  int32_t ForeignAppend(TNameRecord Record);
  // Writes Bytes (a whole slot) into slot N in place, as another copy's save
  // of an existing record does.
  void ForeignWriteSlot(int32_t N, const std::vector<uint8_t>& Bytes);
  // Another program's "safe save": a new table written to a file beside the
  // table, then renamed over it.
  void ReplaceTable(const std::vector<TNameRecord>& Records, int32_t Counter);
  void ReplaceFileBytes(const std::string& Bytes);
  // Takes the lock on the whole table as another program does, on an open
  // file description of its own. Gives the descriptor (closing it gives the
  // lock back), or -1.
  int TakeForeignLock() const;

  // Opens the name form and delivers its posted open message.
  TForm1* OpenNameForm();
  // Destroys the form (saving a pending edit, as at exit).
  void CloseForm();
  static void ProcessEvents();

  // Edits of the kind the user makes in form view.
  void TypeLastName(const QString& Text);
  // The same edit in whichever view the form shows: the edit box, or the
  // LastName cell of the current row in the list view.
  void TypeLastNameInView(const QString& Text);
  QString ShownLastName() const;
  bool InListView() const;

  TForm1* Form = nullptr;
  TFaultyFileSystem Faults;
  // What the forms a test opens work with: the faulty file system by default.
  TEngineOptions EngineOptions{&Faults, std::chrono::milliseconds(2000)};

 private:
  std::unique_ptr<QTemporaryDir> FDir;
};
