// A file read from front to back for an import: only a regular file is
// opened, and opening never blocks (a FIFO without a writer, a device), so a
// file chosen by mistake is refused at once instead of freezing the caller.
// The file's identity, size and modification time are noted when it is
// opened; Unchanged tells whether they are still the same, through the handle
// and through the path, so that a file still being written, or replaced while
// it was read, is not taken for a whole one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

enum class TInputFileStatus {
  Ok,
  OpenFailed,  // no such file, no permission, ...: LastErrno says which
  NotRegular,  // a folder, a FIFO, a socket, a device
  TooBig,      // larger than the caller would ever read
};

// What a file was when it was opened: its identity, size and time.
struct TInputFileStamp {
  int64_t Size = 0;
  int64_t ModifiedNs = 0;
  uint64_t Device = 0, Inode = 0;
  bool operator==(const TInputFileStamp&) const = default;
};

class TInputFile {
 public:
  // Opens Path for reading. A regular file larger than MostBytes is refused
  // as TooBig without reading any of it. Null, with Status (and Errno for
  // OpenFailed) set, when the file is refused.
  static std::unique_ptr<TInputFile> Open(const std::string& Path, int64_t MostBytes,
                                          TInputFileStatus& Status, int& Errno);
  ~TInputFile();
  TInputFile(const TInputFile&) = delete;
  TInputFile& operator=(const TInputFile&) = delete;

  // The size noted at the open.
  int64_t Size() const { return FStamp.Size; }
  // The identity, size and time noted at the open.
  const TInputFileStamp& Stamp() const { return FStamp; }
  // Reads up to Count bytes at the current position: the number read, 0 at
  // the end of the file, -1 on an error (LastErrno then says which).
  int64_t Read(void* Buffer, size_t Count);
  // Whether the file, by its handle and by its path, still has the identity,
  // size and modification time it had when it was opened.
  bool Unchanged() const;
  int LastErrno() const { return FErrno; }

 private:
  TInputFile(int Fd, std::string Path);
  int FFd;
  std::string FPath;
  TInputFileStamp FStamp;
  int FErrno = 0;
};
