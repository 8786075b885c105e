#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "CsvFixture.h"
#include "exchange/CsvExport.h"

namespace {

const std::string kMark = "\xEF\xBB\xBF";
const std::string kHeader = kMark + "ID,LastName,FirstName\r\n";

// Cancels at its Nth call, counting from 1.
class TCancelAt final : public TStepProgress {
 public:
  explicit TCancelAt(int Nth) : FNth(Nth) {}
  bool Step(int64_t, int64_t) override { return ++FCalls != FNth; }
  int Calls() const { return FCalls; }

 private:
  int FNth;
  int FCalls = 0;
};

class CsvExportTest : public TCsvTest {
 protected:
  TCsvExportResult Export(const std::vector<TNameRecord>& Records,
                          std::optional<std::span<const int32_t>> Order = std::nullopt) {
    TMemoryTable Table(NameTableBytes(Records));
    return ExportCsv(Table, Order, PosixOutputFiles(), PathOf("names.csv"));
  }
  std::string Exported() { return ReadFile(PathOf("names.csv")); }
};

TEST_F(CsvExportTest, WritesMarkHeaderAndCrlfRowsQuotingOnlyWhereNeeded) {
  const TCsvExportResult Result = Export({
      {1, "Smith", "John"},
      {2, "O\"Brien", "Mary, Jr"},
      {3, "Zo\xEB", ""},
      {-7, " Lead", "Trail "},
      {2147483647, "\x80uro", "Line\nBreak"},
  });
  EXPECT_EQ(Result.Status, TCsvExportStatus::Done);
  EXPECT_EQ(Result.Records, 5);
  EXPECT_EQ(Exported(), kHeader +
                            "1,Smith,John\r\n"
                            "2,\"O\"\"Brien\",\"Mary, Jr\"\r\n"
                            "3,Zo\xC3\xAB,\r\n"
                            "-7,\" Lead\",\"Trail \"\r\n"
                            "2147483647,\xE2\x82\xAC"
                            "uro,\"Line\nBreak\"\r\n");
}

TEST_F(CsvExportTest, WritesTheSlotsInTheOrderGiven) {
  const std::vector<int32_t> Order = {2, 0, 1};
  EXPECT_EQ(Export({{10, "A", "a"}, {11, "B", "b"}, {12, "C", "c"}}, Order).Status,
            TCsvExportStatus::Done);
  EXPECT_EQ(Exported(), kHeader + "12,C,c\r\n10,A,a\r\n11,B,b\r\n");
}

TEST_F(CsvExportTest, AnEmptyTableGivesTheHeaderAlone) {
  EXPECT_EQ(Export({}).Status, TCsvExportStatus::Done);
  EXPECT_EQ(Exported(), kHeader);
}

TEST_F(CsvExportTest, APartialSlotAtTheEndIsNoRecord) {
  TMemoryTable Table(NameTableBytes({{1, "Whole", "One"}}) + std::string(100, 'x'));
  EXPECT_EQ(ExportCsv(Table, std::nullopt, PosixOutputFiles(), PathOf("names.csv")).Records, 1);
  EXPECT_EQ(Exported(), kHeader + "1,Whole,One\r\n");
}

// A table of records with no bytes after the names, whose FirstName length
// byte another tool set to 255: the name ends with the record, in the file
// order and in a given order, never with bytes of the next record.
TEST_F(CsvExportTest, ANameWhoseLengthByteClaimsMoreEndsWithItsRecord) {
  const TNameLayout Tight{166, 0, 4, 85};
  std::string Bytes = NameHeaderBytes(2);
  for (int32_t Id : {1, 2}) {
    std::string Record(166, '\0');
    PutLittleEndian32(Id, reinterpret_cast<uint8_t*>(Record.data()));
    Record[4] = 1;
    Record[5] = static_cast<char>('A' + Id - 1);
    Record[85] = static_cast<char>(Id == 1 ? 255 : 1);
    std::fill(Record.begin() + 86, Record.end(), Id == 1 ? 'b' : 'c');
    Bytes += Record;
  }
  const std::string Expected = kHeader + "1,A," + std::string(80, 'b') + "\r\n2,B,c\r\n";
  const std::vector<int32_t> FileOrder = {0, 1};
  for (const bool Ordered : {false, true}) {
    SCOPED_TRACE(Ordered ? "in a given order" : "in file order");
    TMemoryTable Table(Bytes);
    const auto Order = Ordered ? std::optional<std::span<const int32_t>>(FileOrder) : std::nullopt;
    EXPECT_EQ(
        ExportCsv(Table, Order, PosixOutputFiles(), PathOf("names.csv"), nullptr, Tight).Records,
        2);
    EXPECT_EQ(Exported(), Expected);
  }
}

TEST_F(CsvExportTest, ManyRecordsAreWrittenInFileOrderAcrossReadChunks) {
  std::vector<TNameRecord> Records;
  std::string Expected = kHeader;
  for (int32_t i = 0; i < 5000; ++i) {
    Records.push_back({i, "Last" + std::to_string(i), std::string(80, 'f')});
    Expected +=
        std::to_string(i) + ",Last" + std::to_string(i) + "," + std::string(80, 'f') + "\r\n";
  }
  EXPECT_EQ(Export(Records).Records, 5000);
  EXPECT_EQ(Exported(), Expected);
}

TEST_F(CsvExportTest, ManyRecordsAreWrittenInAnOrderThatCrossesReadChunks) {
  std::vector<TNameRecord> Records;
  std::vector<int32_t> Backwards;
  std::string Expected = kHeader;
  for (int32_t i = 0; i < 5000; ++i) {
    Records.push_back({i, "Last" + std::to_string(i), "F\xE9" + std::to_string(i)});
    Backwards.insert(Backwards.begin(), i);
    Expected.insert(kHeader.size(), std::to_string(i) + ",Last" + std::to_string(i) + ",F\xC3\xA9" +
                                        std::to_string(i) + "\r\n");
  }
  EXPECT_EQ(Export(Records, Backwards).Records, 5000);
  EXPECT_EQ(Exported(), Expected);
}

// A cancel or any failure leaves the chosen name as it was (here an older
// file) and no temporary file beside it.
TEST_F(CsvExportTest, ACancelOrAFailureLeavesTheOldFileAndNoTemporaryFile) {
  std::vector<TNameRecord> Records;
  for (int32_t i = 0; i < 5000; ++i) Records.push_back({i, "Name", "Given"});
  const std::vector<int32_t> PastTheEnd = {0, 1, 5000};
  std::vector<int32_t> Backwards(5000);
  for (int32_t i = 0; i < 5000; ++i) Backwards[static_cast<size_t>(i)] = 4999 - i;
  const struct {
    const char* What;
    int CancelAt;  // 0: never
    int FailWrite;
    bool FailCommit;
    bool FailCreate;
    bool FailReads;
    const std::vector<int32_t>* Order;  // null: file order
    TCsvExportStatus Status;
  } Cases[] = {
      {"cancel at the start", 1, 0, false, false, false, nullptr, TCsvExportStatus::Cancelled},
      {"cancel on the way", 2, 0, false, false, false, nullptr, TCsvExportStatus::Cancelled},
      {"cancel while an order's table is read", 2, 0, false, false, false, &Backwards,
       TCsvExportStatus::Cancelled},
      {"cancel while an order's rows are written", 5, 0, false, false, false, &Backwards,
       TCsvExportStatus::Cancelled},
      {"no temporary file", 0, 0, false, true, false, nullptr, TCsvExportStatus::CreateFailed},
      {"the first write fails", 0, 1, false, false, false, nullptr, TCsvExportStatus::WriteFailed},
      {"the flush or rename fails", 0, 0, true, false, false, nullptr,
       TCsvExportStatus::WriteFailed},
      {"the table cannot be read", 0, 0, false, false, true, nullptr, TCsvExportStatus::ReadFailed},
      {"the order names a slot past the end", 0, 0, false, false, false, &PastTheEnd,
       TCsvExportStatus::ReadFailed},
  };
  for (const auto& Case : Cases) {
    WriteFile(PathOf("names.csv"), "old");
    TMemoryTable Table(NameTableBytes(Records));
    Table.FailReads = Case.FailReads;
    TFailingOutputFiles Files;
    Files.FailWrite = Case.FailWrite;
    Files.FailCommit = Case.FailCommit;
    Files.FailCreate = Case.FailCreate;
    TCancelAt Progress(Case.CancelAt);
    std::optional<std::span<const int32_t>> Order;
    if (Case.Order) Order = *Case.Order;
    EXPECT_EQ(ExportCsv(Table, Order, Files, PathOf("names.csv"), &Progress).Status, Case.Status)
        << Case.What;
    EXPECT_EQ(ReadFile(PathOf("names.csv")), "old") << Case.What;
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"names.csv"}) << Case.What;
  }
}

