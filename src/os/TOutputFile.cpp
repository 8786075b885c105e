#include "os/TOutputFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <random>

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

class TPosixOutputFiles final : public TOutputFiles {
 public:
  std::unique_ptr<TOutputFile> Create(const std::string& Target) override {
    // A hidden name in the target's folder, so that the rename stays on one
    // file system. O_EXCL never opens another's file; mode 0666 lets the
    // user's umask give the finished file an ordinary new file's permissions.
    const size_t Slash = Target.rfind('/');
    const std::string Stem =
        (Slash == std::string::npos ? std::string() : Target.substr(0, Slash + 1)) + "." +
        Target.substr(Slash == std::string::npos ? 0 : Slash + 1) + ".";
    std::random_device Random;
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
      std::string Path = Stem + std::to_string(Random()) + ".tmp";
      const int Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (Fd >= 0) return std::make_unique<TPosixOutputFile>(Fd, std::move(Path), Target);
      if (errno != EEXIST && errno != EINTR) return nullptr;
    }
    return nullptr;
  }
};

}  // namespace

TOutputFiles& PosixOutputFiles() {
  static TPosixOutputFiles Files;
  return Files;
}
