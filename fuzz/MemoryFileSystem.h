// A file system kept in memory for the fuzz target: files are byte strings by
// path, nothing is flushed, and locks are always granted (one process). Each
// call does all it was asked, as the POSIX layer does on a healthy disk, so
// that the target checks the engine's logic at memory speed.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "os/TTableFile.h"

class TMemoryFileSystem final : public TFileSystem {
 public:
  std::unique_ptr<TTableFile> OpenOrCreate(const std::string& Path) override {
    return std::make_unique<TMemoryFile>(FFiles[Path]);
  }
  // The bytes of the file at Path, made empty when missing.
  std::string& Bytes(const std::string& Path) { return FFiles[Path]; }

 private:
  class TMemoryFile final : public TTableFile {
   public:
    explicit TMemoryFile(std::string& Bytes) : FBytes(Bytes) {}
    int64_t Size() override { return static_cast<int64_t>(FBytes.size()); }
    int32_t ReadAt(int64_t Offset, void* Buffer, int32_t Count) override {
      if (Offset < 0 || Count < 0) return -1;
      const auto Start = static_cast<size_t>(Offset);
      if (Start >= FBytes.size()) return 0;
      const size_t Got = std::min(static_cast<size_t>(Count), FBytes.size() - Start);
      std::memcpy(Buffer, FBytes.data() + Start, Got);
      return static_cast<int32_t>(Got);
    }
    bool WriteAt(int64_t Offset, const void* Buffer, int32_t Count) override {
      if (Offset < 0 || Count < 0) return false;
      const auto Start = static_cast<size_t>(Offset);
      if (FBytes.size() < Start + static_cast<size_t>(Count))
        FBytes.resize(Start + static_cast<size_t>(Count), '\0');
      std::memcpy(FBytes.data() + Start, Buffer, static_cast<size_t>(Count));
      return true;
    }
    bool Truncate(int64_t Size) override {
      if (Size < 0) return false;
      FBytes.resize(static_cast<size_t>(Size), '\0');
      return true;
    }
    bool Sync() override { return true; }
    bool Lock() override { return true; }
    void Unlock() override {}

   private:
    std::string& FBytes;
  };

  std::map<std::string, std::string> FFiles;
};