TEST_F(CsvExportTest, ProgressCountsRecordsUpToTheTotal) {
  std::vector<TNameRecord> Records(5000, TNameRecord{1, "A", "B"});
  TMemoryTable Table(NameTableBytes(Records));
  class TRecord final : public TStepProgress {
   public:
    bool Step(int64_t Done, int64_t Total) override {
      Steps.emplace_back(Done, Total);
      return true;
    }
    std::vector<std::pair<int64_t, int64_t>> Steps;
  } Progress;
  ExportCsv(Table, std::nullopt, PosixOutputFiles(), PathOf("names.csv"), &Progress);
  ASSERT_FALSE(Progress.Steps.empty());
  EXPECT_EQ(Progress.Steps.front(), std::make_pair(int64_t{0}, int64_t{5000}));
  for (size_t i = 1; i < Progress.Steps.size(); ++i) {
    EXPECT_GT(Progress.Steps[i].first, Progress.Steps[i - 1].first);
    EXPECT_LE(Progress.Steps[i].first, 5000);
  }
}

}  // namespace

namespace {

class CsvExportTargetTest : public TCsvTest {
 protected:
  const std::vector<TNameRecord> kTwo = {{0, "Able", "Ann"}, {1, "Baker", "Bob"}};
  // The table as a real file, open as the program holds it.
  std::unique_ptr<TTableFile> OpenTable(const std::string& Path) {
    WriteFile(Path, NameTableBytes(kTwo, 2));
    return PosixFileSystem().OpenOrCreate(Path);
  }
  static mode_t ModeOf(const std::string& Path) {
    struct stat St {};
    EXPECT_EQ(::lstat(Path.c_str(), &St), 0);
    return St.st_mode;
  }
};

// Export over the open table itself, by its own path or through a link to
// its folder, is refused before anything is created: the table stays a table.
TEST_F(CsvExportTargetTest, AnExportOverTheTableItselfIsRefusedByAnyPath) {
  const std::string Table = PathOf("MyInfo.dat");
  auto File = OpenTable(Table);
  ASSERT_EQ(::symlink(PathOf("").c_str(), PathOf("via").c_str()), 0);
  for (const std::string& Target : {Table, PathOf("via/MyInfo.dat")}) {
    SCOPED_TRACE(Target);
    EXPECT_EQ(
        ExportCsv(*File, std::nullopt, PosixOutputFiles(), Target, nullptr, {}, ',', Table).Status,
        TCsvExportStatus::TargetIsTable);
    EXPECT_EQ(ReadFile(Table), NameTableBytes(kTwo, 2));
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"MyInfo.dat", "via"}));
  }
}

