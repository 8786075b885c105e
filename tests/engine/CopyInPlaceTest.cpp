// Another program copies a table over ours in place (cp), taking no lock:
// it cuts the file to nothing, then writes it front to back. A change that
// meets the file cut under the lock must write nothing, say that another
// program is writing the table (not that the file is broken, nor that the
// record changed, which would drop an undo step for good), and go through
// once the copy is done.
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/EngineFixture.h"
#include "support/TForwardingFile.h"

namespace {

// The moment cp cuts the file: right after the change took the lock; in the
// middle of a rewrite's copy of the records (its first read of more than one
// record); right before a new record's write (its read of the record before
// it, the first read of slot 3 alone); or as a delete, having found the
// record in slot 3, reads it again to keep its bytes (the second), where it
// leaves the header and one record.
enum class TCutAt { Lock, Copy, Append, Taken };

// Another program renames a table over ours (mv) as a rewrite copies the
// records: its first read of more than one record.
class TMvDuringCopyFileSystem final : public TWrappingFileSystem {
 public:
  explicit TMvDuringCopyFileSystem(std::string From) : FFrom(std::move(From)) {}
  bool Armed = false;

 private:
  class TFile final : public TForwardingFile {
   public:
    TFile(std::unique_ptr<TTableFile> Inner, TMvDuringCopyFileSystem& Fs, std::string Path)
        : TForwardingFile(std::move(Inner)), FFs(Fs), FPath(std::move(Path)) {}
    int32_t ReadAt(int64_t Offset, void* Buffer, int32_t Count) override {
      if (Count > kNameRecordSize && Offset >= HeaderSize && std::exchange(FFs.Armed, false))
        std::rename(FFs.FFrom.c_str(), FPath.c_str());
      return Inner().ReadAt(Offset, Buffer, Count);
    }

   private:
    TMvDuringCopyFileSystem& FFs;
    std::string FPath;
  };
  std::unique_ptr<TTableFile> Wrap(std::unique_ptr<TTableFile> File,
                                   const std::string& Path) override {
    return std::make_unique<TFile>(std::move(File), *this, Path);
  }
  std::string FFrom;
};

class TCutInPlaceFileSystem final : public TWrappingFileSystem {
 public:
  explicit TCutInPlaceFileSystem(TCutAt At) : FAt(At) {}
  bool Armed = false;

 private:
  class TFile final : public TForwardingFile {
   public:
    TFile(std::unique_ptr<TTableFile> Inner, TCutInPlaceFileSystem& Fs)
        : TForwardingFile(std::move(Inner)), FFs(Fs) {}
    bool Lock() override {
      const bool Locked = Inner().Lock();
      if (Locked && FFs.Cut(TCutAt::Lock)) Inner().Truncate(0);
      return Locked;
    }
    int32_t ReadAt(int64_t Offset, void* Buffer, int32_t Count) override {
      if (Count > kNameRecordSize && Offset >= HeaderSize && FFs.Cut(TCutAt::Copy))
        Inner().Truncate(NameSlotOffset(1));
      if (Count == kNameRecordSize && Offset == NameSlotOffset(3) &&
          FFs.Cut(++FFs.FSlot3Reads == 1 ? TCutAt::Append : TCutAt::Taken))
        Inner().Truncate(NameSlotOffset(1));
      return Inner().ReadAt(Offset, Buffer, Count);
    }

   private:
    TCutInPlaceFileSystem& FFs;
  };
  // Whether the cut comes now: once, at its moment.
  bool Cut(TCutAt At) {
    if (!Armed || At != FAt) return false;
    Armed = false;
    return true;
  }
  std::unique_ptr<TTableFile> Wrap(std::unique_ptr<TTableFile> File, const std::string&) override {
    return std::make_unique<TFile>(std::move(File), *this);
  }
  TCutAt FAt;
  int FSlot3Reads = 0;
};

// cp part way through a copy when a change takes the lock: the file holds the
// header and the first record. Unless the copy was of a shorter table, cp
// writes the rest once the change has looked through what is there, as the
// change measures the file again.
class TCopyUnderWayFileSystem final : public TWrappingFileSystem {
 public:
  explicit TCopyUnderWayFileSystem(std::string Rest) : FRest(std::move(Rest)) {}
  bool Armed = false;

 private:
  class TFile final : public TForwardingFile {
   public:
    TFile(std::unique_ptr<TTableFile> Inner, TCopyUnderWayFileSystem& Fs)
        : TForwardingFile(std::move(Inner)), FFs(Fs) {}
    bool Lock() override {
      const bool Locked = Inner().Lock();
      if (Locked && std::exchange(FFs.Armed, false)) {
        Inner().Truncate(NameSlotOffset(1));
        FFs.FCopying = true;
      }
      return Locked;
    }
    int32_t ReadAt(int64_t Offset, void* Buffer, int32_t Count) override {
      if (FFs.FCopying && Offset == HeaderSize) FFs.FLookedThrough = true;
      return Inner().ReadAt(Offset, Buffer, Count);
    }
    int64_t Size() override {
      if (FFs.FCopying && FFs.FLookedThrough) {
        FFs.FCopying = false;
        Inner().WriteAt(NameSlotOffset(1), FFs.FRest.data(), static_cast<int32_t>(FFs.FRest.size()));
      }
      return Inner().Size();
    }

