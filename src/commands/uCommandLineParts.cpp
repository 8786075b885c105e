/*
 * Gives the command line its words on stderr and lets a signal or a time bound end its waits.
 * TLockWait holds a reference to the caller's TSignalStop and asks it after each failed try.
 * Stopped then turns the kept signal into an exit status.
 */
#include "commands/uCommandLineParts.h"

#include <QDir>
#include <QLocale>
#include <cstdio>

#include "engine/NameTableLayout.h"
#include "os/EndSignals.h"

TFieldCodec NameFormShape() {
  return TFieldCodec({{"ID", fkCounter, 4, true},
                      {"LastName", fkString, NameTable::kNameSize, true},
                      {"FirstName", fkString, NameTable::kNameSize, true}},
                     TNameLayout{}.RecordSize);
}

void Say(const QString& Text) {
  std::fprintf(stderr, "nameform: %s\n", qPrintable(Text));
}

QString Shown(const QString& Path) {
  if (Path == QStringLiteral("-")) return QStringLiteral("-");
  return QDir::toNativeSeparators(Path);
}

QString RecordsWords(int64_t Count) {
  const QString Number = QLocale::c().toString(static_cast<qlonglong>(Count));
  return Count == 1 ? QStringLiteral("1 record") : QStringLiteral("%1 records").arg(Number);
}

bool TSignalStop::Step(int64_t, int64_t) {
  // The first signal seen is kept, so every later Step returns false too and Signal() still names
  // it.
  if (!FSignal) FSignal = PendingEndSignal();
  return FSignal == 0;
}

int Stopped(const TSignalStop& Stop, const QString& Done) {
  Say(QStringLiteral("stopped by signal %1; %2").arg(Stop.Signal()).arg(Done));
  // The shell's convention: SIGINT (2) gives 130.
  return 128 + Stop.Signal();
}

TLockWait::TLockWait(QString Table, std::optional<std::chrono::seconds> Wait, TSignalStop& Stop)
    : FTable(std::move(Table)),
      FUntil(Wait ? std::optional(std::chrono::steady_clock::now() + *Wait) : std::nullopt),
      FWait(Wait),
      FStop(Stop) {}

bool TLockWait::Await(const std::function<bool()>& Take) {
  // Nothing here sleeps, so Take must spend the time itself. The wait ends once another kLockTry
  // would overrun: with a 5 s bound, at 4.2 s, since 5.2 > 5.
  for (;;) {
    if (Take()) return true;
    if (!FStop.Step(0, 0)) return false;
    if (!FSaid) {
      FSaid = true;
      Say(QStringLiteral("%1: another copy of the program is working on the table; waiting for "
                         "it to finish%2")
              .arg(Shown(FTable), FWait ? QStringLiteral(" (at most %1 s)").arg(FWait->count())
                                        : QStringLiteral(" (--wait SECONDS bounds the wait)")));
    }
    // The bound holds for the whole command, however many times it waits.
    if (FUntil && std::chrono::steady_clock::now() + kLockTry > *FUntil) return false;
  }
}
