// What the command line's import and export share: how they speak on
// stderr, the name form's record shape, the stop at an end signal, and how
// a wait for another copy's work is spent without a window.
#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>

#include "engine/FieldCodec.h"
#include "engine/TStepProgress.h"
#include "engine/TableEngine.h"

// The name form's table beside the executable, and the shape of its records,
// as the window's form answers for them (TForm1).
inline constexpr const char* kOwnTable = "MyInfo.dat";
TFieldCodec NameFormShape();

// One line on stderr, after the program's name.
void Say(const QString& Text);
// Path as the user's system writes it; "standard input/output" for "-".
QString Shown(const QString& Path);
// "1 record", "1,234 records".
QString RecordsWords(int64_t Count);

// Stops the work at Ctrl+C, SIGTERM or SIGHUP: the signals are blocked, so
// one that came waits to be seen here, and the work then undoes itself as at
// a Cancel instead of dying with a temporary file or a half-read table left.
class TSignalStop final : public TStepProgress {
 public:
  bool Step(int64_t, int64_t) override;
  int Signal() const { return FSignal; }

 private:
  int FSignal = 0;
};
// Says what the stop left (Done) and gives the exit status for it.
int Stopped(const TSignalStop& Stop, const QString& Done);

// Each try for the lock: short, so that a signal is seen within a second.
inline constexpr std::chrono::milliseconds kLockTry{1000};

// Waits for another copy's work on Table to end: tries Take again until it
// succeeds, Wait has passed since the wait was made (none: as long as it
// takes) or Stop sees a signal. Says once on stderr that it waits.
class TLockWait {
 public:
  TLockWait(QString Table, std::optional<std::chrono::seconds> Wait, TSignalStop& Stop);
  bool Await(const std::function<bool()>& Take);
  // The engine's way to spend a wait for the lock.
  TLockAwaiter Awaiter() {
    return [this](const std::function<bool()>& Take) { return Await(Take); };
  }

 private:
  QString FTable;
  std::optional<std::chrono::steady_clock::time_point> FUntil;
  std::optional<std::chrono::seconds> FWait;
  TSignalStop& FStop;
  bool FSaid = false;
};
