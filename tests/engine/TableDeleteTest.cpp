// Removing a record, putting it back and taking a saved edit back, on real
// files and through a power cut at every step: the slots stay dense, the other records keep their
// order, Counter stays, each step checks under the lock that the table still holds what the user
// saw, and a refusal or a failure leaves the file as it was.
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/EngineFixture.h"
#include "support/TForwardingFile.h"
#include "support/TPowerCutFileSystem.h"

namespace {

class TableDeleteTest : public TEngineTest {
 protected:
  const std::vector<TNameRecord> kFive = {{0, "Able", "Ann"},
                                          {1, "Baker", "Bob"},
                                          {2, "Carter", "Cy"},
                                          {3, "Dunn", "Di"},
                                          {4, "Evans", "Eve"}};

  std::vector<TNameRecord> Records() const {
    std::vector<TNameRecord> All;
    for (int32_t i = 0; i < SlotCount(); ++i) All.push_back(Slot(i));
    return All;
  }
  static std::vector<TNameRecord> Without(std::vector<TNameRecord> All, int32_t N) {
    All.erase(All.begin() + N);
    return All;
  }
  bool RewriteLeftBehind() const { return ::access((TablePath() + ".rewrite").c_str(), F_OK) == 0; }
  static TTableError Delete(TTableEngine& Engine, int32_t N, const TNameRecord& Shown) {
    bool Switched = false;
    return Engine.DeleteRecord(N, NameRecordBytes(Shown).data(), nullptr, Switched);
  }
  static TTableError Restore(TTableEngine& Engine, int32_t N, const TNameRecord& Record) {
    bool Switched = false;
    return Engine.RestoreRecord(N, NameRecordBytes(Record).data(), nullptr, Switched);
  }
};

TEST_F(TableDeleteTest, DeleteRemovesTheRecordAndKeepsTheOthersInOrderAndCounterAsItWas) {
  for (const int32_t N : {0, 2, 4}) {
    SCOPED_TRACE(N);
    WriteTable(kFive, 9);
    auto Engine = OpenEngine();
    ASSERT_EQ(Delete(*Engine, N, kFive[static_cast<size_t>(N)]), TTableError::None);
    EXPECT_EQ(Records(), Without(kFive, N));
    EXPECT_EQ(HeaderCounter(), 9);
    EXPECT_FALSE(RewriteLeftBehind());
    bool Failed = false;
    EXPECT_EQ(Engine->RecordCount(Failed), 4);
  }
}

TEST_F(TableDeleteTest, EngineCarriesOnWithTheNewTableAndNewRecordsTakeTheNextNumber) {
  WriteTable(kFive, 5);
  auto Engine = OpenEngine();
  ASSERT_EQ(Delete(*Engine, 4, kFive[4]), TTableError::None);
  std::vector<uint8_t> Record(kNameRecordSize, 0);
  SetLastName(Record, "Fox");
  int32_t Moved = -1;
  bool Switched = false;
  ASSERT_EQ(Engine->Save(Record.data(), true, 0, Moved, Switched), TTableError::None);
  EXPECT_FALSE(Switched);
  EXPECT_EQ(Moved, 4);
  EXPECT_EQ(Slot(4), (TNameRecord{5, "Fox", ""}));
  EXPECT_EQ(HeaderCounter(), 6);
}

TEST_F(TableDeleteTest, DeleteIsRefusedWhenTheSlotNoLongerHoldsTheRecordShown) {
  const struct {
    const char* Name;
    int32_t Slot;
    TNameRecord Shown;
  } Cases[] = {
      {"another record in the slot", 1, {7, "Baker", "Bob"}},
      {"slot past the end", 5, {5, "Fox", "Fay"}},
      {"negative slot", -1, {0, "Able", "Ann"}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteTable(kFive, 5);
    const std::string Before = FileBytes();
    auto Engine = OpenEngine();
    EXPECT_EQ(Delete(*Engine, C.Slot, C.Shown), TTableError::RecordChanged);
    EXPECT_EQ(FileBytes(), Before);
    EXPECT_FALSE(RewriteLeftBehind());
  }
}

TEST_F(TableDeleteTest, DeleteAfterAnotherProgramReplacedTheTableChecksTheTableAtThePath) {
  WriteTable(kFive, 5);
  auto Engine = OpenEngine();
  ReplaceTable({{0, "Able", "Ann"}, {8, "Other", "O"}}, 9);
  bool Switched = false;
  EXPECT_EQ(Engine->DeleteRecord(1, NameRecordBytes(kFive[1]).data(), nullptr, Switched),
            TTableError::RecordChanged);
  EXPECT_TRUE(Switched);
  EXPECT_EQ(Records(), (std::vector<TNameRecord>{{0, "Able", "Ann"}, {8, "Other", "O"}}));
}

TEST_F(TableDeleteTest, RestorePutsTheRecordBackInItsPlaceByteForByte) {
  for (const int32_t N : {0, 2, 4}) {
    SCOPED_TRACE(N);
    WriteTable(kFive, 9);
    const std::string Before = FileBytes();
    auto Engine = OpenEngine();
    ASSERT_EQ(Delete(*Engine, N, kFive[static_cast<size_t>(N)]), TTableError::None);
    ASSERT_EQ(Restore(*Engine, N, kFive[static_cast<size_t>(N)]), TTableError::None);
    EXPECT_EQ(FileBytes(), Before);
    EXPECT_FALSE(RewriteLeftBehind());
  }
}

TEST_F(TableDeleteTest, RestoreIsRefusedWhenItsIdIsTakenOrItsPlaceIsGone) {
  const struct {
    const char* Name;
    std::vector<TNameRecord> TableNow;
    int32_t Slot;
    TTableError Expected;
  } Cases[] = {
      {"a record with the ID is back", kFive, 2, TTableError::IdTaken},
      {"the ID is in another slot", Without(kFive, 0), 0, TTableError::IdTaken},
      {"the table was cut short", {{0, "Able", "Ann"}}, 3, TTableError::PlaceGone},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteTable(C.TableNow, 5);
    const std::string Before = FileBytes();
    auto Engine = OpenEngine();
    const TNameRecord Deleted = C.Expected == TTableError::IdTaken ? kFive[2] : kFive[3];
    EXPECT_EQ(Restore(*Engine, C.Slot, Deleted), C.Expected);
    EXPECT_EQ(FileBytes(), Before);
    EXPECT_FALSE(RewriteLeftBehind());
  }
}

TEST_F(TableDeleteTest, RestoredRecordRaisesACounterThatWouldHandItsNumberOutAgain) {
  WriteTable({{0, "Able", "Ann"}}, 1);
  auto Engine = OpenEngine();
  ASSERT_EQ(Restore(*Engine, 1, {6, "Fox", "Fay"}), TTableError::None);
  EXPECT_EQ(HeaderCounter(), 7);
  EXPECT_EQ(Slot(1), (TNameRecord{6, "Fox", "Fay"}));
}

TEST_F(TableDeleteTest, AStaleRewriteFileLeftByACrashIsHarmless) {
  WriteTable(kFive, 5);
  WriteFileBytes(TablePath() + ".rewrite", std::string(5000, 'x'));
  auto Engine = OpenEngine();
  ASSERT_EQ(Delete(*Engine, 1, kFive[1]), TTableError::None);
  EXPECT_EQ(Records(), Without(kFive, 1));
  EXPECT_FALSE(RewriteLeftBehind());
}

TEST_F(TableDeleteTest, FailedRewriteGivesItsCauseAndLeavesTheTableAsItWas) {
  using TCall = TErrnoFileSystem::TCall;
  const TFailureCase Cases[] = {
      {"disk full", TCall::Write, ENOSPC, TTableError::NoSpace},
      {"flush on a full disk", TCall::Sync, ENOSPC, TTableError::NoSpace},
      {"read-only disk", TCall::Write, EROFS, TTableError::ReadOnly},
      {"lock held past the wait", TCall::Lock, ETIMEDOUT, TTableError::LockHeld},
  };
  for (const auto& C : Cases)
    for (const bool Put : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (Put ? ", restore" : ", delete"));
      WriteTable(Put ? Without(kFive, 2) : kFive, 5);
      const std::string Before = FileBytes();
      TErrnoFileSystem Files;
      auto Engine = OpenEngine(Files);
      Files.Fail(C.Call, C.Errno);
      EXPECT_EQ(Put ? Restore(*Engine, 2, kFive[2]) : Delete(*Engine, 2, kFive[2]), C.Expected);
      EXPECT_EQ(FileBytes(), Before);
      EXPECT_FALSE(RewriteLeftBehind());
    }
}

// Another copy that still shows a record the delete moved sees a replaced
// table: its edit never lands on the record that now sits in that slot.
TEST_F(TableDeleteTest, AnotherCopysEditOfARecordTheDeleteMovedIsNeverWrittenOverAnother) {
  WriteTable(kFive, 5);
  auto Deleting = OpenEngine();
  auto Other = OpenEngine();
  std::vector<uint8_t> Record;
  Read(*Other, 3, Record);
  ASSERT_EQ(Delete(*Deleting, 1, kFive[1]), TTableError::None);
  SetLastName(Record, "Mine");
  int32_t Moved = -1;
  bool Switched = false;
  ASSERT_EQ(Other->Save(Record.data(), false, 3, Moved, Switched), TTableError::None);
  EXPECT_TRUE(Switched);
  const std::vector<TNameRecord> All = Records();
  ASSERT_GE(All.size(), 4U);
  EXPECT_EQ(All[0], kFive[0]);
  EXPECT_EQ(All[1], kFive[2]);
  EXPECT_EQ(All[3], kFive[4]);
  // Where the edit went (the record found by its ID, or a new record) is the
  // merged save's business; what matters is that no other record took it.
  for (const TNameRecord& R : All) {
    if (R.LastName != "Mine") continue;
    EXPECT_EQ(R.FirstName, "Di");
  }
}

TEST_F(TableDeleteTest, UndoOfASavedEditPutsTheFieldsBackUnlessAnotherCopyChangedThem) {
  const struct {
    const char* Name;
    const char* OtherCopyWrites;  // nullptr: nobody touched the record since
    TTableError Expected;
    const char* LastNameAfter;
  } Cases[] = {
      {"record as this copy saved it", nullptr, TTableError::None, "Baker"},
      {"another copy changed a field", "Theirs", TTableError::RecordChanged, "Theirs"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteTable(kFive, 5);
    auto Engine = OpenEngine();
    std::vector<uint8_t> Record;
    Read(*Engine, 1, Record);
    const std::vector<uint8_t> Before = Record;
    SetLastName(Record, "Mine");
    int32_t Moved = -1;
    bool Switched = false;
    ASSERT_EQ(Engine->Save(Record.data(), false, 1, Moved, Switched), TTableError::None);
    if (C.OtherCopyWrites) {
      auto Other = OpenEngine();
      std::vector<uint8_t> Theirs;
      Read(*Other, 1, Theirs);
      SetLastName(Theirs, C.OtherCopyWrites);
      ASSERT_EQ(Other->Save(Theirs.data(), false, 1, Moved, Switched), TTableError::None);
    }
    EXPECT_EQ(Engine->RewriteRecord(1, Record.data(), Before.data(), Switched), C.Expected);
    EXPECT_EQ(Slot(1), (TNameRecord{1, C.LastNameAfter, "Bob"}));
  }
}

// The POSIX files, each handle numbered in the order opened (0 for the
// table the engine opened first). A handle's close waits until the test lets
// it go and then takes a while more, as the close of a large replaced file
// does. Remembers which handles were open when a rewrite began.
class TClosingFileSystem final : public TWrappingFileSystem {
 public:
  void LetClosesEnd() {
    const std::lock_guard<std::mutex> Guard(FLock);
    FLetGo = true;
    FLetGoNow.notify_all();
  }
  std::set<int> Open() {
    const std::lock_guard<std::mutex> Guard(FLock);
    return FOpen;
  }
  std::set<int> OpenAtRewrite;

 private:
  class THandle final : public TForwardingFile {
   public:
    THandle(std::unique_ptr<TTableFile> Inner, TClosingFileSystem& Fs, int Number)
        : TForwardingFile(std::move(Inner)), FFs(Fs), FNumber(Number) {}
    // Waits for the test, at most a few seconds: a close on the caller's
    // thread then shows as a handle closed too early, never as a hang.
    ~THandle() override {
      std::unique_lock<std::mutex> Guard(FFs.FLock);
      FFs.FLetGoNow.wait_for(Guard, std::chrono::seconds(5), [this] { return FFs.FLetGo; });
      Guard.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      Guard.lock();
      FFs.FOpen.erase(FNumber);
    }

   private:
    TClosingFileSystem& FFs;
    int FNumber;
  };
  std::unique_ptr<TTableFile> Wrap(std::unique_ptr<TTableFile> File,
                                   const std::string& Path) override {
    const std::lock_guard<std::mutex> Guard(FLock);
    if (Path.ends_with(".rewrite")) OpenAtRewrite = FOpen;
    FOpen.insert(FNext);
    return std::make_unique<THandle>(std::move(File), *this, FNext++);
  }

  std::mutex FLock;
  std::condition_variable FLetGoNow;
  bool FLetGo = false;
  std::set<int> FOpen;
  int FNext = 0;
};

// The file the engine moves away from, after its own rewrite or after another
// program replaced the table, is closed off the caller's wait: the call
// returns while that close still runs. The close is over before the next
// rewrite begins (so that no third copy of the table takes room on the disk)
// and before the engine is gone, and nothing is left beside the table.
TEST_F(TableDeleteTest, TheFileMovedAwayFromClosesAfterTheCallBeforeTheNextRewriteAndTheEnd) {
  const struct {
    const char* Name;
    bool ReplacedElsewhere;  // another program's replace, seen by a save
    std::vector<TNameRecord> After;
  } Cases[] = {
      {"delete, then its undo", false, kFive},
      {"another program's replace, then a delete",
       true,
       {{0, "Able", "Ann"}, {8, "Other", "O"}, {9, "New", ""}}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteTable(kFive, 9);
    TClosingFileSystem Files;
    auto Engine = OpenEngine(Files);
    if (C.ReplacedElsewhere) {
      ReplaceTable({{0, "Able", "Ann"}, {8, "Other", "O"}, {2, "Carter", "Cy"}}, 9);
      std::vector<uint8_t> Record(kNameRecordSize, 0);
      SetLastName(Record, "New");
      int32_t Moved = -1;
      bool Switched = false;
      ASSERT_EQ(Engine->Save(Record.data(), true, 0, Moved, Switched), TTableError::None);
      ASSERT_TRUE(Switched);
    } else {
      ASSERT_EQ(Delete(*Engine, 2, kFive[2]), TTableError::None);
    }
    EXPECT_TRUE(Files.Open().contains(0)) << "the first file was closed on the caller's wait";
    Files.LetClosesEnd();

    if (C.ReplacedElsewhere) {
      ASSERT_EQ(Delete(*Engine, 2, {2, "Carter", "Cy"}), TTableError::None);
    } else {
      ASSERT_EQ(Restore(*Engine, 2, kFive[2]), TTableError::None);
    }
    EXPECT_EQ(Files.OpenAtRewrite, std::set<int>{1});
    Engine.reset();
    EXPECT_EQ(Files.Open(), std::set<int>{});
    EXPECT_EQ(Records(), C.After);
    EXPECT_FALSE(RewriteLeftBehind());
  }
}

}  // namespace

namespace {

// A power cut after any write, flush or rename of a delete or a put-back
// leaves the table at the path as it was before or as it is after, byte for
// byte, never a mix; a stale new table beside it is nobody's.
TEST(TableDeletePowerCutTest, ACutAtAnyStepLeavesTheTableBeforeOrAfter) {
  const std::string Path = "/t/MyInfo.dat";
  std::string Before = NameHeaderBytes(5);
  for (int32_t Id = 0; Id < 5; ++Id) {
    const std::vector<uint8_t> Slot = NameRecordBytes({Id, "N" + std::to_string(Id), "F"});
    Before.append(Slot.begin(), Slot.end());
  }
  std::string Without = Before;
  Without.erase(static_cast<size_t>(NameSlotOffset(2)), kNameRecordSize);
  const struct {
    const char* Name;
    bool Put;
  } Cases[] = {{"delete", false}, {"put back", true}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string& From = C.Put ? Without : Before;
    const std::string& To = C.Put ? Before : Without;
    TPowerCutFileSystem Fs;
    Fs.Place(Path, From);
    TTableEngine Engine(Fs, std::chrono::milliseconds(100));
    ASSERT_EQ(Engine.Open(Path, NameShape), TTableError::None);
    const std::vector<uint8_t> Record = NameRecordBytes({2, "N2", "F"});
    bool Switched = false;
    ASSERT_EQ(C.Put ? Engine.RestoreRecord(2, Record.data(), nullptr, Switched)
                    : Engine.DeleteRecord(2, Record.data(), nullptr, Switched),
              TTableError::None);
    ASSERT_EQ(Fs.Bytes(Path), To);
    for (size_t Cut = 0; Cut <= Fs.AllOperationCount(); ++Cut) {
      std::set<std::string> Seen;
      ASSERT_TRUE(Fs.ForEachNamedCutState(Path, Cut, [&](const std::string& State) {
        Seen.insert(State);
        return true;
      }));
      for (const std::string& State : Seen)
        EXPECT_TRUE(State == From || State == To) << "cut after operation " << Cut;
      if (Cut == Fs.AllOperationCount()) {
        EXPECT_EQ(Seen, std::set<std::string>{To});
      }
    }
  }
}

}  // namespace
