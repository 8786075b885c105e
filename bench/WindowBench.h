// The program's window as the user meets it, for the figures that time a
// command from the key press (or the command's start) until the window shows
// its outcome: find, export and import beside the engine's own figures for
// the same work, taken in the same rounds. The delete's are in DeleteBench.
#pragma once

#include <QString>
#include <cstdint>
#include <string>

class QKeySequence;
class TBenchTables;
class TBenchSummary;
class TForm1;
class TForm2;

// The program's window over the table in Dir, as start-up builds it, with
// the cursor on the middle record, in file order or sorted on LastName.
struct TBenchWindow {
  TForm2* Main = nullptr;
  TForm1* Form = nullptr;
  TBenchWindow(const std::string& Dir, bool Sorted);
  ~TBenchWindow();
  TBenchWindow(const TBenchWindow&) = delete;
  TBenchWindow& operator=(const TBenchWindow&) = delete;
  // Gives the window back the activation that a box or a progress dialog
  // took with it: a window manager does so when it closes, the offscreen
  // platform does not, and without it the window's shortcuts stay deaf.
  void Activate() const;
  // Presses Key where the focus is, as the user does, and gives the seconds
  // until the window has shown what came of it: the key's work and the events
  // it posted.
  double Press(const QKeySequence& Key) const;
  // The ID of the record the form holds (names repeat: an ID does not).
  int32_t ShownId() const;
};

void RegisterWindowBenchmarks(TBenchTables& Tables, TBenchSummary& Summary, int32_t Records,
                              int32_t Rounds);
