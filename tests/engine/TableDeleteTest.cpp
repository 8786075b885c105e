// Removing a record, putting it back and taking a saved edit back, on real
// files and through a power cut at every step: the slots stay dense, the other records keep their
// order, Counter stays, each step checks under the lock that the table still holds what the user
// saw, and a refusal or a failure leaves the file as it was.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
    return Engine.RestoreRecord(N, NameRecordBytes(Record).data(), nullptr, nullptr, Switched);
  }
};

TEST_F(TableDeleteTest, DeleteRemovesTheRecordAndKeepsTheOthersInOrderAndCounterAsItWas) {
  for (const int32_t N : {0, 2, 4}) {
    SCOPED_TRACE(N);
    WriteTable(kFive, 9);
    auto Engine = OpenEngine();
    ASSERT_EQ(Delete(*Engine, N, kFive[static_cast<size_t>(N)]), TTableError::None);
    EXPECT_EQ(AllSlots(), Without(kFive, N));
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

// A delete made again after its undo put the record back expects the record
// as put back: a field another copy changed since keeps it; bytes that belong
// to no field do not.
TEST_F(TableDeleteTest, DeleteMadeAgainKeepsARecordAnotherCopyChangedSinceItWasPutBack) {
  const TNameRecord PutBack = kFive[3];
  const struct {
    const char* Name;
    TNameRecord OnDisk;
    uint8_t BeyondFields;
    TTableError Expected;
  } Cases[] = {
      {"as put back", PutBack, 0, TTableError::None},
      {"bytes after the fields changed", PutBack, 7, TTableError::None},
      {"FirstName changed", {3, "Dunn", "Changed"}, 0, TTableError::RecordChanged},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<TNameRecord> Table = kFive;
    Table[3] = C.OnDisk;
    WriteTable(Table, 5);
    std::vector<uint8_t> Bytes = NameRecordBytes(C.OnDisk);
    Bytes.back() = C.BeyondFields;
    std::string File = FileBytes();
    File.replace(static_cast<size_t>(SlotOffset(3, kNameRecordSize)), Bytes.size(),
                 std::string(Bytes.begin(), Bytes.end()));
    WriteFileBytes(TablePath(), File);
    auto Engine = OpenEngine();
    bool Switched = false;
    EXPECT_EQ(Engine->DeleteRecord(3, NameRecordBytes(PutBack).data(), nullptr, Switched, nullptr,
                                   NameRecordBytes(PutBack).data()),
              C.Expected);
    if (C.Expected == TTableError::None) {
      EXPECT_EQ(AllSlots(), Without(kFive, 3));
    } else {
      EXPECT_EQ(FileBytes(), File);
    }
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
  EXPECT_EQ(AllSlots(), (std::vector<TNameRecord>{{0, "Able", "Ann"}, {8, "Other", "O"}}));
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

TEST_F(TableDeleteTest, RestoreIsRefusedOnlyWhenItsIdIsTaken) {
  const struct {
    const char* Name;
    std::vector<TNameRecord> TableNow;
    int32_t Slot;
    TTableError Expected;
  } Cases[] = {
      {"a record with the ID is back", kFive, 2, TTableError::IdTaken},
      {"the ID is in another slot", Without(kFive, 0), 0, TTableError::IdTaken},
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
  EXPECT_EQ(AllSlots(), Without(kFive, 1));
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
  const std::vector<TNameRecord> All = AllSlots();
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
      ASSERT_EQ(SaveLastName(*Other, 1, C.OtherCopyWrites), TTableError::None);
    }
    EXPECT_EQ(Engine->RewriteRecord(1, Record.data(), Before.data(), Switched), C.Expected);
    EXPECT_EQ(Slot(1), (TNameRecord{1, C.LastNameAfter, "Bob"}));
  }
}

// Another copy saved an edit of the record after this copy read it: the
// delete takes the record as the file holds it, and its undo puts back
// exactly those bytes, not the older ones this copy showed.
TEST_F(TableDeleteTest, DeleteTakesTheRecordAsTheFileHoldsItAndUndoPutsBackExactlyThat) {
  WriteTable(kFive, 5);
  auto Mine = OpenEngine();
  auto Other = OpenEngine();
  std::vector<uint8_t> Shown;
  Read(*Mine, 3, Shown);
  ASSERT_EQ(SaveLastName(*Other, 3, "EditedInOtherCopy"), TTableError::None);
  const std::vector<uint8_t> OnDisk = NameRecordBytes(Slot(3));

  bool Switched = false;
  TTableEngine::TDeleted Taken;
  ASSERT_EQ(Mine->DeleteRecord(3, Shown.data(), nullptr, Switched, &Taken), TTableError::None);
  EXPECT_EQ(Taken.Record, OnDisk);
  EXPECT_EQ(Taken.Next, NameRecordBytes(kFive[4]));
  EXPECT_EQ(Taken.Slot, 3);
  ASSERT_EQ(
      Mine->RestoreRecord(Taken.Slot, Taken.Record.data(), Taken.Next.data(), nullptr, Switched),
      TTableError::None);
  EXPECT_EQ(Slot(3), (TNameRecord{3, "EditedInOtherCopy", "Di"}));
}

// Between a delete and its undo another copy changes the table: the record
// goes back before the record that followed it, found by its ID, or at the
// end when that one is gone too; only a record with its ID refuses it.
TEST_F(TableDeleteTest, UndoOfADeletePutsTheRecordBeforeTheOneThatFollowedItWhereverThatIsNow) {
  const struct {
    const char* Name;
    int32_t OtherCopyDeletes;  // an ID, or -1
    int Kept;                  // >= 0: another program's table of the first Kept records
    std::vector<int32_t> IdsAfter;
  } Cases[] = {
      {"nobody changed the table", -1, -1, {0, 1, 2, 3, 4}},
      {"another copy deleted an earlier record", 0, -1, {1, 2, 3, 4}},
      {"another copy deleted the record that followed", 3, -1, {0, 1, 4, 2}},
      {"another copy deleted a later record", 4, -1, {0, 1, 2, 3}},
      {"the table was cut short", -1, 1, {0, 2}},
      {"the table was emptied", -1, 0, {2}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteTable(kFive, 5);
    auto Mine = OpenEngine();
    bool Switched = false;
    TTableEngine::TDeleted Taken;
    ASSERT_EQ(Mine->DeleteRecord(2, NameRecordBytes(kFive[2]).data(), nullptr, Switched, &Taken),
              TTableError::None);
    if (C.OtherCopyDeletes >= 0) {
      auto Other = OpenEngine();
      const int32_t At = C.OtherCopyDeletes < 2 ? C.OtherCopyDeletes : C.OtherCopyDeletes - 1;
      ASSERT_EQ(Delete(*Other, At, kFive[static_cast<size_t>(C.OtherCopyDeletes)]),
                TTableError::None);
    }
    if (C.Kept >= 0) ReplaceTable({kFive.begin(), kFive.begin() + C.Kept}, 5);
    int32_t PutAt = -1;
    ASSERT_EQ(Mine->RestoreRecord(Taken.Slot, Taken.Record.data(), Taken.Next.data(), nullptr,
                                  Switched, &PutAt),
              TTableError::None);
    std::vector<int32_t> Ids;
    for (const TNameRecord& R : AllSlots()) Ids.push_back(R.Id);
    EXPECT_EQ(Ids, C.IdsAfter);
    EXPECT_EQ(Slot(PutAt), kFive[2]);
  }
}

// Another copy deleted an earlier record: the record this copy shows (or
// edited) moved a slot down, and a delete or an undo of the edit finds it by
// its ID instead of giving up.
TEST_F(TableDeleteTest, DeleteAndUndoOfAnEditFindTheRecordThatAnotherCopysDeleteMoved) {
  for (const bool Undo : {false, true}) {
    SCOPED_TRACE(Undo ? "undo of an edit" : "delete");
    WriteTable(kFive, 5);
    auto Mine = OpenEngine();
    std::vector<uint8_t> Record;
    Read(*Mine, 3, Record);
    const std::vector<uint8_t> Before = Record;
    int32_t Moved = -1;
    bool Switched = false;
    if (Undo) {
      SetLastName(Record, "Mine");
      ASSERT_EQ(Mine->Save(Record.data(), false, 3, Moved, Switched), TTableError::None);
    }
    auto Other = OpenEngine();
    ASSERT_EQ(Delete(*Other, 0, kFive[0]), TTableError::None);
    if (Undo) {
      int32_t Found = -1;
      ASSERT_EQ(Mine->RewriteRecord(3, Record.data(), Before.data(), Switched, &Found),
                TTableError::None);
      EXPECT_EQ(Found, 2);
      EXPECT_EQ(AllSlots(), Without(kFive, 0));
    } else {
      ASSERT_EQ(Delete(*Mine, 3, kFive[3]), TTableError::None);
      EXPECT_EQ(AllSlots(), Without(Without(kFive, 3), 0));
    }
  }
}

// A file system whose files say, the first Turns times they are asked, that
// the path names another file: as when other copies replace the table again
// and again, each switch finds it replaced once more.
class TReplacedOftenFileSystem final : public TWrappingFileSystem {
 public:
  void ReplaceFor(int Turns) { FTurns = Turns; }

 private:
  class TFile final : public TForwardingFile {
   public:
    TFile(std::unique_ptr<TTableFile> Inner, int& Turns)
        : TForwardingFile(std::move(Inner)), FTurns(Turns) {}
    bool IsAt(const std::string& Path) override {
      if (FTurns > 0) {
        --FTurns;
        return false;
      }
      return Inner().IsAt(Path);
    }

   private:
    int& FTurns;
  };
  std::unique_ptr<TTableFile> Wrap(std::unique_ptr<TTableFile> File, const std::string&) override {
    return std::make_unique<TFile>(std::move(File), FTurns);
  }
  int FTurns = 0;
};

// Copies that delete and undo back to back replace the table many times in a
// row: a save waits as long as for a held lock, and only a table still being
// replaced after that is reported, as a held lock, never as a broken file.
TEST_F(TableDeleteTest, ASaveKeepsFollowingAReplacedTableForTheLockWaitAndThenSaysItIsHeld) {
  const struct {
    const char* Name;
    int Turns;
    std::chrono::milliseconds Wait;
    TTableError Expected;
  } Cases[] = {
      {"replaced forty times", 40, std::chrono::milliseconds(2000), TTableError::None},
      {"replaced with no end", 1 << 30, std::chrono::milliseconds(100), TTableError::LockHeld},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteTable(kFive, 5);
    TReplacedOftenFileSystem Files;
    auto Engine = OpenEngine(Files, C.Wait);
    std::vector<uint8_t> Record;
    Read(*Engine, 1, Record);
    SetLastName(Record, "Mine");
    Files.ReplaceFor(C.Turns);
    int32_t Moved = -1;
    bool Switched = false;
    EXPECT_EQ(Engine->Save(Record.data(), false, 1, Moved, Switched), C.Expected);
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
    EXPECT_EQ(AllSlots(), C.After);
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
    ASSERT_EQ(C.Put ? Engine.RestoreRecord(2, Record.data(), nullptr, nullptr, Switched)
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

namespace {

// What stands at the table's path and beside it when a delete writes the
// table anew: a planted link or a folder at the rewrite's name, a table that
// is itself a link, a mode and an owner to keep.
class TableRewriteFileTest : public TEngineTest {
 protected:
  const std::vector<TNameRecord> kThree = {
      {0, "Able", "Ann"}, {1, "Baker", "Bob"}, {2, "Cole", "Cid"}};
  std::string Rewrite() const { return TablePath() + ".rewrite"; }
  static struct stat Lstat(const std::string& Path) {
    struct stat St {};
    EXPECT_EQ(::lstat(Path.c_str(), &St), 0) << Path;
    return St;
  }
  TTableError DeleteFirst(TTableEngine& Engine) {
    bool Switched = false;
    return Engine.DeleteRecord(0, NameRecordBytes(kThree[0]).data(), nullptr, Switched);
  }
};

// A link planted at the rewrite's name, to a file or to nothing, is never
// followed: the table is written into a file of its own, and the link's
// target is untouched. A folder there refuses the delete with its reason.
TEST_F(TableRewriteFileTest, ALinkOrAFolderAtTheRewritesNameIsNeverFollowed) {
  const struct {
    const char* Name;
    bool Folder;
    bool Dangling;
    TTableError Expected;
  } Cases[] = {
      {"a link to another file", false, false, TTableError::None},
      {"a link to nothing", false, true, TTableError::None},
      {"a folder", true, false, TTableError::NameTaken},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteTable(kThree, 3);
    const std::string Victim = TablePath() + ".victim";
    ::unlink(Victim.c_str());
    if (!C.Dangling) WriteFileBytes(Victim, "precious");
    if (C.Folder)
      ASSERT_EQ(::mkdir(Rewrite().c_str(), 0755), 0);
    else
      ASSERT_EQ(::symlink(Victim.c_str(), Rewrite().c_str()), 0);
    const std::string Before = FileBytes();
    auto Engine = OpenEngine();
    EXPECT_EQ(DeleteFirst(*Engine), C.Expected);
    EXPECT_TRUE(S_ISREG(Lstat(TablePath()).st_mode));
    if (C.Dangling) {
      EXPECT_NE(::access(Victim.c_str(), F_OK), 0);
    } else if (!C.Folder) {
      EXPECT_EQ(FileBytes(Victim), "precious");
    }
    if (C.Expected == TTableError::None) {
      EXPECT_EQ(AllSlots(), (std::vector<TNameRecord>{kThree[1], kThree[2]}));
      EXPECT_NE(::access(Rewrite().c_str(), F_OK), 0);
    } else {
      EXPECT_EQ(FileBytes(), Before);
      ASSERT_EQ(::rmdir(Rewrite().c_str()), 0);
    }
  }
}

// A table that is a link: the file it names is written anew in its own
// folder, and the link stays the table's path.
TEST_F(TableRewriteFileTest, ATableThatIsALinkIsRewrittenWhereItsFileIs) {
  const std::string Real = TablePath() + ".real";
  WriteTable(kThree, 3);
  ASSERT_EQ(::rename(TablePath().c_str(), Real.c_str()), 0);
  ASSERT_EQ(::symlink(Real.c_str(), TablePath().c_str()), 0);
  auto Engine = OpenEngine();
  ASSERT_EQ(DeleteFirst(*Engine), TTableError::None);
  EXPECT_TRUE(S_ISLNK(Lstat(TablePath()).st_mode));
  EXPECT_EQ(AllSlots(), (std::vector<TNameRecord>{kThree[1], kThree[2]}));
  // Later saves go to the same file, through the link.
  std::vector<uint8_t> Record(kNameRecordSize, 0);
  SetLastName(Record, "New");
  int32_t Moved = -1;
  bool Switched = false;
  ASSERT_EQ(Engine->Save(Record.data(), true, 0, Moved, Switched), TTableError::None);
  EXPECT_FALSE(Switched);
  EXPECT_EQ(SlotCount(), 3);
  EXPECT_TRUE(S_ISLNK(Lstat(TablePath()).st_mode));
}

// The new table takes the old one's mode, owner and group.
TEST_F(TableRewriteFileTest, TheNewTableKeepsTheModeOwnerAndGroup) {
  const bool Root = ::geteuid() == 0;
  for (const mode_t Mode : {0600, 0664, 0640}) {
    SCOPED_TRACE(Mode);
    WriteTable(kThree, 3);
    ASSERT_EQ(::chmod(TablePath().c_str(), Mode), 0);
    if (Root) {
      ASSERT_EQ(::chown(TablePath().c_str(), 1234, 4321), 0);
    }
    const struct stat Before = Lstat(TablePath());
    auto Engine = OpenEngine();
    ASSERT_EQ(DeleteFirst(*Engine), TTableError::None);
    bool Switched = false;
    ASSERT_EQ(
        Engine->RestoreRecord(0, NameRecordBytes(kThree[0]).data(), nullptr, nullptr, Switched),
        TTableError::None);
    const struct stat After = Lstat(TablePath());
    EXPECT_EQ(After.st_mode, Before.st_mode);
    EXPECT_EQ(After.st_uid, Before.st_uid);
    EXPECT_EQ(After.st_gid, Before.st_gid);
  }
}

// A user who may not give the new table its owner (a shared table of
// another user's) is asked first; without a yes nothing is written, with
// one the table becomes theirs. Run in a child process as another user.
TEST_F(TableRewriteFileTest, ADeleteThatCannotKeepTheOwnerAsksFirst) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  constexpr uid_t kOwner = 1234;
  constexpr uid_t kOther = 65534;
  ASSERT_EQ(::chmod(TablePath().substr(0, TablePath().rfind('/')).c_str(), 0777), 0);
  for (const bool Yes : {false, true}) {
    SCOPED_TRACE(Yes ? "yes" : "no");
    WriteTable(kThree, 3);
    ASSERT_EQ(::chmod(TablePath().c_str(), 0666), 0);
    ASSERT_EQ(::chown(TablePath().c_str(), kOwner, kOwner), 0);
    const std::string Before = FileBytes();
    const pid_t Child = ::fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(kOther) != 0 || ::setuid(kOther) != 0)
        ::_exit(10);
      int Asked = 0;
      TEngineOptions Options;
      Options.AskOwnerChange = [&] {
        ++Asked;
        return Yes;
      };
      TTableEngine Engine(Options);
      if (Engine.Open(TablePath(), NameShape) != TTableError::None) ::_exit(11);
      bool Switched = false;
      const TTableError Error =
          Engine.DeleteRecord(0, NameRecordBytes(kThree[0]).data(), nullptr, Switched);
      const TTableError Wanted = Yes ? TTableError::None : TTableError::OwnerNotKept;
      ::_exit(Asked != 1 ? 12 : Error != Wanted ? 13 : 0);
    }
    int Status = 0;
    ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(WEXITSTATUS(Status), 0);
    const struct stat After = Lstat(TablePath());
    if (Yes) {
      EXPECT_EQ(AllSlots(), (std::vector<TNameRecord>{kThree[1], kThree[2]}));
      EXPECT_EQ(After.st_uid, kOther);
      EXPECT_EQ(After.st_mode & 07777, 0666u);
    } else {
      EXPECT_EQ(FileBytes(), Before);
      EXPECT_EQ(After.st_uid, kOwner);
    }
  }
}

}  // namespace
