// The base of the file layers that tests and benchmarks put between the
// engine and the disk to change or watch a few calls: a handle that passes
// every call on to the handle it wraps, and a file system over the POSIX one
// that wraps each file it opens.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "os/TTableFile.h"

class TForwardingFile : public TTableFile {
 public:
  explicit TForwardingFile(std::unique_ptr<TTableFile> Inner) : FInner(std::move(Inner)) {}
  int64_t Size() override { return FInner->Size(); }
  int32_t ReadAt(int64_t Offset, void* Buffer, int32_t Count) override {
    return FInner->ReadAt(Offset, Buffer, Count);
  }
  bool WriteAt(int64_t Offset, const void* Buffer, int32_t Count) override {
    return FInner->WriteAt(Offset, Buffer, Count);
  }
  bool Truncate(int64_t Size) override { return FInner->Truncate(Size); }
  bool Sync() override { return FInner->Sync(); }
  bool Lock() override { return FInner->Lock(); }
  void Unlock() override { FInner->Unlock(); }
  void LimitLockWait(std::chrono::milliseconds Wait) override { FInner->LimitLockWait(Wait); }
  int LastErrno() const override { return FInner->LastErrno(); }
  bool IsAt(const std::string& Path) override { return FInner->IsAt(Path); }
  bool OwnerCanBeKept() override { return FInner->OwnerCanBeKept(); }
  bool TakeOwnerOf(TTableFile& Other) override { return FInner->TakeOwnerOf(Other); }
  bool Owner(TOwner& Out) override { return FInner->Owner(Out); }

 protected:
  TTableFile& Inner() { return *FInner; }

 private:
  std::unique_ptr<TTableFile> FInner;
};

class TWrappingFileSystem : public TFileSystem {
 public:
  std::unique_ptr<TTableFile> OpenOrCreate(const std::string& Path) override {
    auto File = PosixFileSystem().OpenOrCreate(Path);
    return File ? Wrap(std::move(File), Path) : nullptr;
  }
  int LastErrno() const override { return PosixFileSystem().LastErrno(); }
  bool Rename(const std::string& From, const std::string& To) override {
    return PosixFileSystem().Rename(From, To);
  }
  void SyncFolder(const std::string& Path) override { PosixFileSystem().SyncFolder(Path); }
  void Remove(const std::string& Path) override { PosixFileSystem().Remove(Path); }
  std::unique_ptr<TTableFile> CreateNew(const std::string& Path) override {
    auto File = PosixFileSystem().CreateNew(Path);
    return File ? Wrap(std::move(File), Path) : nullptr;
  }
  std::string RealPath(const std::string& Path) override {
    return PosixFileSystem().RealPath(Path);
  }

 protected:
  // The handle the engine gets for File, just opened at Path.
  virtual std::unique_ptr<TTableFile> Wrap(std::unique_ptr<TTableFile> File,
                                           const std::string& Path) = 0;
};
