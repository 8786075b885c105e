#include "DeleteBench.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "BenchSummary.h"
#include "engine/TableEngine.h"
#include "support/NameRecord.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point Start) {
  return std::chrono::duration<double>(Clock::now() - Start).count();
}

// Copies the file at From to To in 1 MiB blocks and flushes the copy once;
// the seconds it took, or -1.
double PlainCopy(const std::string& From, const std::string& To) {
  const auto Start = Clock::now();
  const int In = ::open(From.c_str(), O_RDONLY | O_CLOEXEC);
  const int Out = ::open(To.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool Ok = In >= 0 && Out >= 0;
  std::vector<char> Block(1 << 20);
  while (Ok) {
    const ssize_t Got = ::read(In, Block.data(), Block.size());
    if (Got <= 0) {
      Ok = Got == 0;
      break;
    }
    Ok = ::write(Out, Block.data(), static_cast<size_t>(Got)) == Got;
  }
  Ok = Ok && ::fdatasync(Out) == 0;
  if (In >= 0) ::close(In);
  if (Out >= 0) ::close(Out);
  const double Seconds = Since(Start);
  std::remove(To.c_str());
  return Ok ? Seconds : -1;
}

TFieldCodec NameCodec() {
  return TFieldCodec({{"ID", fkCounter, 4, true},
                      {"LastName", fkString, kNameFieldSize, true},
                      {"FirstName", fkString, kNameFieldSize, true}},
                     kNameRecordSize);
}

}  // namespace

bool DeleteRound(const std::string& Path, TRound& Delete, TRound& PutBack, std::string& Why) {
  const double Copy = PlainCopy(Path, Path + ".copy");
  if (Copy < 0) {
    Why = "the plain copy failed";
    return false;
  }
  TTableEngine Engine(TEngineOptions{});
  if (Engine.Open(Path, NameCodec) != TTableError::None) {
    Why = "the table did not open";
    return false;
  }
  bool Failed = false;
  const int32_t Slot = Engine.RecordCount(Failed) / 2;
  std::vector<uint8_t> Record(kNameRecordSize);
  if (Failed || Engine.ReadSlot(Slot, Record.data()) != kNameRecordSize) {
    Why = "the middle record could not be read";
    return false;
  }
  bool Switched = false;
  auto Start = Clock::now();
  if (Engine.DeleteRecord(Slot, Record.data(), nullptr, Switched) != TTableError::None) {
    Why = "the delete failed";
    return false;
  }
  Delete.Seconds = Since(Start);
  Start = Clock::now();
  if (Engine.RestoreRecord(Slot, Record.data(), nullptr, Switched) != TTableError::None) {
    Why = "the put-back failed";
    return false;
  }
  PutBack.Seconds = Since(Start);
  Delete.FloorSeconds = Copy;
  PutBack.FloorSeconds = Copy;
  return true;
}
