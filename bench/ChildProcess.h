// A program run beside the benchmark and talked to a line at a time: its
// standard input and output are pipes to this process, its errors go where
// ours go. The benchmark's peers that keep their data in memory between
// questions run this way.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

class TChildProcess {
 public:
  TChildProcess() = default;
  // Closes the program's input, which it takes as the end, and waits for it.
  ~TChildProcess();
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // Starts Args[0], looked up on PATH, with the arguments after it. False
  // when it could not be started; a program that is missing ends at once,
  // and the first ReadLine says so.
  bool Start(const std::vector<std::string>& Args);
  // Sends Line and a newline. False when the program has gone.
  bool WriteLine(const std::string& Line);
  // The program's next line, without its newline. False at its end.
  bool ReadLine(std::string& Line);

 private:
  pid_t FPid = -1;
  int FInput = -1;
  FILE* FOutput = nullptr;
};
