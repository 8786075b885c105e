#include "SqlitePeer.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/NameRecord.h"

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

// The records of the table file as ID,LastName,FirstName lines. The made-up
// names hold no commas or quotes, so nothing needs quoting.
bool WriteCsv(const std::string& TablePath, int32_t Records, const std::string& Csv) {
  std::ofstream Out(Csv);
  const int Fd = ::open(TablePath.c_str(), O_RDONLY);
  if (Fd < 0) return false;
  std::vector<uint8_t> Bytes(kNameRecordSize);
  for (int32_t Slot = 0; Slot < Records; ++Slot) {
    if (::pread(Fd, Bytes.data(), kNameRecordSize, NameSlotOffset(Slot)) != kNameRecordSize) break;
    const TNameRecord Record = DecodeNameRecord(Bytes.data());
    Out << Record.Id << ',' << Record.LastName << ',' << Record.FirstName << '\n';
  }
  ::close(Fd);
  return bool(Out);
}

}  // namespace

TSqlitePeer::TSqlitePeer(std::string Dir)
    : FDir(std::move(Dir)), FDatabase(FDir + "/names.sqlite") {}

TSqlitePeer::~TSqlitePeer() {
  std::filesystem::remove(FDatabase);
}

bool TSqlitePeer::Installed() {
  return !Shell("command -v sqlite3").empty();
}

double TSqlitePeer::Load(const std::string& TablePath, int32_t Records) {
  const std::string Csv = FDir + "/names.csv";
  if (!WriteCsv(TablePath, Records, Csv)) return -1;
  std::filesystem::remove(FDatabase);
  const std::string Script = FDir + "/load.sql";
  std::ofstream(Script) << "CREATE TABLE Names(ID INTEGER, LastName TEXT, FirstName TEXT);\n"
                        << ".mode csv\n.import '" << Csv << "' Names\n";
  const auto Start = std::chrono::steady_clock::now();
  const std::string Output = Shell("sqlite3 '" + FDatabase + "' < '" + Script + "' 2>&1");
  const double Seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  std::filesystem::remove(Csv);
  if (!Output.empty()) {
    std::fprintf(stderr, "sqlite3: %s", Output.c_str());
    return -1;
  }
  return Seconds;
}

double TSqlitePeer::Page(int32_t Offset, int32_t Rows, std::vector<std::string>& Keys) {
  const std::string Query =
      "SELECT lower(substr(LastName,1,7)), ID, LastName FROM Names "
      "ORDER BY lower(substr(LastName,1,7)) LIMIT " +
      std::to_string(Rows) + " OFFSET " + std::to_string(Offset) + ";";
  const std::string Script = FDir + "/page.sql";
  std::ofstream(Script) << ".timer on\n" << Query << "\n";
  const std::string Output = Shell("sqlite3 '" + FDatabase + "' < '" + Script + "'");
  std::istringstream Lines(Output);
  std::string Line;
  double Real = -1;
  Keys.clear();
  while (std::getline(Lines, Line)) {
    if (Line.rfind("Run Time: real ", 0) == 0)
      Real = std::atof(Line.c_str() + 15);
    else
      Keys.push_back(Line.substr(0, Line.find('|')));
  }
  return Real;
}
