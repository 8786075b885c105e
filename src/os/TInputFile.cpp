#include "os/TInputFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int64_t ModifiedNs(const struct stat& Info) {
  return static_cast<int64_t>(Info.st_mtim.tv_sec) * 1000000000 + Info.st_mtim.tv_nsec;
}

TInputFileStamp StampOf(const struct stat& Info) {
  return {Info.st_size, ModifiedNs(Info), Info.st_dev, Info.st_ino};
}

}  // namespace

TInputFile::TInputFile(int Fd, std::string Path) : FFd(Fd), FPath(std::move(Path)) {}

TInputFile::~TInputFile() {
  ::close(FFd);
}

std::unique_ptr<TInputFile> TInputFile::Open(const std::string& Path, int64_t MostBytes,
                                             TInputFileStatus& Status, int& Errno) {
  Errno = 0;
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer;
  // with it the open returns at once and fstat shows what the file is.
  // O_NOCTTY: a terminal chosen by mistake does not become ours.
  int Fd;
  while ((Fd = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) < 0 &&
         errno == EINTR) {
  }
  if (Fd < 0) {
    Errno = errno;
    Status = TInputFileStatus::OpenFailed;
    return nullptr;
  }
  std::unique_ptr<TInputFile> File(new TInputFile(Fd, Path));
  struct stat Info;
  if (::fstat(Fd, &Info) != 0) {
    Errno = errno;
    Status = TInputFileStatus::OpenFailed;
    return nullptr;
  }
  if (!S_ISREG(Info.st_mode)) {
    Status = TInputFileStatus::NotRegular;
    return nullptr;
  }
  if (Info.st_size > MostBytes) {
    Status = TInputFileStatus::TooBig;
    return nullptr;
  }
  // A regular file never blocks; clearing the flag keeps reads ordinary.
  ::fcntl(Fd, F_SETFL, ::fcntl(Fd, F_GETFL) & ~O_NONBLOCK);
  File->FStamp = StampOf(Info);
  Status = TInputFileStatus::Ok;
  return File;
}

int64_t TInputFile::Read(void* Buffer, size_t Count) {
  for (;;) {
    const ssize_t Got = ::read(FFd, Buffer, Count);
    if (Got >= 0) return Got;
    if (errno == EINTR) continue;
    FErrno = errno;
    return -1;
  }
}

bool TInputFile::Unchanged() const {
  struct stat ByHandle, ByPath;
  if (::fstat(FFd, &ByHandle) != 0 || ::stat(FPath.c_str(), &ByPath) != 0) return false;
  return StampOf(ByHandle) == FStamp && StampOf(ByPath) == FStamp;
}
