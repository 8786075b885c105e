// The POSIX table file handle on its own: reads that meet the end of the file,
// writes that extend it, the lock held per open file description and given
// up after the wait, telling whether the path still names the file, and the
// folder of a new table flushed.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "engine/EngineFixture.h"
#include "os/TTableFile.h"

namespace {

// Every folder flushed through fsync in this process, by device and inode.
std::mutex GFlushedMutex;
std::set<std::pair<dev_t, ino_t>> GFlushedFolders;

bool FolderFlushed(const std::string& Folder) {
  struct stat St {};
  if (::stat(Folder.c_str(), &St) != 0) return false;
  const std::lock_guard Hold(GFlushedMutex);
  return GFlushedFolders.count({St.st_dev, St.st_ino}) > 0;
}

}  // namespace

// This program's fsync stands in front of the C library's, notes the folders
// it is asked to flush, and passes every call on: the only way to see a flush
// that leaves no trace in the file.
extern "C" int fsync(int Fd) {
  static const auto Real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
  struct stat St {};
  if (::fstat(Fd, &St) == 0 && S_ISDIR(St.st_mode)) {
    const std::lock_guard Hold(GFlushedMutex);
    GFlushedFolders.insert({St.st_dev, St.st_ino});
  }
  return Real(Fd);
}

namespace {

class TableFileTest : public TEngineTest {
 protected:
  void SetUp() override {
    TEngineTest::SetUp();
    FPath = FFolder + "/table.dat";
  }
  void Write(const std::string& Path, const std::string& Bytes) {
    std::ofstream(Path, std::ios::binary | std::ios::trunc) << Bytes;
  }
  std::string Bytes() const {
    std::ostringstream Content;
    Content << std::ifstream(FPath, std::ios::binary).rdbuf();
    return Content.str();
  }
  std::unique_ptr<TTableFile> Open() { return PosixFileSystem().OpenOrCreate(FPath); }

  std::string FPath;
};

TEST_F(TableFileTest, OpenCreatesAMissingFileEmptyAndNeverTruncatesOne) {
  auto Created = Open();
  ASSERT_TRUE(Created);
  EXPECT_EQ(Created->Size(), 0);
  Write(FPath, "0123456789");
  EXPECT_EQ(Open()->Size(), 10);
  EXPECT_EQ(Bytes(), "0123456789");
}

// Reads stop at the end of the file: the count says how many bytes came, and
// the rest of the buffer is left as it was.
TEST_F(TableFileTest, ReadMeetingTheEndComesUpShort) {
  Write(FPath, "0123456789");
  auto File = Open();
  const struct {
    int64_t Offset;
    int32_t Count;
    int32_t Got;
    std::string Buffer;
  } Cases[] = {{0, 4, 4, "0123...."},
               {6, 8, 4, "6789...."},
               {10, 4, 0, "........"},
               {40, 8, 0, "........"},
               {9, 0, 0, "........"}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Offset);
    std::string Buffer = "........";
    EXPECT_EQ(File->ReadAt(Case.Offset, Buffer.data(), Case.Count), Case.Got);
    EXPECT_EQ(Buffer, Case.Buffer);
  }
}

// A write at the end or past it extends the file; a gap reads as zero bytes.
TEST_F(TableFileTest, WriteAtOrPastTheEndExtendsTheFile) {
  Write(FPath, "0123456789");
  auto File = Open();
  ASSERT_TRUE(File->WriteAt(8, "ab", 2));
  ASSERT_TRUE(File->WriteAt(10, "cd", 2));
  ASSERT_TRUE(File->WriteAt(16, "e", 1));
  EXPECT_EQ(File->Size(), 17);
  EXPECT_EQ(Bytes(), std::string("01234567abcd\0\0\0\0e", 17));
  ASSERT_TRUE(File->Truncate(4));
  EXPECT_EQ(Bytes(), "0123");
}

// The lock belongs to the handle that took it: a second handle on the same
// file, in this very process, waits and gives up; closing some other
// descriptor of the file does not drop it (as it would a classic POSIX lock).
TEST_F(TableFileTest, LockIsHeldPerOpenFileDescription) {
  auto Holder = Open();
  auto Other = Open();
  Other->LimitLockWait(std::chrono::milliseconds(20));
  ASSERT_TRUE(Holder->Lock());
  EXPECT_FALSE(Other->Lock());
  { auto Passing = Open(); }
  EXPECT_FALSE(Other->Lock());
  Holder->Unlock();
  EXPECT_TRUE(Other->Lock());
  Other->Unlock();
}

