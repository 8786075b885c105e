// A file that appears under its name whole or not at all: it is written
// beside its target under a temporary name, and only Commit flushes it,
// renames it over the target and flushes the folder, so that after a crash
// the target holds either its old content or all of the new. A file given up
// (destroyed without a successful Commit) leaves no temporary file behind.
// The temporary's name carries the program's mark and the process's ID
// (".names.csv.nameform-4242-17.tmp") and the writer holds a lock on it: a
// later Create in the folder removes only such files whose process no longer
// runs and that no lock holds (left by a killed export), never a file of the
// user's that merely looks like a temporary.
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

// Why no output file was made.
enum class TOutputRefusal {
  None,
  CannotCreate,  // no temporary file could be made in the folder
  NotAFile,      // something that is not a regular file (a folder, a FIFO, a device) is there
  DanglingLink,  // a symbolic link to nothing is there
};

class TOutputFiles {
 public:
  virtual ~TOutputFiles() = default;
  // Creates a new, empty temporary file in Target's folder, to be put in
  // place at Target. A link at Target is followed: the file it names is the
  // one replaced, in its own folder. A file replaced keeps its mode. Null,
  // with the reason in LastRefusal, when it cannot be created or Target is
  // not a regular file.
  virtual std::unique_ptr<TOutputFile> Create(const std::string& Target) = 0;
  virtual TOutputRefusal LastRefusal() const { return TOutputRefusal::CannotCreate; }
};

// The POSIX file system's output files.
TOutputFiles& PosixOutputFiles();