// What stands at the target decides: a file keeps its mode, a link is
// written through to the file it names, and anything that is not a regular
// file (a FIFO, a folder, a link to nothing) is refused and left alone.
TEST_F(CsvExportTargetTest, AnExportKeepsTheTargetsModeFollowsALinkAndRefusesWhatIsNoFile) {
  const struct {
    const char* Name;
    std::function<void(const std::string&)> Plant;
    TCsvExportStatus Status;
    mode_t ModeAfter;  // of what the target's name then stands for (lstat)
  } Cases[] = {
      {"a file of mode 0640",
       [this](const std::string& P) {
         WriteFile(P, "old");
         ::chmod(P.c_str(), 0640);
       },
       TCsvExportStatus::Done, S_IFREG | 0640},
      {"a file of mode 0604",
       [this](const std::string& P) {
         WriteFile(P, "old");
         ::chmod(P.c_str(), 0604);
       },
       TCsvExportStatus::Done, S_IFREG | 0604},
      {"a link to a file",
       [this](const std::string& P) {
         WriteFile(PathOf("real.csv"), "old");
         ::chmod(PathOf("real.csv").c_str(), 0600);
         ASSERT_EQ(::symlink(PathOf("real.csv").c_str(), P.c_str()), 0);
       },
       TCsvExportStatus::Done, S_IFLNK | 0777},
      {"a FIFO", [](const std::string& P) { ASSERT_EQ(::mkfifo(P.c_str(), 0644), 0); },
       TCsvExportStatus::NotAFile, S_IFIFO | 0644},
      {"a folder", [](const std::string& P) { ASSERT_EQ(::mkdir(P.c_str(), 0755), 0); },
       TCsvExportStatus::NotAFile, S_IFDIR | 0755},
      {"a link to nothing",
       [this](const std::string& P) {
         ASSERT_EQ(::symlink(PathOf("nowhere.csv").c_str(), P.c_str()), 0);
       },
       TCsvExportStatus::DanglingLink, S_IFLNK | 0777},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Target = PathOf(std::string("out-") + std::to_string(&C - Cases) + ".csv");
    C.Plant(Target);
    TMemoryTable Table(NameTableBytes(kTwo, 2));
    EXPECT_EQ(ExportCsv(Table, std::nullopt, PosixOutputFiles(), Target).Status, C.Status);
    EXPECT_EQ(ModeOf(Target), C.ModeAfter);
    if (C.Status == TCsvExportStatus::Done) {
      EXPECT_EQ(ReadFile(Target).substr(0, kHeader.size()), kHeader);
    }
  }
  // The link's file got the rows, and kept its own mode.
  EXPECT_EQ(ReadFile(PathOf("real.csv")).substr(0, kHeader.size()), kHeader);
  EXPECT_EQ(ModeOf(PathOf("real.csv")), S_IFREG | 0600);
  for (const std::string& Name : FolderNames())
    EXPECT_FALSE(Name.ends_with(".tmp")) << "a temporary file left: " << Name;
}

