/*
 * Exchanges single lines of text with a Node.js child process, one request for one reply, so Load
 * has to succeed before Page or Ask.
 */
#include "DuckdbPeer.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "PeerTable.h"

std::string TDuckdbPeer::Script() {
  const char* Path = std::getenv("NAMEFORM_BENCH_DUCKDB");
  if (!Path || !*Path || !std::filesystem::exists(Path)) return "";
  return std::filesystem::absolute(Path).string();
}

double TDuckdbPeer::Load(const std::string& Script, const std::string& Csv) {
  std::string Line;
  if (!FNode.Start({"node", Script, Csv}) || !FNode.ReadLine(Line)) return -1;
  if (Line.rfind("loaded ", 0) != 0) return -1;
  // The number follows the seven characters of "loaded ", so "loaded 1.5" gives 1.5.
  return std::atof(Line.c_str() + 7);
}

double TDuckdbPeer::Page(int32_t Offset, int32_t Rows, std::vector<std::string>& Ids) {
  return Ask(MiddlePageQuery(Offset, Rows), Ids);
}

double TDuckdbPeer::Ask(const std::string& Sql, std::vector<std::string>& Ids) {
  std::string Line;
  Ids.clear();
  if (!FNode.WriteLine(Sql) || !FNode.ReadLine(Line)) return -1;
  // The seconds stand before the tab and the values after it: "0.02", tab, "7 9" gives 0.02 and
  // two entries.
  const size_t Tab = Line.find('\t');
  if (Tab == std::string::npos) return -1;
  std::istringstream Rest(Line.substr(Tab + 1));
  for (std::string Id; Rest >> Id;) Ids.push_back(Id);
  return std::atof(Line.c_str());
}
