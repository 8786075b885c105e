/*
 * Resolves the path, cuts it down to its folder and runs fsync on a descriptor opened for that
 * folder.
 */
#include "os/FolderSync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

bool SyncFolderOf(const std::string& Path) {
  std::string Folder = Path;
  if (char* Real = ::realpath(Path.c_str(), nullptr)) {
    Folder = Real;
    std::free(Real);
  }
  const size_t Slash = Folder.rfind('/');
  // When realpath fails, "names.csv" gives "."; "/names.csv" gives "/".
  Folder = Slash == std::string::npos ? "." : Slash == 0 ? "/" : Folder.substr(0, Slash);
  const int Fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Fd < 0) return false;
  int Result = 0;
  while ((Result = ::fsync(Fd)) != 0 && errno == EINTR) {
  }
  ::close(Fd);
  return Result == 0;
}