// A target name as long as a name may be still has a temporary file within
// the limit, and the export goes through.
TEST_F(CsvExportTargetTest, ATargetWithTheLongestNameIsExported) {
  const std::string Name = std::string(NAME_MAX - 4, 'n') + ".csv";
  TMemoryTable Table(NameTableBytes(kTwo, 2));
  EXPECT_EQ(ExportCsv(Table, std::nullopt, PosixOutputFiles(), PathOf(Name)).Status,
            TCsvExportStatus::Done);
  EXPECT_EQ(FolderNames(), std::vector<std::string>{Name});
}

// Temporary files that a killed export left are removed at the next export
// into the folder, whatever target they were for. The user's own files that
// merely look like temporaries, one that a running export holds or whose
// process still runs, a link and a folder are left alone.
TEST_F(CsvExportTargetTest, OnlyThisProgramsTemporariesOfKilledExportsAreRemoved) {
  // A process that ran and ended: what a killed export leaves behind names it.
  const pid_t Ended = ::fork();
  if (Ended == 0) ::_exit(0);
  ASSERT_GT(Ended, 0);
  ASSERT_EQ(::waitpid(Ended, nullptr, 0), Ended);
  const auto Ours = [](const char* Target, pid_t Process) {
    return std::string(".") + Target + ".nameform-" + std::to_string(Process) + "-17.tmp";
  };
  const std::string Killed = Ours("names.csv", Ended);
  const std::string KilledOther = Ours("other.csv", Ended);
  const std::string Running = Ours("names.csv", ::getppid());
  const std::string Held = Ours("held.csv", Ended);
  const std::string Link = Ours("link.csv", Ended);
  const std::string Dir = Ours("dir.csv", Ended);
  WriteFile(PathOf(Killed), std::string(1000, 'x'));
  WriteFile(PathOf(KilledOther), "x");
  WriteFile(PathOf(Running), "x");
  WriteFile(PathOf(Held), "x");
  const int HeldFd = ::open(PathOf(Held).c_str(), O_RDONLY);
  ASSERT_GE(HeldFd, 0);
  ASSERT_EQ(::flock(HeldFd, LOCK_EX), 0);
  // The user's own files of the old temporaries' shape.
  const std::vector<std::string> Users = {".notes.txt.12345.tmp", ".thesis.odt.1.tmp",
                                          ".budget.ods.2024.tmp", ".names.csv.1234567890.tmp",
                                          ".notes.tmp",           ".x.nameform-12.tmp"};
  for (const std::string& Name : Users) WriteFile(PathOf(Name), "mine");
  WriteFile(PathOf("victim"), "precious");
  ASSERT_EQ(::symlink(PathOf("victim").c_str(), PathOf(Link).c_str()), 0);
  ASSERT_EQ(::mkdir(PathOf(Dir).c_str(), 0755), 0);
  TMemoryTable Table(NameTableBytes(kTwo, 2));
  EXPECT_EQ(ExportCsv(Table, std::nullopt, PosixOutputFiles(), PathOf("names.csv")).Status,
            TCsvExportStatus::Done);
  ::close(HeldFd);
  std::vector<std::string> Left = Users;
  Left.insert(Left.end(), {Running, Held, Link, Dir, "names.csv", "victim"});
  std::sort(Left.begin(), Left.end());
  EXPECT_EQ(FolderNames(), Left);
  for (const std::string& Name : Users) EXPECT_EQ(ReadFile(PathOf(Name)), "mine") << Name;
  EXPECT_EQ(ReadFile(PathOf("victim")), "precious");
}

}  // namespace