// A new table's name is in its folder, and the folder is flushed, so that the
// table is still there after a power cut; opening an existing table flushes
// nothing more.
TEST_F(TableFileTest, OpenFlushesTheFolderOfATableItCreates) {
  const struct {
    const char* Folder;
    const char* Existing;  // null: no file yet
    bool Flushed;
  } Cases[] = {{"new", nullptr, true}, {"existing", "a table", false}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Folder);
    const std::string Folder = FFolder + "/" + Case.Folder;
    ASSERT_EQ(::mkdir(Folder.c_str(), 0700), 0);
    if (Case.Existing) Write(Folder + "/MyInfo.dat", Case.Existing);
    ASSERT_TRUE(PosixFileSystem().OpenOrCreate(Folder + "/MyInfo.dat"));
    EXPECT_EQ(FolderFlushed(Folder), Case.Flushed);
  }
}

// A waiting Lock takes the lock as soon as its holder gives it back; another
// signal that interrupts the wait does not end it; a lock held for good ends
// it at the bound, never before. The waiter runs on a thread of its own, with
// a handle of its own, as a second process would.
TEST_F(TableFileTest, LockWaitsItsTurnUntilTheBoundWhateverSignalsArrive) {
  using std::chrono::milliseconds;
  const struct {
    const char* Name;
    milliseconds Wait;
    std::optional<milliseconds> GivenBackAt;
    std::optional<milliseconds> SignalAt;
    bool Locked;
  } Cases[] = {
      {"GivenBackDuringTheWait", milliseconds(5000), milliseconds(30), std::nullopt, true},
      {"InterruptedThenGivenBack", milliseconds(5000), milliseconds(80), milliseconds(20), true},
      {"HeldForGood", milliseconds(150), std::nullopt, std::nullopt, false},
      {"HeldForGoodAndInterrupted", milliseconds(150), std::nullopt, milliseconds(20), false},
  };
  // A handler that does nothing, without SA_RESTART: the signal makes a
  // blocking call fail with EINTR, as any signal of the program's would.
  struct sigaction Quiet {};
  struct sigaction Before {};
  Quiet.sa_handler = [](int) {};
  sigemptyset(&Quiet.sa_mask);
  ASSERT_EQ(::sigaction(SIGUSR1, &Quiet, &Before), 0);
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    auto Holder = Open();
    auto Other = Open();
    Other->LimitLockWait(Case.Wait);
    ASSERT_TRUE(Holder->Lock());
    bool Locked = false;
    auto Waited = std::chrono::steady_clock::duration::zero();
    std::thread Waiter([&] {
      const auto Start = std::chrono::steady_clock::now();
      Locked = Other->Lock();
      Waited = std::chrono::steady_clock::now() - Start;
    });
    const auto Start = std::chrono::steady_clock::now();
    if (Case.SignalAt) {
      std::this_thread::sleep_until(Start + *Case.SignalAt);
      ::pthread_kill(Waiter.native_handle(), SIGUSR1);
    }
    if (Case.GivenBackAt) {
      std::this_thread::sleep_until(Start + *Case.GivenBackAt);
      Holder->Unlock();
    }
    Waiter.join();
    EXPECT_EQ(Locked, Case.Locked);
    if (!Case.Locked) {
      EXPECT_GE(Waited, Case.Wait);
    }
    if (Locked) Other->Unlock();
    Holder->Unlock();
  }
  ::sigaction(SIGUSR1, &Before, nullptr);
}

TEST_F(TableFileTest, TellsWhetherThePathStillNamesTheFile) {
  Write(FPath, "old");
  auto File = Open();
  EXPECT_TRUE(File->IsAt(FPath));
  const std::string Beside = FPath + ".new";
  Write(Beside, "new");
  ASSERT_EQ(std::rename(Beside.c_str(), FPath.c_str()), 0);
  EXPECT_FALSE(File->IsAt(FPath));
  ASSERT_EQ(::unlink(FPath.c_str()), 0);
  EXPECT_FALSE(File->IsAt(FPath));
}

}  // namespace
