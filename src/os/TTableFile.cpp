#include "os/TTableFile.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "os/FolderSync.h"

namespace {

// The signal that ends a lock wait. A real-time one, which neither Qt nor the
// program uses for anything else; it is sent only to the thread that waits.
int LockTimeoutSignal() {
  return SIGRTMIN + 5;
}

void IgnoreSignal(int) {}

// Installed once, without SA_RESTART, so that the signal interrupts the
// blocking lock request instead of restarting it.
void InstallLockTimeoutHandler() {
  static const bool Installed = [] {
    struct sigaction Action {};
    Action.sa_handler = IgnoreSignal;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = 0;
    return ::sigaction(LockTimeoutSignal(), &Action, nullptr) == 0;
  }();
  (void)Installed;
}

// A one-shot timer on the monotonic clock that signals the calling thread
// alone after Wait, with the signal unblocked in that thread meanwhile (the
// program blocks others for its signalfd; this one it never blocks, but a
// thread may have). Deleting the timer also takes back a signal still queued.
class TLockTimer {
 public:
  explicit TLockTimer(std::chrono::milliseconds Wait) {
    InstallLockTimeoutHandler();
    sigset_t Unblock;
    sigemptyset(&Unblock);
    sigaddset(&Unblock, LockTimeoutSignal());
    if (::pthread_sigmask(SIG_UNBLOCK, &Unblock, &FMask) != 0) return;
    FMaskChanged = true;
    struct sigevent Event {};
    Event.sigev_notify = SIGEV_THREAD_ID;
    Event.sigev_signo = LockTimeoutSignal();
    Event._sigev_un._tid = ::gettid();
    if (::timer_create(CLOCK_MONOTONIC, &Event, &FTimer) != 0) return;
    FCreated = true;
    const auto Seconds = std::chrono::duration_cast<std::chrono::seconds>(Wait);
    struct itimerspec When {};
    When.it_value.tv_sec = Seconds.count();
    When.it_value.tv_nsec =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Wait - Seconds).count();
    FArmed = ::timer_settime(FTimer, 0, &When, nullptr) == 0;
  }
  ~TLockTimer() {
    if (FCreated) ::timer_delete(FTimer);
    if (FMaskChanged) ::pthread_sigmask(SIG_SETMASK, &FMask, nullptr);
  }
  TLockTimer(const TLockTimer&) = delete;
  TLockTimer& operator=(const TLockTimer&) = delete;

  bool Armed() const { return FArmed; }
  // A one-shot timer that has fired shows no time left.
  bool Expired() {
    struct itimerspec Left {};
    if (::timer_gettime(FTimer, &Left) != 0) return true;
    return Left.it_value.tv_sec == 0 && Left.it_value.tv_nsec == 0;
  }

