// A file that appears under its name whole or not at all: it is written
// beside its target under a temporary name, and only Commit flushes it,
// renames it over the target and flushes the folder, so that after a crash
// the target holds either its old content or all of the new. A file given up
// (destroyed without a successful Commit) leaves no temporary file behind.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

class TOutputFile {
 public:
  // Removes the temporary file unless Commit succeeded.
  virtual ~TOutputFile() = default;
  // Appends Count bytes. True only when every byte was written.
  virtual bool Write(const void* Buffer, size_t Count) = 0;
  // Flushes the file, renames it over the target and flushes the folder.
  // True only when all three happened. When the flush or the rename failed
  // the target is as it was; when only the folder's flush failed the new file
  // is in place but may not survive a power cut.
  virtual bool Commit() = 0;
};

class TOutputFiles {
 public:
  virtual ~TOutputFiles() = default;
  // Creates a new, empty temporary file in Target's folder, to be put in
  // place at Target. Null when it cannot be created.
  virtual std::unique_ptr<TOutputFile> Create(const std::string& Target) = 0;
};

// The POSIX file system's output files.
TOutputFiles& PosixOutputFiles();
