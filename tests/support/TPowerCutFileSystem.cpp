/*
 * Keeps files as strings in memory and logs each operation that succeeds, or half succeeds, with a
 * number from one clock shared by all files. Handles change the current bytes and append to the
 * log; renames and folder flushes are noted beside it under the same clock. The cut-state
 * functions later replay a log up to a chosen point, find the last flush before it, and build each
 * mix of sector versions and lengths that could remain. Files must be placed before the operations
 * of interest, since placing one restarts the clock.
 */
#include "support/TPowerCutFileSystem.h"

#include <algorithm>
#include <cstring>
#include <set>

// Shares ownership of the file, so it stays usable after its name is renamed or removed. The clock
// is only a reference into the file system, which must therefore outlive its handles.
class TPowerCutFileSystem::THandle final : public TTableFile {
 public:
  THandle(std::shared_ptr<TFile> File, size_t& Clock)
      : FKeep(std::move(File)), FFile(*FKeep), FClock(Clock) {}

  int64_t Size() override { return static_cast<int64_t>(FFile.Now.size()); }

  int32_t ReadAt(int64_t Offset, void* Buffer, int32_t Count) override {
    if (Offset < 0 || Count < 0) return -1;
    const auto Start = static_cast<size_t>(Offset);
    if (Start >= FFile.Now.size()) return 0;
    // A read across the end comes back short: 467 bytes asked at 900 of a 1000-byte file give 100.
    // At or past the end the result is 0, not an error.
    const size_t Got = std::min(static_cast<size_t>(Count), FFile.Now.size() - Start);
    std::memcpy(Buffer, FFile.Now.data() + Start, Got);
    return static_cast<int32_t>(Got);
  }

  bool WriteAt(int64_t Offset, const void* Buffer, int32_t Count) override {
    if (Offset < 0 || Count < 0) return false;
    // The countdown stops at 0, which also means no fault is set. After FailWrite(Path, 2) the
    // next write takes it to 1 and succeeds, the one after takes it to 0 and fails, and later
    // writes succeed again.
    const bool Fails = FFile.FailWriteIn > 0 && --FFile.FailWriteIn == 0;
    std::string Data(static_cast<const char*>(Buffer), static_cast<size_t>(Count));
    if (Fails) Data.resize(Data.size() / 2);
    const auto Start = static_cast<size_t>(Offset);
    if (FFile.Now.size() < Start + Data.size()) FFile.Now.resize(Start + Data.size(), '\0');
    FFile.Now.replace(Start, Data.size(), Data);
    // A failed write is logged too, with the half that was put down (233 bytes of 467), because
    // that half can reach the disk in a cut state.
    FFile.Log.push_back({TOperation::kWrite, Offset, std::move(Data), FClock++});
    return !Fails;
  }

  bool Truncate(int64_t Size) override {
    if (Size < 0) return false;
    FFile.Now.resize(static_cast<size_t>(Size), '\0');
    FFile.Log.push_back({TOperation::kTruncate, Size, {}, FClock++});
    return true;
  }

  // A failed flush is taken to have flushed nothing: the data stays at the
  // mercy of a power cut, which is the harder case for the caller.
  bool Sync() override {
    if (FFile.FailSyncIn > 0 && --FFile.FailSyncIn == 0) return false;
    FFile.Log.push_back({TOperation::kSync, 0, {}, FClock++});
    return true;
  }

  bool Lock() override { return true; }
  void Unlock() override {}

 private:
  std::shared_ptr<TFile> FKeep;
  TFile& FFile;
  size_t& FClock;
};

// Creates an empty file for an unknown path, so even asking for its bytes or operation count
// brings it into being.
TPowerCutFileSystem::TFile& TPowerCutFileSystem::FileAt(const std::string& Path) {
  std::shared_ptr<TFile>& File = FFiles[Path];
  if (!File) File = std::make_shared<TFile>();
  return *File;
}

std::unique_ptr<TTableFile> TPowerCutFileSystem::OpenOrCreate(const std::string& Path) {
  FileAt(Path);
  return std::make_unique<THandle>(FFiles[Path], FClock);
}

bool TPowerCutFileSystem::Rename(const std::string& From, const std::string& To) {
  const auto It = FFiles.find(From);
  if (It == FFiles.end()) return false;
  const auto Old = FFiles.find(To);
  // The entry holds both files by shared pointer, so the replaced one can still be examined after
  // FFiles drops it. It has to be made before FFiles[To] is overwritten.
  FNamings.push_back({To, Old == FFiles.end() ? nullptr : Old->second, It->second, FClock++});
  FFiles[To] = It->second;
  FFiles.erase(From);
  return true;
}

