#include "WindowBench.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "BenchRegistry.h"
#include "BenchRounds.h"
#include "BenchSummary.h"
#include "BenchTables.h"
#include "app/uMainForm.h"
#include "app/uNameForm.h"
#include "commands/uCsvTransfer.h"
#include "commands/uFindBar.h"
#include "engine/NameTableLayout.h"
#include "engine/TableEngine.h"
#include "exchange/CsvExport.h"
#include "exchange/CsvTableImport.h"
#include "os/ExePath.h"
#include "os/TOutputFile.h"
#include "support/NameShape.h"

namespace {

using Clock = BenchClock;

// No made-up name holds it, so every search reads the whole table, as the
// engine's own figure does (SearchBench).
constexpr const char* kNoMatchText = "qxzj";

}  // namespace

TBenchWindow::TBenchWindow(const std::string& Dir, bool Sorted) {
  SetExePathForTesting(Dir + "/nameform");
  Main = new TForm2;
  Form2 = Main;
  Form = TDataForm::Create<TForm1>(Main);
  Form1 = Form;
  Main->show();
  QApplication::setActiveWindow(Main);
  QCoreApplication::processEvents();
  if (Sorted) Form->SetSortField(1);
  Form->GoToRecord(Form->GetRecordCount() / 2);
  Form->FocusView();
  QCoreApplication::processEvents();
}

TBenchWindow::~TBenchWindow() {
  Form->Destroy(true);
  Form1 = nullptr;
  delete Main;
  Form2 = nullptr;
  QCoreApplication::processEvents();
}

void TBenchWindow::Activate() const {
  if (QApplication::activeWindow() == Main || QApplication::activeModalWidget()) return;
  QApplication::setActiveWindow(Main);
  QCoreApplication::processEvents();
}

double TBenchWindow::Press(const QKeySequence& Key) const {
  Activate();
  QWidget* Target = QApplication::focusWidget() ? QApplication::focusWidget() : Main;
  const auto Start = Clock::now();
  QTest::keySequence(Target, Key);
  QCoreApplication::processEvents();
  return Since(Start);
}

int32_t TBenchWindow::ShownId() const {
  int32_t Id = 0;
  std::memcpy(&Id, Form->Record(), sizeof Id);
  return Id;
}

