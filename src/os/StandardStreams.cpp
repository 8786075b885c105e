/*
 * Moves bytes through the process's standard descriptors with plain read and write calls, and
 * names the kind of special file a path leads to. The output objects hold no state and share one
 * descriptor, which none of them closes, so what successive ones write follows on in the same
 * stream.
 */
#include "os/StandardStreams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

class TStandardOutput final : public TOutputFile {
 public:
  bool Write(const void* Buffer, size_t Count) override {
    const auto* Bytes = static_cast<const char*>(Buffer);
    while (Count > 0) {
      const ssize_t Put = ::write(STDOUT_FILENO, Bytes, Count);
      if (Put < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      Bytes += Put;
      Count -= static_cast<size_t>(Put);
    }
    return true;
  }
  // A pipe or a terminal cannot be flushed to a disk; a file redirected into
  // can, and is.
  bool Commit() override { return ::fsync(STDOUT_FILENO) == 0 || errno == EINVAL; }
};

class TStandardOutputFiles final : public TOutputFiles {
 public:
  std::unique_ptr<TOutputFile> Create(const std::string&) override {
    return std::make_unique<TStandardOutput>();
  }
};

}  // namespace

TOutputFiles& StandardOutputFiles() {
  static TStandardOutputFiles Files;
  return Files;
}

bool ReadStandardInput(std::string& Bytes, int64_t Most, int& Errno) {
  Bytes.clear();
  char Block[1 << 16];
  for (;;) {
    const ssize_t Got = ::read(STDIN_FILENO, Block, sizeof Block);
    if (Got == 0) return true;
    if (Got < 0) {
      if (errno == EINTR) continue;
      Errno = errno;
      return false;
    }
    // Checked before the append, so Bytes never exceeds Most: with Most 100000, a first block of
    // 65536 is kept, and a second, making 131072, is refused.
    if (static_cast<int64_t>(Bytes.size()) + Got > Most) {
      Errno = EFBIG;
      return false;
    }
    Bytes.append(Block, static_cast<size_t>(Got));
  }
}

std::string SpecialFileKind(const std::string& Path) {
  struct stat St {};
  // A failed stat gives the same empty answer as a regular file.
  if (::stat(Path.c_str(), &St) != 0 || S_ISREG(St.st_mode)) return {};
  if (S_ISDIR(St.st_mode)) return "a folder";
  if (S_ISFIFO(St.st_mode)) return "a pipe (FIFO)";
  if (S_ISCHR(St.st_mode) || S_ISBLK(St.st_mode)) return "a device";
  if (S_ISSOCK(St.st_mode)) return "a socket";
  return "no regular file";
}
