/*
 * Runs a program over two pipes. Start forks it and keeps this process's ends; WriteLine writes
 * straight to the descriptor, so nothing waits for a flush, and ReadLine reads through a buffered
 * stream.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

TChildProcess::~TChildProcess() {
  // Closed before the wait: a program that reads until its input ends would otherwise not exit,
  // and waitpid would not return.
  if (FInput >= 0) ::close(FInput);
  if (FOutput) std::fclose(FOutput);
  if (FPid > 0) ::waitpid(FPid, nullptr, 0);
}

bool TChildProcess::Start(const std::vector<std::string>& Args) {
  if (Args.empty() || FPid > 0) return false;
  // A write to a program that has gone would otherwise end this process.
  ::signal(SIGPIPE, SIG_IGN);
  int ToChild[2], FromChild[2];
  // O_CLOEXEC drops the original ends at exec; the dup2 copies on standard input and output stay
  // open.
  if (::pipe2(ToChild, O_CLOEXEC) != 0) return false;
  if (::pipe2(FromChild, O_CLOEXEC) != 0) {
    ::close(ToChild[0]);
    ::close(ToChild[1]);
    return false;
  }
  std::vector<char*> Argv;
  for (const std::string& Arg : Args) Argv.push_back(const_cast<char*>(Arg.c_str()));
  Argv.push_back(nullptr);
  FPid = ::fork();
  if (FPid == 0) {
    ::dup2(ToChild[0], STDIN_FILENO);
    ::dup2(FromChild[1], STDOUT_FILENO);
    ::execvp(Argv[0], Argv.data());
    ::_exit(127);
  }
  ::close(ToChild[0]);
  ::close(FromChild[1]);
  if (FPid < 0) {
    ::close(ToChild[1]);
    ::close(FromChild[0]);
    return false;
  }
  FInput = ToChild[1];
  FOutput = ::fdopen(FromChild[0], "r");
  return FOutput != nullptr;
}

bool TChildProcess::WriteLine(const std::string& Line) {
  if (FInput < 0) return false;
  const std::string Bytes = Line + '\n';
  for (size_t Done = 0; Done < Bytes.size();) {
    // A pipe may take only part of the bytes, so the loop goes on from Done.
    const ssize_t Wrote = ::write(FInput, Bytes.data() + Done, Bytes.size() - Done);
    if (Wrote <= 0) return false;
    Done += static_cast<size_t>(Wrote);
  }
  return true;
}

bool TChildProcess::ReadLine(std::string& Line) {
  Line.clear();
  if (!FOutput) return false;
  for (int Ch; (Ch = std::fgetc(FOutput)) != EOF;) {
    if (Ch == '\n') return true;
    Line += static_cast<char>(Ch);
  }
  // A last line without a newline still counts.
  return !Line.empty();
}
