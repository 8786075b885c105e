// A file system kept in memory that remembers every write, truncate and flush
// in order, and tells every disk state a power cut could leave after any of
// them. Lets a test prove that a save's order of writes and flushes keeps the
// table whole, without a disk and without Qt.
//
// The disk is modelled as the storage devices this program meets behave:
// - a flush puts everything written before it on the disk;
// - between flushes, the disk writes 512-byte sectors back in any order, each
//   whole: after a cut, a sector holds its content at the last flush or as any
//   later operation left it (so each unflushed write is kept or dropped, in any
//   combination, and a write is torn at every sector boundary it crosses);
// - the file's length is, independently, any length it had since the last
//   flush; bytes past what a chosen sector version held read as zeros.
// Names are modelled too: a rename shows at once, and reaches the disk when
// the folder is flushed; until then a power cut leaves the name on the file
// it named before or on the renamed one. Locks are always granted (one
// process).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "os/TTableFile.h"

class TPowerCutFileSystem final : public TFileSystem {
 public:
  static constexpr int64_t kSectorSize = 512;

  std::unique_ptr<TTableFile> OpenOrCreate(const std::string& Path) override;
  bool Rename(const std::string& From, const std::string& To) override;
  void SyncFolder(const std::string& Path) override;
  void Remove(const std::string& Path) override;

  // Puts Bytes at Path as if they had long been on the disk, and forgets what
  // was recorded for it.
  void Place(const std::string& Path, const std::string& Bytes);
  // What a reader sees now, before any power cut.
  const std::string& Bytes(const std::string& Path);

  // How many writes, truncates and flushes were recorded at Path.
  size_t OperationCount(const std::string& Path);
  // Calls Visit with every disk state a power cut right after the first
  // Done operations at Path could leave (Done 0: before the first). Stops
  // early, and gives false, when Visit gives false or there would be more
  // than Limit states, so that a test cannot run without end.
  bool ForEachCutState(const std::string& Path, size_t Done,
                       const std::function<bool(const std::string&)>& Visit,
                       size_t Limit = 1 << 16);

  // Every operation on any file, rename and folder flush, counted in order
  // since the last Place.
  size_t AllOperationCount() const { return FClock; }
  // Calls Visit with every content that Path could hold after a power cut
  // right after the first Done operations of all (AllOperationCount): the
  // states of each file the name could be on then. The same stops as above.
  bool ForEachNamedCutState(const std::string& Path, size_t Done,
                            const std::function<bool(const std::string&)>& Visit,
                            size_t Limit = 1 << 16);

  // Makes the Nth call from now (1 = the next) of a kind fail at Path: a write
  // then puts down only its first half, a flush flushes nothing.
  void FailWrite(const std::string& Path, int Nth);
  void FailSync(const std::string& Path, int Nth);

 private:
  struct TOperation {
    enum TKind { kWrite, kTruncate, kSync } Kind;
    int64_t Offset = 0;  // kWrite: where; kTruncate: the new length
    std::string Data;    // kWrite: the bytes that reached the page cache
    size_t Clock = 0;    // its place among all operations
  };
  struct TFile {
    std::string Disk;  // as it was when recording began
    std::string Now;   // the page cache
    std::vector<TOperation> Log;
    int FailWriteIn = 0;
    int FailSyncIn = 0;
  };
  // A rename of a file over a name, and whether the folder was flushed since.
  struct TNaming {
    std::string Name;
    std::shared_ptr<TFile> Before;  // null: the name was free
    std::shared_ptr<TFile> After;
    size_t Clock = 0;
    size_t FlushedAt = SIZE_MAX;
  };
  class THandle;

  TFile& FileAt(const std::string& Path);
  bool ForEachCutState(const TFile& File, size_t Done,
                       const std::function<bool(const std::string&)>& Visit, size_t Limit);

  // The files by the names they have now; a renamed or removed file lives on
  // in its open handles.
  std::map<std::string, std::shared_ptr<TFile>> FFiles;
  std::vector<TNaming> FNamings;
  size_t FClock = 0;
};
