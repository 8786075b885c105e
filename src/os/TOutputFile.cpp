#include "os/TOutputFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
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

// The temporary name: hidden, the target's name, a random number, ".tmp".
// The target's name is shortened so that the whole stays within the longest
// name a folder takes (a 250-character target is a valid name, its
// temporary must be one too).
constexpr size_t kRandomDigits = 10;  // a 32-bit number
constexpr const char* kTempSuffix = ".tmp";

std::string TempName(const std::string& Name, uint32_t Random) {
  const size_t Room = NAME_MAX - 1 - 1 - kRandomDigits - std::strlen(kTempSuffix);
  return "." + Name.substr(0, Room) + "." + std::to_string(Random) + kTempSuffix;
}

// Whether Name is shaped as this program's temporary name.
bool IsTempName(const std::string& Name) {
  const size_t Suffix = std::strlen(kTempSuffix);
  if (Name.size() < 3 + Suffix || Name[0] != '.' ||
      Name.compare(Name.size() - Suffix, Suffix, kTempSuffix) != 0)
    return false;
  const std::string Stem = Name.substr(0, Name.size() - Suffix);
  const size_t Dot = Stem.rfind('.');
  if (Dot == 0 || Dot == std::string::npos || Stem.size() - Dot - 1 == 0 ||
      Stem.size() - Dot - 1 > kRandomDigits)
    return false;
  return std::all_of(Stem.begin() + static_cast<std::ptrdiff_t>(Dot) + 1, Stem.end(),
                     [](char C) { return C >= '0' && C <= '9'; });
}

// A temporary file left by an export that was killed: this user's regular
// file with a temporary's name that no running export holds locked (each
// holds its own from its creation to its end). Only the name is removed, and
// only of a file opened without following a link.
void RemoveStaleTemporaries(const std::string& Folder) {
  DIR* Dir = ::opendir(Folder.c_str());
  if (!Dir) return;
  const int DirFd = ::dirfd(Dir);
  while (const dirent* Entry = ::readdir(Dir)) {
    const std::string Name = Entry->d_name;
    if (!IsTempName(Name)) continue;
    const int Fd =
        ::openat(DirFd, Name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (Fd < 0) continue;
    struct stat St {};
    if (::fstat(Fd, &St) == 0 && S_ISREG(St.st_mode) && St.st_uid == ::geteuid() &&
        ::flock(Fd, LOCK_EX | LOCK_NB) == 0)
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
      std::string Path = Prefix + TempName(Name, Random());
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