void TPowerCutFileSystem::SyncFolder(const std::string&) {
  // Only renames still pending are stamped, so each keeps its first flush. The stamp is the
  // flush's own clock number: the rename counts as durable once Done is greater than it.
  for (TNaming& Naming : FNamings)
    if (Naming.FlushedAt == SIZE_MAX) Naming.FlushedAt = FClock;
  ++FClock;
}

void TPowerCutFileSystem::Remove(const std::string& Path) {
  FFiles.erase(Path);
}

void TPowerCutFileSystem::Place(const std::string& Path, const std::string& Bytes) {
  TFile& File = FileAt(Path);
  File.Disk = Bytes;
  File.Now = Bytes;
  // Only this file's log is emptied, while the clock and the renames restart for all files. Place
  // everything a test needs before the first operation it wants recorded.
  File.Log.clear();
  FNamings.clear();
  FClock = 0;
}

const std::string& TPowerCutFileSystem::Bytes(const std::string& Path) {
  return FileAt(Path).Now;
}

size_t TPowerCutFileSystem::OperationCount(const std::string& Path) {
  return FileAt(Path).Log.size();
}

void TPowerCutFileSystem::FailWrite(const std::string& Path, int Nth) {
  FileAt(Path).FailWriteIn = Nth;
}

void TPowerCutFileSystem::FailSync(const std::string& Path, int Nth) {
  FileAt(Path).FailSyncIn = Nth;
}

namespace {

// The file as the page cache held it after each operation, replayed from the
// bytes recording began with.
std::string Apply(std::string Image, const auto& Operation) {
  // A flush leaves the image as it is but still yields one, so that an image's index equals the
  // number of operations applied.
  if (Operation.Kind == Operation.kWrite) {
    const auto Start = static_cast<size_t>(Operation.Offset);
    if (Image.size() < Start + Operation.Data.size())
      Image.resize(Start + Operation.Data.size(), '\0');
    Image.replace(Start, Operation.Data.size(), Operation.Data);
  } else if (Operation.Kind == Operation.kTruncate) {
    Image.resize(static_cast<size_t>(Operation.Offset), '\0');
  }
  return Image;
}

// Past the image's end the sector reads as zeros, so growing a file by zeros alone makes no new
// version of a sector, only a new length.
std::string Sector(const std::string& Image, int64_t Index) {
  std::string Bytes(TPowerCutFileSystem::kSectorSize, '\0');
  const auto Start = static_cast<size_t>(Index * TPowerCutFileSystem::kSectorSize);
  if (Start < Image.size())
    Bytes.replace(0, std::min(Bytes.size(), Image.size() - Start), Image, Start);
  return Bytes;
}

}  // namespace

bool TPowerCutFileSystem::ForEachCutState(const std::string& Path, size_t Done,
                                          const std::function<bool(const std::string&)>& Visit,
                                          size_t Limit) {
  return ForEachCutState(FileAt(Path), Done, Visit, Limit);
}

// The file a name is on after a cut: the last rename onto it that reached the
// disk decides; a later one not yet flushed may have reached it too.
bool TPowerCutFileSystem::ForEachNamedCutState(const std::string& Path, size_t Done,
                                               const std::function<bool(const std::string&)>& Visit,
                                               size_t Limit) {
  // The file the name was on before the first rename onto it.
  std::shared_ptr<TFile> Durable = FFiles.count(Path) ? FFiles[Path] : nullptr;
  const auto First = std::find_if(FNamings.begin(), FNamings.end(),
                                  [&](const TNaming& Naming) { return Naming.Name == Path; });
  // Starts from the file before the first rename, since FFiles shows the name as it is now, after
  // renames that the cut may have undone.
  if (First != FNamings.end()) Durable = First->Before;
  std::vector<std::shared_ptr<TFile>> Candidates;
  for (const TNaming& Naming : FNamings) {
    if (Naming.Name != Path || Naming.Clock >= Done) continue;
    // With a rename at clock 5 and the folder flush at 8, Done 6 to 8 leaves both the old and the
    // new file possible; from 9 on only the new one. A flushed rename also rules out the
    // candidates collected before it.
    if (Naming.FlushedAt < Done) {
      Durable = Naming.After;
      Candidates.clear();
    } else {
      Candidates.push_back(Naming.After);
    }
  }
  Candidates.insert(Candidates.begin(), Durable);
  for (const std::shared_ptr<TFile>& File : Candidates) {
    // The name was free at this point, which Visit is shown as empty content.
    if (!File) {
      if (!Visit({})) return false;
      continue;
    }
    // Done counts operations on all files; the private overload wants a count within this file's
    // log. The log is in clock order, so the operations below Done are its first Own entries.
    const size_t Own = static_cast<size_t>(
        std::count_if(File->Log.begin(), File->Log.end(),
                      [&](const TOperation& Operation) { return Operation.Clock < Done; }));
    if (!ForEachCutState(*File, Own, Visit, Limit)) return false;
  }
  return true;
}

