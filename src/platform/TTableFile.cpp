#include "platform/TTableFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

class TPosixTableFile final : public TTableFile {
 public:
  explicit TPosixTableFile(int Fd) : FFd(Fd) {}
  ~TPosixTableFile() override { ::close(FFd); }

  int64_t Size() override {
    struct stat St {};
    if (::fstat(FFd, &St) != 0) return -1;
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
        return false;
      }
      if (Put == 0) return false;
      Done += static_cast<int32_t>(Put);
    }
    return true;
  }

  bool Truncate(int64_t Size) override {
    while (::ftruncate(FFd, Size) != 0) {
      if (errno != EINTR) return false;
    }
    return true;
  }

  bool Sync() override {
    while (::fdatasync(FFd) != 0) {
      if (errno != EINTR) return false;
    }
    return true;
  }

  // An open-file-description lock: it belongs to this handle alone, so closing
  // some other descriptor of the same file in this process cannot drop it.
  bool Lock() override { return SetLock(F_WRLCK); }
  void Unlock() override { SetLock(F_UNLCK); }

 private:
  bool SetLock(short Type) {
    struct flock Region {};
    Region.l_type = Type;
    Region.l_whence = SEEK_SET;
    Region.l_start = 0;
    Region.l_len = 0;  // the whole file, however long it grows
    while (::fcntl(FFd, F_OFD_SETLKW, &Region) != 0) {
      if (errno != EINTR) return false;
    }
    return true;
  }

  int FFd;
};

class TPosixFileSystem final : public TFileSystem {
 public:
  std::unique_ptr<TTableFile> OpenOrCreate(const std::string& Path) override {
    const int Fd = ::open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (Fd < 0) return nullptr;
    return std::make_unique<TPosixTableFile>(Fd);
  }
};

TFileSystem* GInstalled = nullptr;

}  // namespace

TFileSystem& PosixFileSystem() {
  static TPosixFileSystem Fs;
  return Fs;
}

TFileSystem& FileSystem() {
  return GInstalled ? *GInstalled : PosixFileSystem();
}

void SetFileSystem(TFileSystem* Fs) {
  GInstalled = Fs;
}
