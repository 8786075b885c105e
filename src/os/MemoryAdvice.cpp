#include "os/MemoryAdvice.h"

#include <sys/mman.h>

#include <cstdint>

namespace {

// Gives Advice for the whole pages of PageSize bytes that lie inside Block,
// when it spans at least MinPages of them; a refusal changes nothing.
void AdviseWholePages(void* Block, size_t Bytes, uintptr_t PageSize, size_t MinPages, int Advice) {
  if (Bytes < MinPages * PageSize) return;
  const auto Begin = reinterpret_cast<uintptr_t>(Block);
  const uintptr_t First = (Begin + PageSize - 1) & ~(PageSize - 1);
  const uintptr_t Last = (Begin + Bytes) & ~(PageSize - 1);
  if (Last > First) ::madvise(reinterpret_cast<void*>(First), Last - First, Advice);
}

}  // namespace

void PreferLargePages(void* Block, size_t Bytes) {
#ifdef MADV_HUGEPAGE
  AdviseWholePages(Block, Bytes, uintptr_t{2} << 20, 2, MADV_HUGEPAGE);
#else
  (void)Block;
  (void)Bytes;
#endif
}

void Prefault(void* Block, size_t Bytes) {
#ifdef __linux__
  constexpr int kPopulateWrite = 23;  // MADV_POPULATE_WRITE, Linux 5.14; older kernels refuse it
  AdviseWholePages(Block, Bytes, 4096, 16, kPopulateWrite);
#else
  (void)Block;
  (void)Bytes;
#endif
}