   private:
    TCopyUnderWayFileSystem& FFs;
  };
  std::unique_ptr<TTableFile> Wrap(std::unique_ptr<TTableFile> File, const std::string&) override {
    return std::make_unique<TFile>(std::move(File), *this);
  }
  std::string FRest;
  bool FCopying = false;
  bool FLookedThrough = false;
};

class CopyInPlaceTest : public TEngineTest {
 protected:
  const std::vector<TNameRecord> kTable = {
      {0, "Able", "Ann"}, {1, "Baker", "Bob"}, {2, "Carter", "Cy"}, {3, "Dunn", "Di"}};
};

TEST_F(CopyInPlaceTest, AChangeThatMeetsTheFileCutWritesNothingAndGoesThroughAfterTheCopy) {
  const std::vector<uint8_t> Dunn = NameRecordBytes(kTable[3]);
  const std::vector<uint8_t> Fox = NameRecordBytes({7, "Fox", "Fay"});
  const auto Keep = [](const uint8_t*, int32_t) { return true; };
  const auto PutFox = [&](int64_t, int32_t, uint8_t* Out) {
    std::copy(Fox.begin(), Fox.end(), Out);
    return true;
  };
  // Each change on a fresh engine over the four records; Switched and the
  // other outputs are not asked about.
  const struct {
    const char* Name;
    TCutAt At;
    std::function<TTableError(TTableEngine&)> Change;
  } Cases[] = {
      {"a new record", TCutAt::Lock,
       [](TTableEngine& Engine) {
         std::vector<uint8_t> Record(kNameRecordSize, 0);
         SetLastName(Record, "Mine");
         int32_t Moved = -1;
         bool Switched = false;
         return Engine.Save(Record.data(), true, 0, Moved, Switched);
       }},
      {"a new record", TCutAt::Append,
       [](TTableEngine& Engine) {
         std::vector<uint8_t> Record(kNameRecordSize, 0);
         SetLastName(Record, "Mine");
         int32_t Moved = -1;
         bool Switched = false;
         return Engine.Save(Record.data(), true, 0, Moved, Switched);
       }},
      {"a delete", TCutAt::Lock,
       [&](TTableEngine& Engine) {
         bool Switched = false;
         return Engine.DeleteRecord(3, Dunn.data(), nullptr, Switched);
       }},
      {"a delete that keeps the record's bytes for its undo", TCutAt::Taken,
       [&](TTableEngine& Engine) {
         bool Switched = false;
         TTableEngine::TDeleted Taken;
         return Engine.DeleteRecord(3, Dunn.data(), nullptr, Switched, &Taken);
       }},
      {"a delete", TCutAt::Copy,
       [&](TTableEngine& Engine) {
         bool Switched = false;
         return Engine.DeleteRecord(3, Dunn.data(), nullptr, Switched);
       }},
      {"a delete's undo", TCutAt::Copy,
       [&](TTableEngine& Engine) {
         bool Switched = false;
         return Engine.RestoreRecord(4, Fox.data(), nullptr, nullptr, Switched);
       }},
      {"an import's undo", TCutAt::Copy,
       [&](TTableEngine& Engine) {
         int32_t Removed = 0;
         bool Switched = false;
         return Engine.RemoveIdRange(2, 2, Keep, nullptr, Removed, Switched);
       }},
      {"an import's redo", TCutAt::Lock,
       [&](TTableEngine& Engine) {
         int32_t FirstSlot = -1;
         bool Switched = false;
         return Engine.PutBackRecords(1, PutFox, FirstSlot, Switched);
       }},
  };
  for (const auto& Case : Cases) {
    const char* const Moments[] = {", cut at the lock", ", cut during the copy",
                                   ", cut before the write", ", cut as the record is kept"};
    SCOPED_TRACE(std::string(Case.Name) + Moments[static_cast<int>(Case.At)]);
    WriteTable(kTable, 4);
    const std::string Before = FileBytes();
    TCutInPlaceFileSystem Files(Case.At);
    auto Engine = OpenEngine(Files);
    ASSERT_TRUE(Engine);
    Files.Armed = true;
    EXPECT_EQ(Case.Change(*Engine), TTableError::WrittenUnlocked);
    EXPECT_FALSE(Files.Armed) << "the cut never came";
    // Nothing of ours landed: the file holds what cp left, and no new table
    // took its place.
    EXPECT_EQ(FileBytes(), Case.At == TCutAt::Lock
                               ? std::string()
                               : Before.substr(0, static_cast<size_t>(NameSlotOffset(1))));
    // cp writes the rest; the same change then goes through.
    WriteFileBytes(TablePath(), Before);
    EXPECT_EQ(Case.Change(*Engine), TTableError::None);
  }
}

// An edit whose record lies past where cp has got to is not told that the
// record was deleted (the user would save it as a new one, and cp then brings
// the record back: the same person twice). It waits for the file to keep
// still, and then saves the record cp put back, or finds it gone from the
// shorter table cp copied.
TEST_F(CopyInPlaceTest, AnEditThatMeetsACopyUnderWayWaitsForItBeforeCallingTheRecordGone) {
  for (const bool CopyOfThisTable : {true, false}) {
    SCOPED_TRACE(CopyOfThisTable ? "cp copies this table back" : "cp copies a shorter table");
    WriteTable(kTable, 4);
    const std::string Before = FileBytes();
    const auto RestAt = static_cast<size_t>(NameSlotOffset(1));
    TCopyUnderWayFileSystem Files(CopyOfThisTable ? Before.substr(RestAt) : "");
    auto Engine = OpenEngine(Files);
    ASSERT_TRUE(Engine);
    std::vector<uint8_t> Record;
    Read(*Engine, 3, Record);
    SetLastName(Record, "Mine");
    Files.Armed = true;
    int32_t Moved = -1;
    bool Switched = false;
    const TTableError Error = Engine->Save(Record.data(), false, 3, Moved, Switched);
    EXPECT_FALSE(Files.Armed) << "the cut never came";
    if (CopyOfThisTable) {
      EXPECT_EQ(Error, TTableError::None);
      EXPECT_EQ(Slot(3), (TNameRecord{3, "Mine", "Di"}));
    } else {
      EXPECT_EQ(Error, TTableError::RecordGone);
      EXPECT_EQ(FileBytes(), Before.substr(0, RestAt));
    }
  }
}

// cp puts back a copy it took while a new record's save waited on its entry
// (the entry comes with it; the save never got past it) whose slots hold
// other IDs than this copy read there: the entry is cleared, and the IDs are
// read again before the next number is given out.
TEST_F(CopyInPlaceTest, ACopyThatCarriedAJournalEntryHasItsIdsReadAgain) {
  WriteTable({kTable[0], kTable[1], kTable[2]}, 3);
  auto Engine = OpenEngine();
  ASSERT_TRUE(Engine);
  int32_t Slot = -1;
  ASSERT_EQ(SaveNewRecord(*Engine, Slot, "Mine"), TTableError::None);
  ASSERT_EQ(this->Slot(3).Id, 3);
  WriteTableWithEntry({kTable[0], kTable[1], kTable[2], {4, "Fox", "Fay"}}, 4,
                      JournalEntryBytes(2, kNameRecordSize, 1, 7, 0,
                                        NameRecordBytes({6, "Waiting", "W"})));
  ASSERT_EQ(SaveNewRecord(*Engine, Slot, "Next"), TTableError::None);
  EXPECT_EQ(this->Slot(Slot), (TNameRecord{5, "Next", ""}));
  EXPECT_EQ(HeaderCounter(), 6);
}

// mv puts another table at the path while a delete copies the records, and
// another copy saves into that one: the delete's new table must not take its
// place. The delete writes nothing, says another program is writing the
// table, and goes through on the table now there.
TEST_F(CopyInPlaceTest, ADeleteWhoseTableMvReplacedDuringItsCopyLeavesTheNewTableInPlace) {
  WriteTable(kTable, 4);
  const std::string Other = TablePath() + ".other";
  std::vector<TNameRecord> Saved = kTable;
  Saved.push_back({7, "Fox", "Fay"});
  WriteFileBytes(Other, NameTableBytes(Saved, 8));
  const std::string OtherBytes = FileBytes(Other);
  TMvDuringCopyFileSystem Files(Other);
  auto Engine = OpenEngine(Files);
  ASSERT_TRUE(Engine);
  const std::vector<uint8_t> Dunn = NameRecordBytes(kTable[3]);
  bool Switched = false;
  Files.Armed = true;
  EXPECT_EQ(Engine->DeleteRecord(3, Dunn.data(), nullptr, Switched),
            TTableError::WrittenUnlocked);
  EXPECT_FALSE(Files.Armed) << "mv never came";
  EXPECT_EQ(FileBytes(), OtherBytes);
  EXPECT_EQ(Engine->DeleteRecord(3, Dunn.data(), nullptr, Switched), TTableError::None);
  EXPECT_EQ(AllSlots(), (std::vector<TNameRecord>{kTable[0], kTable[1], kTable[2], Saved[4]}));
}

}  // namespace
