#include "platform/TTableFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

class TPosixTableFile final : public TTableFile {
 public:
  explicit TPosixTableFile(int Fd) : FFd(Fd) {}
  ~TPosixTableFile() override { ::close(FFd); }

  int64_t Size() override {
    struct stat St {};
    if (::fstat(FFd, &St) != 0) {
      FErrno = errno;
      return -1;
    }
    return St.st_size;
  }

  int32_t ReadAt(int64_t Offset, void* Buffer, int32_t Count) override {
    auto* Bytes = static_cast<char*>(Buffer);
    int32_t Done = 0;
    while (Done < Count) {
      const ssize_t Got =
          ::pread(FFd, Bytes + Done, static_cast<size_t>(Count - Done), Offset + Done);
      if (Got < 0) {
        if (errno == EINTR) continue;
        FErrno = errno;
        return -1;
      }
      if (Got == 0) break;  // end of file
      Done += static_cast<int32_t>(Got);
    }
    return Done;
  }

  bool WriteAt(int64_t Offset, const void* Buffer, int32_t Count) override {
    const auto* Bytes = static_cast<const char*>(Buffer);
    int32_t Done = 0;
    while (Done < Count) {
      const ssize_t Put =
          ::pwrite(FFd, Bytes + Done, static_cast<size_t>(Count - Done), Offset + Done);
      if (Put < 0) {
        if (errno == EINTR) continue;
        FErrno = errno;
        return false;
      }
      if (Put == 0) {
        FErrno = ENOSPC;
        return false;
      }
      Done += static_cast<int32_t>(Put);
    }
    return true;
  }

  bool Truncate(int64_t Size) override {
    while (::ftruncate(FFd, Size) != 0) {
      if (errno != EINTR) return Failed();
    }
    return true;
  }

  bool Sync() override {
    while (::fdatasync(FFd) != 0) {
      if (errno != EINTR) return Failed();
    }
    return true;
  }

  // An open-file-description lock: it belongs to this handle alone, so closing
  // some other descriptor of the same file in this process cannot drop it.
  // The lock is tried without blocking and again after short, growing naps
  // until the lock wait has passed: a blocking wait could not be given up, and
  // a program that keeps its lock would freeze the window for good.
  bool Lock() override {
    if (WaitForLock()) return true;
    // A lock still held elsewhere when the wait ran out leaves the refusal's
    // EAGAIN or EACCES behind.
    FErrno = errno == EAGAIN || errno == EACCES ? ETIMEDOUT : errno;
    return false;
  }
  void Unlock() override { SetLock(F_UNLCK); }
  void LimitLockWait(std::chrono::milliseconds Wait) override { FLockWait = Wait; }
  int LastErrno() const override { return FErrno; }

  bool IsAt(const std::string& Path) override {
    struct stat Mine {};
    struct stat Named {};
    if (::fstat(FFd, &Mine) != 0 || ::stat(Path.c_str(), &Named) != 0) return false;
    return Mine.st_dev == Named.st_dev && Mine.st_ino == Named.st_ino;
  }

 private:
  bool WaitForLock() {
    const auto Deadline = std::chrono::steady_clock::now() + FLockWait;
    auto Nap = std::chrono::milliseconds(1);
    for (;;) {
      if (SetLock(F_WRLCK)) return true;
      if (errno != EAGAIN && errno != EACCES) return false;
      const auto Now = std::chrono::steady_clock::now();
      if (Now >= Deadline) return false;
      std::this_thread::sleep_for(
          std::min<std::chrono::steady_clock::duration>(Nap, Deadline - Now));
      Nap = std::min(Nap * 2, std::chrono::milliseconds(50));
    }
  }

  bool Failed() {
    FErrno = errno;
    return false;
  }

  bool SetLock(short Type) {
    struct flock Region {};
    Region.l_type = Type;
    Region.l_whence = SEEK_SET;
    Region.l_start = 0;
    Region.l_len = 0;  // the whole file, however long it grows
    while (::fcntl(FFd, F_OFD_SETLK, &Region) != 0) {
      if (errno != EINTR) return false;
    }
    return true;
  }

  int FFd;
  std::chrono::milliseconds FLockWait{2000};
  // Index builds read on several threads; a failed read may set it from any.
  std::atomic<int> FErrno{0};
};

// Flushes the folder that holds Path (through any symbolic link), so that a
// file just created there is still named after a power cut: flushing the file
// puts its bytes on the disk, not the folder's entry for it. Best effort: a
// folder that cannot be opened for reading leaves the file as before.
void SyncFolderOf(const std::string& Path) {
  std::string Folder = Path;
  if (char* Real = ::realpath(Path.c_str(), nullptr)) {
    Folder = Real;
    std::free(Real);
  }
  const size_t Slash = Folder.rfind('/');
  Folder = Slash == std::string::npos ? "." : Slash == 0 ? "/" : Folder.substr(0, Slash);
  const int Fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Fd < 0) return;
  while (::fsync(Fd) != 0 && errno == EINTR) {
  }
  ::close(Fd);
}

class TPosixFileSystem final : public TFileSystem {
 public:
  // An empty file is one just created, by this call or by another copy of the
  // program that may not have flushed the folder yet: its folder is flushed
  // before the table's header goes in.
  std::unique_ptr<TTableFile> OpenOrCreate(const std::string& Path) override {
    const int Fd = ::open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (Fd < 0) {
      FErrno = errno;
      return nullptr;
    }
    auto File = std::make_unique<TPosixTableFile>(Fd);
    if (File->Size() == 0) SyncFolderOf(Path);
    return File;
  }
  int LastErrno() const override { return FErrno; }
  bool Rename(const std::string& From, const std::string& To) override {
    if (::rename(From.c_str(), To.c_str()) == 0) return true;
    FErrno = errno;
    return false;
  }
  void SyncFolder(const std::string& Path) override { SyncFolderOf(Path); }
  void Remove(const std::string& Path) override { ::unlink(Path.c_str()); }

 private:
  int FErrno = 0;
};

}  // namespace

TFileSystem& PosixFileSystem() {
  static TPosixFileSystem Fs;
  return Fs;
}