bool TPowerCutFileSystem::ForEachCutState(const TFile& File, size_t Done,
                                          const std::function<bool(const std::string&)>& Visit,
                                          size_t Limit) {
  Done = std::min(Done, File.Log.size());
  // The page cache after each operation; the disk as of the last flush.
  std::vector<std::string> Images{File.Disk};
  size_t Flushed = 0;
  for (size_t i = 0; i < Done; ++i) {
    Images.push_back(Apply(Images.back(), File.Log[i]));
    if (File.Log[i].Kind == TOperation::kSync) Flushed = i + 1;
  }
  // This refers into Images, which must not grow from here on.
  const std::string& Durable = Images[Flushed];

  // Each sector an unflushed operation changed may hold any of its versions
  // since the flush; the length, any length the file had since.
  std::set<size_t> Lengths;
  std::map<int64_t, std::vector<std::string>> Versions;
  for (size_t i = Flushed; i <= Done; ++i) {
    Lengths.insert(Images[i].size());
    if (i == Flushed) continue;
    // Rounds up over the longer of the two images, so a partial last sector and one cut off by a
    // truncate are both compared: 1021 bytes make 2 sectors.
    const int64_t Sectors =
        static_cast<int64_t>(std::max(Images[i].size(), Images[i - 1].size()) + kSectorSize - 1) /
        kSectorSize;
    for (int64_t s = 0; s < Sectors; ++s) {
      std::string Before = Sector(Images[i - 1], s);
      std::string After = Sector(Images[i], s);
      if (Before == After) continue;
      auto& List = Versions[s];
      // The flushed content goes in first, as the choice where no later write to this sector
      // survived. Repeated contents are left out to keep the number of states down.
      if (List.empty()) List.push_back(Sector(Durable, s));
      if (std::find(List.begin(), List.end(), After) == List.end()) List.push_back(After);
    }
  }

  // The states multiply: 2 lengths and two sectors with 2 and 3 versions make 12. Too many are
  // refused here before any is visited.
  size_t Count = Lengths.size();
  for (const auto& [Index, List] : Versions) {
    Count *= List.size();
    if (Count > Limit) return false;
  }

  std::vector<size_t> Pick(Versions.size(), 0);
  size_t MaxLength = 0;
  for (size_t Length : Lengths) MaxLength = std::max(MaxLength, Length);
  for (;;) {
    std::string Base = Durable;
    // Built at the greatest length so that every shorter one can be cut from it below; whole
    // sectors may extend it further, and the cut drops the excess.
    Base.resize(std::max(Base.size(), MaxLength), '\0');
    size_t k = 0;
    for (const auto& [Index, List] : Versions) {
      const auto Start = static_cast<size_t>(Index * kSectorSize);
      if (Base.size() < Start + kSectorSize) Base.resize(Start + kSectorSize, '\0');
      Base.replace(Start, kSectorSize, List[Pick[k++]]);
    }
    for (size_t Length : Lengths) {
      if (!Visit(Base.substr(0, Length))) return false;
    }
    // The next combination, as an odometer over the sectors' versions.
    size_t Digit = 0;
    // Two sectors with two versions each run through 00, 10, 01, 11; then every digit has wrapped
    // and Digit reaches the end. With no changed sector that happens after the first pass, which
    // has visited the lengths alone.
    for (auto It = Versions.begin(); It != Versions.end(); ++It, ++Digit) {
      if (++Pick[Digit] < It->second.size()) break;
      Pick[Digit] = 0;
    }
    if (Digit == Versions.size()) return true;
  }
}
