// The power-cut file system itself: the disk states it offers after a cut are
// exactly those a disk that writes whole 512-byte sectors in any order can
// hold, so that a save checked against it is checked against every one.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/TPowerCutFileSystem.h"

namespace {

const std::string kPath = "table";

std::set<std::string> StatesAfter(TPowerCutFileSystem& Fs, size_t Done) {
  std::set<std::string> States;
  EXPECT_TRUE(Fs.ForEachCutState(kPath, Done, [&](const std::string& State) {
    States.insert(State);
    return true;
  }));
  return States;
}

std::string Sectors(char First, char Second) {
  return std::string(512, First) + std::string(512, Second);
}

TEST(PowerCutFileSystemTest, AnUnflushedWriteIsTornAtEverySectorBoundaryItCrosses) {
  TPowerCutFileSystem Fs;
  Fs.Place(kPath, Sectors('a', 'a'));
  auto File = Fs.OpenOrCreate(kPath);
  ASSERT_TRUE(File->WriteAt(0, Sectors('b', 'b').data(), 1024));
  EXPECT_EQ(StatesAfter(Fs, 0), (std::set<std::string>{Sectors('a', 'a')}));
  EXPECT_EQ(StatesAfter(Fs, 1), (std::set<std::string>{Sectors('a', 'a'), Sectors('a', 'b'),
                                                       Sectors('b', 'a'), Sectors('b', 'b')}));
  ASSERT_TRUE(File->Sync());
  EXPECT_EQ(StatesAfter(Fs, 2), (std::set<std::string>{Sectors('b', 'b')}));
}

// A sector holds one of the contents it had since the last flush, whole: two
// writes into one sector are never mixed into a content it never had.
TEST(PowerCutFileSystemTest, ASectorHoldsOneOfItsVersionsSinceTheLastFlush) {
  TPowerCutFileSystem Fs;
  Fs.Place(kPath, std::string(512, 'a'));
  auto File = Fs.OpenOrCreate(kPath);
  ASSERT_TRUE(File->WriteAt(0, "bb", 2));
  ASSERT_TRUE(File->WriteAt(2, "cc", 2));
  const std::string Rest(508, 'a');
  EXPECT_EQ(StatesAfter(Fs, 2),
            (std::set<std::string>{"aaaa" + Rest, "bbaa" + Rest, "bbcc" + Rest}));
}

// The length is any length the file had since the last flush; what lies past
// the bytes a sector held reads as zeros, as a file grown but not yet written.
TEST(PowerCutFileSystemTest, TheLengthIsAnyItHadSinceTheLastFlush) {
  TPowerCutFileSystem Fs;
  Fs.Place(kPath, "abc");
  auto File = Fs.OpenOrCreate(kPath);
  ASSERT_TRUE(File->WriteAt(3, "def", 3));
  ASSERT_TRUE(File->Truncate(2));
  using namespace std::string_literals;
  EXPECT_EQ(StatesAfter(Fs, 2),
            (std::set<std::string>{"ab", "abc", "abcdef", "abc\0\0\0"s, "ab\0"s, "ab\0\0\0\0"s}));
}

TEST(PowerCutFileSystemTest, AFailedWritePutsDownHalfAndAFailedFlushFlushesNothing) {
  TPowerCutFileSystem Fs;
  Fs.Place(kPath, "");
  auto File = Fs.OpenOrCreate(kPath);
  Fs.FailWrite(kPath, 1);
  EXPECT_FALSE(File->WriteAt(0, "abcd", 4));
  EXPECT_EQ(Fs.Bytes(kPath), "ab");
  Fs.FailSync(kPath, 1);
  EXPECT_FALSE(File->Sync());
  using namespace std::string_literals;
  EXPECT_EQ(StatesAfter(Fs, Fs.OperationCount(kPath)), (std::set<std::string>{"", "ab", "\0\0"s}));
}

// A rename shows at once but reaches the disk only with the folder's flush:
// until then a cut leaves the name on either file, each as its own flushes
// left it.
TEST(PowerCutFileSystemTest, ARenameIsOnTheDiskOnceTheFolderIsFlushed) {
  TPowerCutFileSystem Fs;
  Fs.Place(kPath, "old");
  auto Beside = Fs.OpenOrCreate("beside");
  ASSERT_TRUE(Beside->WriteAt(0, "new", 3));
  ASSERT_TRUE(Beside->Sync());
  ASSERT_TRUE(Fs.Rename("beside", kPath));
  EXPECT_EQ(Fs.Bytes(kPath), "new");
  Fs.SyncFolder(kPath);
  const auto NamedStates = [&](size_t Done) {
    std::set<std::string> States;
    EXPECT_TRUE(Fs.ForEachNamedCutState(kPath, Done, [&](const std::string& State) {
      States.insert(State);
      return true;
    }));
    return States;
  };
  EXPECT_EQ(NamedStates(2), (std::set<std::string>{"old"})) << "written, not yet renamed";
  EXPECT_EQ(NamedStates(3), (std::set<std::string>{"old", "new"})) << "renamed, folder not flushed";
  EXPECT_EQ(NamedStates(4), (std::set<std::string>{"new"}));
}

}  // namespace
