/*
 * Makes a private folder and writes new files, letting the mkdir and open calls themselves find
 * out whether a name is taken.
 */
#include "os/NewFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

unsigned CurrentUserId() {
  return static_cast<unsigned>(::geteuid());
}

bool OwnPrivateFolder(const std::string& Folder) {
  // An existing name passes here; the lstat below judges what it is, and a link fails S_ISDIR.
  if (::mkdir(Folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat St {};
  return ::lstat(Folder.c_str(), &St) == 0 && S_ISDIR(St.st_mode) && St.st_uid == ::geteuid();
}

TNewFileResult WriteNewFile(const std::string& Path, const void* Data, size_t Size) {
  const int Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (Fd < 0) return errno == EEXIST ? TNewFileResult::NameTaken : TNewFileResult::Failed;
  const char* Bytes = static_cast<const char*>(Data);
  bool Ok = true;
  for (size_t Done = 0; Ok && Done < Size;) {
    const ssize_t Put = ::write(Fd, Bytes + Done, Size - Done);
    if (Put < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as a failure, or the loop would never end.
    Ok = Put > 0;
    if (Ok) Done += static_cast<size_t>(Put);
  }
  Ok = Ok && ::fsync(Fd) == 0;
  // close stands first so that it runs even when Ok is already false.
  Ok = ::close(Fd) == 0 && Ok;
  if (!Ok) ::unlink(Path.c_str());
  return Ok ? TNewFileResult::Written : TNewFileResult::Failed;
}
