/*
 * Drives the sqlite3 shell as a child process: each step writes a script into FDir, feeds it to
 * the shell and reads what it prints. Load has to come before Ask or Page, which query the
 * database file it leaves. No connection stays open between calls; that file is the only state
 * carried over.
 */
#include "SqlitePeer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "PeerTable.h"

namespace {

// What Command prints on its standard output.
std::string Shell(const std::string& Command) {
  std::string Output;
  FILE* Pipe = ::popen(Command.c_str(), "r");
  if (!Pipe) return Output;
  char Line[4096];
  while (std::fgets(Line, sizeof Line, Pipe)) Output += Line;
  ::pclose(Pipe);
  return Output;
}

}  // namespace

// FDatabase is built from FDir because Dir has been moved from by then, which relies on FDir being
// declared first.
TSqlitePeer::TSqlitePeer(std::string Dir)
    : FDir(std::move(Dir)), FDatabase(FDir + "/names.sqlite") {}

TSqlitePeer::~TSqlitePeer() {
  std::filesystem::remove(FDatabase);
}

bool TSqlitePeer::Installed() {
  return !Shell("command -v sqlite3").empty();
}

double TSqlitePeer::Load(const std::string& Csv) {
  std::filesystem::remove(FDatabase);
  const std::string Script = FDir + "/load.sql";
  // The unnamed stream closes at the end of this statement, so the script is complete before the
  // shell reads it.
  std::ofstream(Script)
      << "CREATE TABLE Names(Slot INTEGER, ID INTEGER, LastName TEXT, FirstName TEXT);\n"
      << ".mode csv\n.import '" << Csv << "' Names\n";
  const auto Start = std::chrono::steady_clock::now();
  // Errors are sent to the captured output as well: a clean load prints nothing, so any text at
  // all means failure.
  const std::string Output = Shell("sqlite3 '" + FDatabase + "' < '" + Script + "' 2>&1");
  const double Seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  if (!Output.empty()) {
    std::fprintf(stderr, "sqlite3: %s", Output.c_str());
    return -1;
  }
  return Seconds;
}

double TSqlitePeer::Page(int32_t Offset, int32_t Rows, std::vector<std::string>& Ids) {
  return Ask(MiddlePageQuery(Offset, Rows), Ids);
}

double TSqlitePeer::Ask(const std::string& Sql, std::vector<std::string>& Ids) {
  const std::string Script = FDir + "/query.sql";
  std::ofstream(Script) << ".timer on\n" << Sql << "\n";
  const std::string Output = Shell("sqlite3 '" + FDatabase + "' < '" + Script + "'");
  std::istringstream Lines(Output);
  std::string Line;
  double Real = -1;
  Ids.clear();
  while (std::getline(Lines, Line)) {
    // The timer's line is told from the rows by its 15-character prefix; from "Run Time: real
    // 0.012 user" atof reads 0.012 and stops at the space.
    if (Line.rfind("Run Time: real ", 0) == 0)
      Real = std::atof(Line.c_str() + 15);
    else
      Ids.push_back(Line);
  }
  return Real;
}
