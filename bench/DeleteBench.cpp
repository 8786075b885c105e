#include "DeleteBench.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "BenchRegistry.h"
#include "BenchRounds.h"
#include "BenchSummary.h"
#include "BenchTables.h"
#include "PageCache.h"
#include "PeerLoad.h"
#include "WindowBench.h"
#include "app/uMainForm.h"
#include "app/uNameForm.h"
#include "engine/TableEngine.h"
#include "support/NameRecord.h"
#include "support/NameShape.h"

namespace {

using Clock = BenchClock;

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

}  // namespace

// The delete and the put-back each run on an engine of their own: an engine
// closes the file it replaced on a thread of its own and waits for that close
// before its next rewrite, so a put-back timed right after the delete on one
// engine would pay the rest of the delete's close. Here the delete's engine
// is gone, its close over, before the put-back starts, as after a user's
// pause between the two; each engine's end is outside the timing.
bool DeleteRound(const std::string& Path, TRound& Delete, TRound& PutBack, std::string& Why) {
  const double Copy = PlainCopy(Path, Path + ".copy");
  if (Copy < 0) {
    Why = "the plain copy failed";
    return false;
  }
  std::vector<uint8_t> Record(kNameRecordSize);
  int32_t Slot = -1;
  bool Switched = false;
  {
    TTableEngine Engine(TEngineOptions{});
    if (Engine.Open(Path, NameShape) != TTableError::None) {
      Why = "the table did not open";
      return false;
    }
    bool Failed = false;
    Slot = Engine.RecordCount(Failed) / 2;
    if (Failed || Engine.ReadSlot(Slot, Record.data()) != kNameRecordSize) {
      Why = "the middle record could not be read";
      return false;
    }
    const auto Start = Clock::now();
    if (Engine.DeleteRecord(Slot, Record.data(), nullptr, Switched) != TTableError::None) {
      Why = "the delete failed";
      return false;
    }
    Delete.Seconds = Since(Start);
  }
  TTableEngine Engine(TEngineOptions{});
  if (Engine.Open(Path, NameShape) != TTableError::None) {
    Why = "the table did not open after the delete";
    return false;
  }
  const auto Start = Clock::now();
  if (Engine.RestoreRecord(Slot, Record.data(), nullptr, nullptr, Switched) != TTableError::None) {
    Why = "the put-back failed";
    return false;
  }
  PutBack.Seconds = Since(Start);
  Delete.FloorSeconds = Copy;
  PutBack.FloorSeconds = Copy;
  return true;
}

