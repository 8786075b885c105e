#include "os/TOutputFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "os/FolderSync.h"

namespace {

class TPosixOutputFile final : public TOutputFile {
 public:
  TPosixOutputFile(int Fd, std::string TempPath, std::string Target)
      : FFd(Fd), FTempPath(std::move(TempPath)), FTarget(std::move(Target)) {}

  ~TPosixOutputFile() override {
    if (FFd >= 0) ::close(FFd);
    if (!FCommitted) ::unlink(FTempPath.c_str());
  }

  bool Write(const void* Buffer, size_t Count) override {
    const auto* Bytes = static_cast<const char*>(Buffer);
    while (Count > 0) {
      const ssize_t Put = ::write(FFd, Bytes, Count);
      if (Put < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (Put == 0) return false;
      Bytes += Put;
      Count -= static_cast<size_t>(Put);
    }
    return true;
  }

  bool Commit() override {
    if (FCommitted) return true;
    if (::fsync(FFd) != 0) return false;
    if (::rename(FTempPath.c_str(), FTarget.c_str()) != 0) return false;
    FCommitted = true;
    // The rename is in place; only the folder's flush makes it survive a
    // power cut, and a failure there is reported though the file is in place.
    return SyncFolderOf(FTarget);
  }

 private:
  int FFd;
  std::string FTempPath;
  std::string FTarget;
  bool FCommitted = false;
};

// The temporary name: hidden, the target's name, the program's mark with the
// process's ID and a random number, ".tmp" (".names.csv.nameform-4242-17.tmp").
// The mark and the ID tell this program's temporaries from the user's own
// files of a similar shape, and whether the process that made one still runs.
// The target's name is shortened so that the whole stays within the longest
// name a folder takes (a 250-character target is a valid name, its temporary
// must be one too).
constexpr const char* kTempMark = ".nameform-";
constexpr size_t kNumberDigits = 10;  // a process ID or a 32-bit number
constexpr const char* kTempSuffix = ".tmp";

std::string TempName(const std::string& Name, pid_t Process, uint32_t Random) {
  const size_t Room =
      NAME_MAX - 1 - std::strlen(kTempMark) - 2 * kNumberDigits - 1 - std::strlen(kTempSuffix);
  return "." + Name.substr(0, Room) + kTempMark + std::to_string(Process) + "-" +
         std::to_string(Random) + kTempSuffix;
}

bool AllDigits(std::string_view Text) {
  return !Text.empty() && Text.size() <= kNumberDigits &&
         std::all_of(Text.begin(), Text.end(), [](char C) { return C >= '0' && C <= '9'; });
}

// The process that made Name, when Name is shaped as this program's
// temporary name; 0 when it is not.
pid_t TempMaker(std::string_view Name) {
  const std::string_view Suffix = kTempSuffix;
  if (Name.size() < 2 || Name[0] != '.' || !Name.ends_with(Suffix)) return 0;
  Name.remove_suffix(Suffix.size());
  const size_t Mark = Name.rfind(kTempMark);
  if (Mark == std::string_view::npos || Mark == 0) return 0;
  const std::string_view Numbers = Name.substr(Mark + std::strlen(kTempMark));
  const size_t Dash = Numbers.find('-');
  if (Dash == std::string_view::npos || !AllDigits(Numbers.substr(0, Dash)) ||
      !AllDigits(Numbers.substr(Dash + 1)))
    return 0;
  const long long Process = std::stoll(std::string(Numbers.substr(0, Dash)));
  return Process > 0 && Process <= INT32_MAX ? static_cast<pid_t>(Process) : 0;
}

// Whether the process Process may still be writing a temporary: it runs (or
// is another user's, whom no signal reaches). This process's own are told
// by their locks alone.
bool MakerRuns(pid_t Process) {
  if (Process == ::getpid()) return false;
  return ::kill(Process, 0) == 0 || errno == EPERM;
}

// A temporary file left by an export that was killed: this user's regular
// file named as this program's temporary, whose process no longer runs and
// which no export holds locked (each holds its own from its creation to its
// end). The name is removed only while it still names the file that was
// opened, without following a link, and locked.
void RemoveStaleTemporaries(const std::string& Folder) {
  DIR* Dir = ::opendir(Folder.c_str());
  if (!Dir) return;
  const int DirFd = ::dirfd(Dir);
  while (const dirent* Entry = ::readdir(Dir)) {
    const std::string Name = Entry->d_name;
    const pid_t Maker = TempMaker(Name);
    if (Maker == 0 || MakerRuns(Maker)) continue;
    const int Fd =
        ::openat(DirFd, Name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (Fd < 0) continue;
    struct stat Opened {};
    struct stat Named {};
    if (::fstat(Fd, &Opened) == 0 && S_ISREG(Opened.st_mode) && Opened.st_uid == ::geteuid() &&
        ::flock(Fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(DirFd, Name.c_str(), &Named, AT_SYMLINK_NOFOLLOW) == 0 &&
        Named.st_dev == Opened.st_dev && Named.st_ino == Opened.st_ino)
      ::unlinkat(DirFd, Name.c_str(), 0);
    ::close(Fd);
  }
  ::closedir(Dir);
}

class TPosixOutputFiles final : public TOutputFiles {
 public:
  std::unique_ptr<TOutputFile> Create(const std::string& Given) override {
    FRefusal = TOutputRefusal::CannotCreate;
    // A link is followed to the file it names, which is the one replaced; a
    // link to nothing is refused rather than replaced by a plain file.
    std::string Target = Given;
    struct stat St {};
    bool Exists = false;
    if (::lstat(Given.c_str(), &St) == 0) {
      if (S_ISLNK(St.st_mode)) {
        char* Real = ::realpath(Given.c_str(), nullptr);
        if (!Real) {
          FRefusal = TOutputRefusal::DanglingLink;
          return nullptr;
        }
        Target = Real;
        std::free(Real);
        if (::stat(Target.c_str(), &St) != 0) return nullptr;
      }
      Exists = true;
      if (!S_ISREG(St.st_mode)) {
        FRefusal = TOutputRefusal::NotAFile;
        return nullptr;
      }
    }
    // A hidden name in the target's folder, so that the rename stays on one
    // file system. O_EXCL with O_NOFOLLOW never opens another's file nor
    // follows a planted link; mode 0666 lets the user's umask give a new
    // file an ordinary new file's permissions, and a file replaced keeps
    // its own.
    const size_t Slash = Target.rfind('/');
    const std::string Folder = Slash == std::string::npos ? "." : Target.substr(0, Slash + 1);
    const std::string Prefix = Slash == std::string::npos ? std::string() : Folder;
    const std::string Name = Target.substr(Slash == std::string::npos ? 0 : Slash + 1);
    RemoveStaleTemporaries(Folder);
    std::random_device Random;
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
      std::string Path = Prefix + TempName(Name, ::getpid(), Random());
      const int Fd =
          ::open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (Fd < 0) {
        if (errno != EEXIST && errno != EINTR) return nullptr;
        continue;
      }
      // Held until the file is closed: the mark of an export still running.
      ::flock(Fd, LOCK_EX | LOCK_NB);
      if (Exists) ::fchmod(Fd, St.st_mode & 07777);
      FRefusal = TOutputRefusal::None;
      return std::make_unique<TPosixOutputFile>(Fd, std::move(Path), Target);
    }
    return nullptr;
  }
  TOutputRefusal LastRefusal() const override { return FRefusal; }

 private:
  TOutputRefusal FRefusal = TOutputRefusal::None;
};

}  // namespace

TOutputFiles& PosixOutputFiles() {
  static TPosixOutputFiles Files;
  return Files;
}
