#include "TimedFileSystem.h"

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

class TTimedFile final : public TTableFile {
 public:
  TTimedFile(std::unique_ptr<TTableFile> Inner, TSyncTally& Syncs)
      : FInner(std::move(Inner)), FSyncs(Syncs) {}
  int64_t Size() override { return FInner->Size(); }
  int32_t ReadAt(int64_t Offset, void* Buffer, int32_t Count) override {
    return FInner->ReadAt(Offset, Buffer, Count);
  }
  bool WriteAt(int64_t Offset, const void* Buffer, int32_t Count) override {
    return FInner->WriteAt(Offset, Buffer, Count);
  }
  bool Truncate(int64_t Size) override { return FInner->Truncate(Size); }
  bool Sync() override {
    const auto Start = Clock::now();
    const bool Ok = FInner->Sync();
    FSyncs.Seconds += std::chrono::duration<double>(Clock::now() - Start).count();
    ++FSyncs.Calls;
    return Ok;
  }
  bool Lock() override { return FInner->Lock(); }
  void Unlock() override { FInner->Unlock(); }

 private:
  std::unique_ptr<TTableFile> FInner;
  TSyncTally& FSyncs;
};

}  // namespace

std::unique_ptr<TTableFile> TTimedFileSystem::OpenOrCreate(const std::string& Path) {
  auto Inner = PosixFileSystem().OpenOrCreate(Path);
  if (!Inner) return nullptr;
  return std::make_unique<TTimedFile>(std::move(Inner), FSyncs);
}