namespace {

// A delete of the middle record and its undo, each beside a plain copy of
// the file with one flush (the rounds' floor here, not a read).
void DeleteAndPutBack(const TFigureRun& Run, benchmark::State& State, int32_t Records) {
  if (!Ready(Run.Tables, State, Records)) return;
  std::vector<TRound> Deletes;
  std::vector<TRound> PutBacks;
  for (auto _ : State) {
    TRound Delete;
    TRound PutBack;
    Delete.Resident = PutBack.Resident = ResidentFraction(Run.Tables.Path());
    std::string Why;
    if (!DeleteRound(Run.Tables.Path(), Delete, PutBack, Why))
      return State.SkipWithError(Why.c_str());
    PutBacks.push_back(PutBack);
    EndRound(State, Deletes, Delete, Delete.Seconds);
  }
  Report(Run.Tables, Run.Summary, State, "delete", Deletes);
  Run.Summary.Set("delete_undo", Records, FigureOfRounds(PutBacks));
}

// A delete of the middle record in the window, key to next record shown, and
// its undo, each beside a plain copy of the file with one flush taken in the
// same round; in file order or sorted on LastName.
void DeleteInWindow(const TFigureRun& Run, benchmark::State& State, int32_t Records, bool Sorted) {
  if (!Ready(Run.Tables, State, Records)) return;
  std::vector<TRound> Deletes;
  std::vector<TRound> Undos;
  TBenchWindow Window(Run.Tables.Dir(), Sorted);
  // Counted from the table as it is: the figures for new records, earlier in
  // the run, have added some to it.
  const int32_t Held = Window.Form->GetRecordCount();
  for (auto _ : State) {
    TRound Delete;
    TRound Undo;
    const double Copy = PlainCopy(Run.Tables.Path(), Run.Tables.Path() + ".copy");
    if (Copy < 0) return State.SkipWithError("the plain copy failed");
    Delete.FloorSeconds = Undo.FloorSeconds = Copy;
    Delete.Resident = Undo.Resident = ResidentFraction(Run.Tables.Path());
    const int32_t Before = Window.ShownId();
    Delete.Seconds = Window.Press(kDeleteRecordKey);
    if (Window.Form->GetRecordCount() != Held - 1 || Window.ShownId() == Before)
      return State.SkipWithError("the window did not delete the record");
    // A user's pause: the file the delete replaced is closed meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Undo.Seconds = Window.Press(kUndoKey);
    if (Window.Form->GetRecordCount() != Held || Window.ShownId() != Before)
      return State.SkipWithError("the window did not put the record back");
    Undos.push_back(Undo);
    EndRound(State, Deletes, Delete, Delete.Seconds);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  const std::string Figure = Sorted ? "window_delete_sorted" : "window_delete";
  Report(Run.Tables, Run.Summary, State, Figure, Deletes);
  Run.Summary.Set(Figure + "_undo", Records, FigureOfRounds(Undos));
}

// Text as an SQL string literal.
std::string Quoted(const std::string& Text) {
  std::string Result = "'";
  for (const char C : Text) Result += C == '\'' ? std::string("''") : std::string(1, C);
  return Result + "'";
}

// The statements a peer is given for the middle record of the current table:
// its delete by ID, its insert with the same ID, slot and names, and a count
// of the rows with that ID that tells whether each did what it says. Empty
// when the record could not be read.
struct TPeerDelete {
  std::string Delete;
  std::string Insert;
  std::string Held;
};

bool MiddleStatements(const TBenchTables& Tables, TPeerDelete& Out) {
  const int32_t Slot = Tables.Records() / 2;
  std::vector<uint8_t> Bytes(kNameRecordSize);
  const int Fd = ::open(Tables.Path().c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) return false;
  const bool Read =
      ::pread(Fd, Bytes.data(), kNameRecordSize, NameSlotOffset(Slot)) == kNameRecordSize;
  ::close(Fd);
  if (!Read) return false;
  const TNameRecord Record = DecodeNameRecord(Bytes.data());
  const std::string Id = std::to_string(Record.Id);
  Out.Delete = "DELETE FROM Names WHERE ID = " + Id + ";";
  Out.Insert = "INSERT INTO Names VALUES (" + std::to_string(Slot) + ", " + Id + ", " +
               Quoted(Record.LastName) + ", " + Quoted(Record.FirstName) + ");";
  Out.Held = "SELECT count(*) FROM Names WHERE ID = " + Id + ";";
  return true;
}

// Deletes the middle record by its ID and inserts it again, once a round,
// each statement timed by the peer. The ID gets an index first, untimed, as a
// table whose records are found by their ID has; without it the delete would
// read the whole table to find the row. The rounds have no floor: a peer
// writes no copy of the table.
void DeleteInPeer(const TFigureRun& Run, benchmark::State& State, int32_t Records, TPeerKind Kind) {
  AskLoadedPeer(Kind, Run.Tables, State, Records, [&](const TPeerAsk& Ask) {
    TPeerDelete Sql;
    if (!MiddleStatements(Run.Tables, Sql))
      return State.SkipWithError("the middle record could not be read");
    std::vector<std::string> Rows;
    if (Ask("CREATE INDEX NamesById ON Names(ID);", Rows) < 0)
      return State.SkipWithError("the peer did not index the ID");
    // Whether the peer holds Rows rows with the record's ID, asked untimed.
    const auto Holds = [&](const char* Count) {
      return Ask(Sql.Held, Rows) >= 0 && Rows == std::vector<std::string>{Count};
    };
    std::vector<TRound> Deletes;
    std::vector<TRound> Inserts;
    for (auto _ : State) {
      TRound Delete;
      TRound Insert;
      Delete.Seconds = Ask(Sql.Delete, Rows);
      if (Delete.Seconds < 0 || !Holds("0"))
        return State.SkipWithError("the peer did not delete the record");
      Insert.Seconds = Ask(Sql.Insert, Rows);
      if (Insert.Seconds < 0 || !Holds("1"))
        return State.SkipWithError("the peer did not insert the record again");
      Inserts.push_back(Insert);
      EndRound(State, Deletes, Delete, Delete.Seconds);
    }
    const std::string Figure = PeerFigure(Kind) + "_delete";
    Report(Run.Tables, Run.Summary, State, Figure, Deletes);
    Run.Summary.Set(Figure + "_undo", Run.Tables.Records(), FigureOfRounds(Inserts));
  });
}

}  // namespace

void RegisterDeleteBenchmarks(TBenchTables& Tables, TBenchSummary& Summary, int32_t Records,
                              int32_t Rounds) {
  const TFigureRegistrar Add(Tables, Summary, Records, Rounds);
  Add("DeleteAndUndo", DeleteAndPutBack);
  Add("WindowDeleteAndUndo", DeleteInWindow, false);
  Add("WindowDeleteAndUndoSorted", DeleteInWindow, true);
  for (const TPeerKind Kind : {TPeerKind::Sqlite, TPeerKind::Duckdb})
    Add(PeerBenchmark(Kind) + "DeleteAndUndo", DeleteInPeer, Kind)->Iterations(5);
}
