/*
 * Both functions open the file just for the one call and close it before returning, so they share
 * no state and can be called in any order.
 */
#include "PageCache.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

double ResidentFraction(const std::string& Path) {
  const int Fd = ::open(Path.c_str(), O_RDONLY);
  if (Fd < 0) return -1;
  struct stat Info;
  double Fraction = -1;
  // An empty file keeps the -1: mmap refuses a length of zero, and there would be no pages to
  // divide by.
  if (::fstat(Fd, &Info) == 0 && Info.st_size > 0) {
    const auto Length = static_cast<size_t>(Info.st_size);
    // A mapping reads nothing by itself: mincore only looks at the cache.
    void* Map = ::mmap(nullptr, Length, PROT_READ, MAP_SHARED, Fd, 0);
    if (Map != MAP_FAILED) {
      const size_t Page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
      // Rounded up, as mincore fills one byte per page, the partly used last one included: 10000
      // bytes in 4096-byte pages need (10000 + 4095) / 4096 = 3.
      std::vector<unsigned char> InCache((Length + Page - 1) / Page);
      if (::mincore(Map, Length, InCache.data()) == 0) {
        size_t Resident = 0;
        for (const unsigned char Flag : InCache) Resident += Flag & 1;
        Fraction = double(Resident) / double(InCache.size());
      }
      ::munmap(Map, Length);
    }
  }
  ::close(Fd);
  return Fraction;
}

bool DropFromCache(const std::string& Path) {
  const int Fd = ::open(Path.c_str(), O_RDONLY);
  if (Fd < 0) return false;
  // Dirty pages are not dropped: the saves' benchmarks leave some behind.
  const bool Ok = ::fdatasync(Fd) == 0 && ::posix_fadvise(Fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
  ::close(Fd);
  return Ok;
}
