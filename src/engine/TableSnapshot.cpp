/*
 * Gives a reader the table as it would stand after recovery, leaving the file itself untouched.
 * OpenTableSnapshot takes the shared lock, measures and checks the file, asks the save journal
 * what a recovery would do, and lets the lock go. On success it wraps the open file in a
 * TRecoveredFile, which lays the journal's one slot image over whatever is read from the file and
 * ends the table at the recovered length.
 */
#include "engine/TableSnapshot.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/TSaveJournal.h"
#include "engine/TableCheck.h"

namespace {

// The file as a recovery would leave it: its length, and one slot's bytes
// that the journal's entry puts there.
class TRecoveredFile final : public TTableFile {
 public:
  TRecoveredFile(std::unique_ptr<TTableFile> File, int64_t Size, int64_t ImageAt,
                 std::vector<uint8_t> Image)
      : FFile(std::move(File)), FSize(Size), FImageAt(ImageAt), FImage(std::move(Image)) {}

  int64_t Size() override { return FSize; }
  int32_t ReadAt(int64_t Offset, void* Buffer, int32_t Count) override {
    if (Offset >= FSize || Count <= 0) return 0;
    const auto Wanted = static_cast<int32_t>(std::min<int64_t>(Count, FSize - Offset));
    const int32_t Got = FFile->ReadAt(Offset, Buffer, Wanted);
    if (Got < 0) return -1;
    // The image's slot may lie past what the file holds (a new record
    // whose write a power cut stopped short).
    const int64_t ImageEnd = FImageAt + static_cast<int64_t>(FImage.size());
    // Both ranges exclude their end, so an image that merely touches the window does not overlap
    // it. Without an overlap a short read is passed on as short.
    if (FImage.empty() || ImageEnd <= Offset || FImageAt >= Offset + Wanted)
      return Got < Wanted ? Got : Wanted;
    // Wanted is returned below, so bytes the file did not supply must be set: those outside the
    // image read as zeros instead of what the caller's buffer held before.
    if (Got < Wanted) std::memset(static_cast<uint8_t*>(Buffer) + Got, 0, Wanted - Got);
    // The part of the image inside the window is copied. Reading 100 bytes at 1000 with an 80-byte
    // image at 1050 gives From 1050 and To 1100: the image's first 50 bytes land at Buffer + 50.
    const int64_t From = std::max(Offset, FImageAt);
    const int64_t To = std::min(Offset + Wanted, ImageEnd);
    std::memcpy(static_cast<uint8_t*>(Buffer) + (From - Offset), FImage.data() + (From - FImageAt),
                static_cast<size_t>(To - From));
    return Wanted;
  }
  bool WriteAt(int64_t, const void*, int32_t) override { return ReadOnly(); }
  bool Truncate(int64_t) override { return ReadOnly(); }
  bool Sync() override { return ReadOnly(); }
  bool Lock() override { return ReadOnly(); }
  // Nothing to release: OpenTableSnapshot gives up the shared lock before it builds this object.
  void Unlock() override {}
  int LastErrno() const override { return FErrno ? FErrno : FFile->LastErrno(); }

 private:
  // EBADF is what TableErrorFromErrno maps to ReadOnly for a write.
  bool ReadOnly() {
    FErrno = EBADF;
    return false;
  }
  std::unique_ptr<TTableFile> FFile;
  int64_t FSize;
  int64_t FImageAt;
  std::vector<uint8_t> FImage;
  int FErrno = 0;
};

}  // namespace

TTableSnapshot OpenTableSnapshot(TFileSystem& Files, const std::string& Path,
                                 const TFieldCodec& Codec, std::chrono::milliseconds LockWait) {
  TTableSnapshot Out;
  std::unique_ptr<TTableFile> File = Files.OpenForReading(Path);
  if (!File) {
    Out.Error = TableErrorFromErrno(Files.LastErrno(), false);
    return Out;
  }
  File->LimitLockWait(LockWait);
  if (!File->LockShared()) {
    Out.Error = TableErrorFromErrno(File->LastErrno(), false);
    return Out;
  }
  const int64_t Size = File->Size();
  // A negative Size means the length could not be had. The content check is then skipped and the
  // reason stays empty, so the failure is reported from errno and not as NotATable.
  Out.NotATable = Size < 0 ? std::string() : WhyNotATable(*File, Size, Codec);
  TSaveJournal::TForesight Recovered;
  if (Size < 0) {
    Out.Error = TableErrorFromErrno(File->LastErrno(), false);
  } else if (!Out.NotATable.empty()) {
    Out.Error = TTableError::NotATable;
  } else if (Size > 0) {
    Recovered =
        TSaveJournal(*File, Codec.RecordSize(), TSaveJournal::kPartialSlotSettle, Codec.IdOffset())
            .Foresee();
    if (Recovered.Recovery == TSaveJournal::TRecovery::kUnfit)
      Out.Error = TTableError::UnfinishedSave;
    else if (Recovered.Recovery == TSaveJournal::TRecovery::kFailed)
      Out.Error = TableErrorFromErrno(File->LastErrno(), false);
    else if (Recovered.Recovery == TSaveJournal::TRecovery::kCutShort)
      Out.Error = TTableError::WrittenUnlocked;
  }
  // Comes after each LastErrno() above, so unlocking cannot disturb the errno they read, and
  // before the error return, so success and failure both release the lock.
  File->Unlock();
  if (Out.Error != TTableError::None) return Out;
  // A negative Slot means no slot is to be replaced. Otherwise the slot is widened before
  // multiplying: slot 600,000 of 4,000-byte records gives 2,400,000,000, more than 32 signed bits
  // hold.
  const int64_t ImageAt =
      Recovered.Slot >= 0 ? TSaveJournal::kHeaderSize + int64_t{Recovered.Slot} * Codec.RecordSize()
                          : 0;
  // An empty file never went through Foresee(), so its length is given as 0 outright. The snapshot
  // owns the open file from here on.
  Out.File = std::make_unique<TRecoveredFile>(std::move(File), Size > 0 ? Recovered.Size : 0,
                                              ImageAt, std::move(Recovered.Image));
  return Out;
}