 private:
  timer_t FTimer{};
  sigset_t FMask{};
  bool FMaskChanged = false;
  bool FCreated = false;
  bool FArmed = false;
};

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
  // A lock held elsewhere is waited for in the kernel's queue, so that copies
  // saving back to back each get their turn; a timer ends the wait after the
  // lock wait, as a program that keeps its lock must not freeze the window.
  bool Lock() override { return LockAs(F_WRLCK); }
  bool LockShared() override { return LockAs(F_RDLCK); }
  bool LockAs(short Type) {
    if (TakeLock(Type)) return true;
    // A lock still held elsewhere when the wait ran out (or with no wait at
    // all) leaves the refusal's EAGAIN or EACCES behind.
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

  // Root may give a file to anyone; others only to themselves, and only to a
  // group they belong to.
  bool OwnerCanBeKept() override {
    struct stat St {};
    if (::fstat(FFd, &St) != 0) return true;
    const uid_t Me = ::geteuid();
    if (Me == 0) return true;
    return St.st_uid == Me && InGroup(St.st_gid);
  }

  bool Owner(TOwner& Out) override {
    struct stat St {};
    if (::fstat(FFd, &St) != 0) return Failed();
    Out.Mode = St.st_mode & 07777;
    Out.Uid = St.st_uid;
    Out.Gid = St.st_gid;
    return true;
  }

  // The owner first: a change of owner clears the set-ID bits, which the
  // mode then puts back.
  bool TakeOwnerOf(TTableFile& Other) override {
    TOwner Wanted;
    TOwner Mine;
    // Nothing known of the old file's owner: nothing to keep.
    if (!Other.Owner(Wanted)) return true;
    if (!Owner(Mine)) return false;
    bool Kept = true;
    if ((Wanted.Uid != Mine.Uid || Wanted.Gid != Mine.Gid) &&
        ::fchown(FFd, Wanted.Uid, Wanted.Gid) != 0) {
      Kept = false;
      // The group alone may still be kept.
      if (Wanted.Gid != Mine.Gid) (void)::fchown(FFd, static_cast<uid_t>(-1), Wanted.Gid);
    }
    if (::fchmod(FFd, Wanted.Mode) != 0) Kept = false;
    return Kept;
  }

 private:
  bool TakeLock(short Type) {
    if (SetLock(Type)) return true;
    if (errno != EAGAIN && errno != EACCES) return false;
    if (FLockWait <= std::chrono::milliseconds(0)) return false;
    return WaitForLock(FLockWait, Type);
  }

  bool Failed() {
    FErrno = errno;
    return false;
  }

  static bool InGroup(gid_t Group) {
    if (Group == ::getegid()) return true;
    const int Count = ::getgroups(0, nullptr);
    if (Count <= 0) return false;
    std::vector<gid_t> Groups(static_cast<size_t>(Count));
    const int Got = ::getgroups(Count, Groups.data());
    return Got > 0 &&
           std::find(Groups.begin(), Groups.begin() + Got, Group) != Groups.begin() + Got;
  }

  static struct flock WholeFile(short Type) {
    struct flock Region {};
    Region.l_type = Type;
    Region.l_whence = SEEK_SET;
    Region.l_start = 0;
    Region.l_len = 0;  // the whole file, however long it grows
    return Region;
  }

  // A blocking lock request, ended by a one-shot timer that sends this thread
  // a signal whose handler does nothing: the request then fails with EINTR.
  // Any other signal that interrupts it is told apart by the timer still
  // running, and the request is made again for the time that is left.
  // The cause is put back into errno after the timer is gone, as deleting it
  // may change errno.
  bool WaitForLock(std::chrono::milliseconds Wait, short Type) {
    int Cause = 0;
    {
      TLockTimer Timer(Wait);
      if (!Timer.Armed()) return false;
      struct flock Region = WholeFile(Type);
      for (;;) {
        if (::fcntl(FFd, F_OFD_SETLKW, &Region) == 0) return true;
        if (errno != EINTR) {
          Cause = errno;
          break;
        }
        if (Timer.Expired()) {
          Cause = ETIMEDOUT;
          break;
        }
      }
    }
    errno = Cause;
    return false;
  }

  bool SetLock(short Type) {
    struct flock Region = WholeFile(Type);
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

// A file just created is flushed with its folder (FolderSync.h); a folder
// that cannot be opened for reading leaves the file as before.
class TPosixFileSystem final : public TFileSystem {
 public:
  // An empty file is one just created, by this call or by another copy of the
  // program that may not have flushed the folder yet: its folder is flushed
  // before the table's header goes in.
  std::unique_ptr<TTableFile> OpenOrCreate(const std::string& Path) override {
    const int Fd = OpenRegular(Path, O_RDWR | O_CREAT);
    if (Fd < 0) return nullptr;
    auto File = std::make_unique<TPosixTableFile>(Fd);
    if (File->Size() == 0) SyncFolderOf(Path);
    return File;
  }
  std::unique_ptr<TTableFile> OpenForReading(const std::string& Path) override {
    const int Fd = OpenRegular(Path, O_RDONLY);
    return Fd < 0 ? nullptr : std::make_unique<TPosixTableFile>(Fd);
  }
  int LastErrno() const override { return FErrno; }
  bool Rename(const std::string& From, const std::string& To) override {
    if (::rename(From.c_str(), To.c_str()) == 0) return true;
    FErrno = errno;
    return false;
  }
  void SyncFolder(const std::string& Path) override { SyncFolderOf(Path); }
  void Remove(const std::string& Path) override { ::unlink(Path.c_str()); }

  // O_EXCL with O_NOFOLLOW: the call fails on anything at the name, a link
  // included, instead of opening it; what stands there is unlinked (the name
  // only) and the file made once more. A second failure means that someone
  // keeps putting a file there, which is not followed either. Mode 0600 until
  // the caller gives the file its mode.
  std::unique_ptr<TTableFile> CreateNew(const std::string& Path) override {
    constexpr int kFlags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    for (int Try = 0; Try < 2; ++Try) {
      const int Fd = ::open(Path.c_str(), kFlags, 0600);
      if (Fd >= 0) return std::make_unique<TPosixTableFile>(Fd);
      if (errno != EEXIST) {
        FErrno = errno;
        return nullptr;
      }
      struct stat St {};
      if (::lstat(Path.c_str(), &St) == 0 && S_ISDIR(St.st_mode)) {
        FErrno = EISDIR;
        return nullptr;
      }
      if (::unlink(Path.c_str()) != 0 && errno != ENOENT) break;
    }
    FErrno = EEXIST;
    return nullptr;
  }

  // Opened without blocking (a FIFO would wait for a writer), and refused
  // unless it is a regular file: a pipe or a device takes no header, and
  // /dev/zero reads as an endless empty table.
  int OpenRegular(const std::string& Path, int Flags) {
    const int Fd = ::open(Path.c_str(), Flags | O_NONBLOCK | O_CLOEXEC, 0644);
    if (Fd < 0) {
      FErrno = errno;
      return -1;
    }
    struct stat St {};
    if (::fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode)) {
      FErrno = S_ISDIR(St.st_mode) ? EISDIR : ENODEV;
      ::close(Fd);
      return -1;
    }
    ::fcntl(Fd, F_SETFL, ::fcntl(Fd, F_GETFL) & ~O_NONBLOCK);
    return Fd;
  }

  std::string RealPath(const std::string& Path) override {
    char* Real = ::realpath(Path.c_str(), nullptr);
    if (!Real) return Path;
    std::string Resolved = Real;
    std::free(Real);
    return Resolved;
  }

 private:
  int FErrno = 0;
};

}  // namespace

TFileSystem& PosixFileSystem() {
  static TPosixFileSystem Fs;
  return Fs;
}
