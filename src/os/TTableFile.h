// The table file handle: the only code that touches a table's bytes. Every
// call either does all it was asked or says it did not, so the engine can tell
// a saved record from a lost one, and a failed call leaves its cause readable
// (LastErrno). The file system reaches the engine through its constructor, so
// tests hand it one that makes any call fail or come up short.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

class TTableFile {
 public:
  // A handle may be destroyed on another thread than the one that used it
  // (the engine closes a replaced table away from the user's wait), once no
  // call on it runs and its lock is given back: a destructor touches nothing
  // it shares with others unless it guards it.
  virtual ~TTableFile() = default;

  // The file's length in bytes; -1 when it cannot be told.
  virtual int64_t Size() = 0;
  // Reads up to Count bytes at Offset, stopping early only at the end of the
  // file. Gives the number of bytes read (0 at or past the end), or -1 on an
  // error, in which case the buffer may hold part of the data. Several threads
  // may read one file at once (an index build does); other calls come from one.
  virtual int32_t ReadAt(int64_t Offset, void* Buffer, int32_t Count) = 0;
  // Writes all Count bytes at Offset, extending the file when Offset lies at
  // or past its end. True only when every byte was written.
  virtual bool WriteAt(int64_t Offset, const void* Buffer, int32_t Count) = 0;
  // Cuts the file back to Size bytes. True on success.
  virtual bool Truncate(int64_t Size) = 0;
  // Flushes written data to the storage device. True on success.
  virtual bool Sync() = 0;
  // Takes or gives back the exclusive advisory lock on the whole file that
  // saving processes share. Lock waits for another holder at most the wait
  // given to LimitLockWait (2 s until then), then fails, so that no other
  // program can freeze the window. Waiters take the lock in their turn, not by
  // chance. The lock belongs to the handle, not to a thread: any one thread may
  // take it while no other uses the file.
  virtual bool Lock() = 0;
  virtual void Unlock() = 0;
  // The lock a reader takes: shared with other readers, and so never held
  // while a save holds the exclusive one; waited for as Lock waits. A file
  // opened for reading only can take this one alone.
  virtual bool LockShared() { return Lock(); }
  virtual void LimitLockWait(std::chrono::milliseconds Wait) { (void)Wait; }
  // The errno of the last call that failed: ETIMEDOUT for a lock that stayed
  // held past the wait; 0 when the file cannot tell.
  virtual int LastErrno() const { return 0; }
  // Whether Path still names this very file (the same device and inode), and
  // not one renamed over it, or nothing at all. False also when it cannot be
  // told. A file with no name on the disk (one kept in memory) answers true.
  virtual bool IsAt(const std::string& Path) {
    (void)Path;
    return true;
  }
  // Whether a new file this user creates can be given this file's owner and
  // group (the mode it can always take). True when it cannot be told, and
  // for a file with no name on the disk.
  virtual bool OwnerCanBeKept() { return true; }
  // Gives this file Other's mode, then its owner and group as far as this
  // user may set them. False, with the mode set all the same, when the owner
  // or the group could not be kept.
  virtual bool TakeOwnerOf(TTableFile& Other) {
    (void)Other;
    return true;
  }
  // The file's mode, owner and group as the file system holds them, for
  // TakeOwnerOf; false when they cannot be told.
  struct TOwner {
    uint32_t Mode = 0;
    uint32_t Uid = 0;
    uint32_t Gid = 0;
  };
  virtual bool Owner(TOwner& Out) {
    (void)Out;
    return false;
  }
};

class TFileSystem {
 public:
  virtual ~TFileSystem() = default;
  // Opens Path for reading and writing, creating it empty when missing and
  // never truncating it; other processes may open it too. Null on failure;
  // a folder (EISDIR), a pipe or a device (ENODEV) is refused.
  virtual std::unique_ptr<TTableFile> OpenOrCreate(const std::string& Path) = 0;
  // Opens Path, an existing file, for reading only, refused as OpenOrCreate
  // refuses. Null on failure, and from a file system without such an open.
  virtual std::unique_ptr<TTableFile> OpenForReading(const std::string& Path) {
    (void)Path;
    return nullptr;
  }
  // The errno of the last OpenOrCreate that failed; 0 when it cannot tell.
  virtual int LastErrno() const { return 0; }
  // Puts the file at From in the place of To in one step: a reader (and the
  // disk after a power cut, once the folder is flushed) sees the old file at
  // To or the new one, never a mix. True on success; a file system that
  // cannot rename answers false.
  virtual bool Rename(const std::string& From, const std::string& To) {
    (void)From;
    (void)To;
    return false;
  }
  // Flushes the folder that holds Path, so that a rename or a new name there
  // survives a power cut. Best effort.
  virtual void SyncFolder(const std::string& Path) { (void)Path; }
  // Takes the name Path away; a missing file is no error.
  virtual void Remove(const std::string& Path) { (void)Path; }
  // Creates Path anew for reading and writing, never through a symbolic link
  // and never opening a file that is already there: a stale file or link at
  // the name is removed (the name only, never what a link points to) and the
  // file made again. Null on failure; LastErrno gives EEXIST when something
  // stands at the name that cannot be removed (another user's file in a
  // shared folder) and EISDIR when a folder does.
  virtual std::unique_ptr<TTableFile> CreateNew(const std::string& Path) {
    Remove(Path);
    return OpenOrCreate(Path);
  }
  // The path of the file Path names with every symbolic link followed, so
  // that a file written beside it lands in the folder of the file itself;
  // Path as given when it names nothing or cannot be resolved.
  virtual std::string RealPath(const std::string& Path) { return Path; }
};

// The POSIX file system, the program's own.
TFileSystem& PosixFileSystem();