namespace {

// F3 in the find bar with a text no record holds, from the middle record,
// until the bar says so; beside it the engine's search of the same table in
// the same run (find_nomatch).
void FindInWindow(const TFigureRun& Run, benchmark::State& State, int32_t Records) {
  if (!Ready(Run.Tables, State, Records)) return;
  TBenchWindow Window(Run.Tables.Dir(), false);
  TFindBar* Bar = Window.Main->FindBar;
  Window.Press(kFindKey);
  QTest::keyClicks(Bar->FindText, QString::fromLatin1(kNoMatchText));
  QCoreApplication::processEvents();
  std::vector<TRound> Rounds;
  for (auto _ : State) {
    const TRound Round = StartRound(Run.Tables);
    Bar->FindStatus->clear();
    const double Seconds = Window.Press(kFindNextKey);
    if (Bar->FindStatus->text().isEmpty()) return State.SkipWithError("the bar said nothing");
    EndRound(State, Rounds, Round, Seconds);
  }
  Report(Run.Tables, Run.Summary, State, "window_find_nomatch", Rounds);
}

// The table exported in file order by the engine alone, then by the window's
// command, each round; the floor is one read of the table.
void ExportInWindow(const TFigureRun& Run, benchmark::State& State, int32_t Records) {
  if (!Ready(Run.Tables, State, Records)) return;
  const std::string Csv = Run.Tables.Dir() + "/export.csv";
  TBenchWindow Window(Run.Tables.Dir(), false);
  std::vector<TRound> Engine;
  std::vector<TRound> Rounds;
  for (auto _ : State) {
    TRound Alone = StartRound(Run.Tables);
    const auto Start = Clock::now();
    const TCsvExportResult Result =
        ExportCsv(*Window.Form->Engine().File(), std::nullopt, PosixOutputFiles(), Csv);
    Alone.Seconds = Since(Start);
    std::remove(Csv.c_str());
    if (Result.Status != TCsvExportStatus::Done) return State.SkipWithError("export failed");
    Engine.push_back(Alone);
    const TRound Round = StartRound(Run.Tables);
    const auto WindowStart = Clock::now();
    const TCsvOutcome Outcome =
        ExportCsvFile(*Window.Form, QString::fromStdString(Csv), Window.Main, 60000);
    QCoreApplication::processEvents();
    const double Seconds = Since(WindowStart);
    std::remove(Csv.c_str());
    if (!Outcome.Done) return State.SkipWithError("the window's export failed");
    EndRound(State, Rounds, Round, Seconds);
  }
  Run.Summary.Set("export", Records, FigureOfRounds(Engine));
  Report(Run.Tables, Run.Summary, State, "window_export", Rounds);
}

// A CSV file of Count names, none of them in the table.
bool WriteNames(const std::string& Path, int32_t Count) {
  std::ofstream Out(Path, std::ios::binary);
  Out << "LastName,FirstName\r\n";
  for (int32_t i = 0; i < Count; ++i) Out << "Imported" << i << ",First" << i % 97 << "\r\n";
  return static_cast<bool>(Out);
}

// An import of as many names as the table has room for, up to 100,000, by
// the engine alone and by the window's command (until its count is told),
// and each taken back: by the engine, and by Undo in the window.
void ImportInWindow(const TFigureRun& Run, benchmark::State& State, int32_t Records) {
  if (!Ready(Run.Tables, State, Records)) return;
  TBenchWindow Window(Run.Tables.Dir(), false);
  // The room left is counted from the table as it is: the figures for new
  // records, earlier in the run, have added some to it.
  const int32_t Held = Window.Form->GetRecordCount();
  const auto Count = static_cast<int32_t>(std::min<int64_t>(100000, NameTable::kMaxRecords - Held));
  const std::string Csv = Run.Tables.Dir() + "/import.csv";
  if (Count <= 0 || !WriteNames(Csv, Count)) return State.SkipWithError("no names to import");
  std::string Bytes;
  {
    std::ifstream In(Csv, std::ios::binary);
    Bytes.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  }
  // The count the import tells comes in a box, answered as soon as it shows.
  Clock::time_point Told;
  QTimer Poll;
  Poll.setInterval(1);
  QObject::connect(&Poll, &QTimer::timeout, [&Told] {
    if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      Told = Clock::now();
      Box->accept();
    }
  });
  std::vector<TRound> Engine, EngineUndo, Rounds, Undo;
  for (auto _ : State) {
    TRound Alone = StartRound(Run.Tables);
    auto Start = Clock::now();
    const TCsvTableImport Import = ImportCsvNames(Window.Form->Engine(), Bytes);
    Alone.Seconds = Since(Start);
    if (!Import.Ok()) return State.SkipWithError("the engine's import failed");
    std::vector<uint8_t> First(static_cast<size_t>(Window.Form->GetRecordSize()));
    Window.Form->Engine().ReadSlot(Import.FirstSlot, First.data());
    int32_t FirstId = 0;
    std::memcpy(&FirstId, First.data(), sizeof FirstId);
    TRound AloneUndo = StartRound(Run.Tables);
    int32_t Removed = 0;
    bool Switched = false;
    Start = Clock::now();
    const TTableError Error = Window.Form->Engine().RemoveIdRange(
        FirstId, Count, [](const uint8_t*, int32_t) { return true; }, nullptr, Removed, Switched);
    AloneUndo.Seconds = Since(Start);
    if (Error != TTableError::None || Removed != Count)
      return State.SkipWithError("the engine did not take the import off");
    Engine.push_back(Alone);
    EngineUndo.push_back(AloneUndo);
    Window.Form->GoToRecord(Window.Form->GetRecordCount() / 2);
    Window.Form->FocusView();

    const TRound Round = StartRound(Run.Tables);
    Told = {};
    Poll.start();
    Start = Clock::now();
    const TCsvOutcome Outcome =
        ImportCsvFile(*Window.Form, QString::fromStdString(Csv), Window.Main, 60000);
    Poll.stop();
    if (!Outcome.Done || Told == Clock::time_point{})
      return State.SkipWithError("the window's import failed");
    const double Seconds = std::chrono::duration<double>(Told - Start).count();
    Window.Activate();
    Window.Form->FocusView();
    QCoreApplication::processEvents();
    TRound Back = StartRound(Run.Tables);
    Back.Seconds = Window.Press(kUndoKey);
    if (Window.Form->GetRecordCount() != Held)
      return State.SkipWithError("Undo did not take the import off");
    Undo.push_back(Back);
    EndRound(State, Rounds, Round, Seconds);
  }
  std::remove(Csv.c_str());
  Run.Summary.Set("import", Records, FigureOfRounds(Engine));
  Run.Summary.Set("import_undo", Records, FigureOfRounds(EngineUndo));
  Report(Run.Tables, Run.Summary, State, "window_import", Rounds);
  Run.Summary.Set("window_import_undo", Records, FigureOfRounds(Undo));
  State.counters["records_imported"] = Count;
}

}  // namespace

void RegisterWindowBenchmarks(TBenchTables& Tables, TBenchSummary& Summary, int32_t Records,
                              int32_t Rounds) {
  const TFigureRegistrar Add(Tables, Summary, Records, Rounds);
  Add("WindowFindNoMatch", FindInWindow);
  Add("WindowExport", ExportInWindow);
  Add("WindowImportAndUndo", ImportInWindow);
}
