/*
 * Lets the file system, not the spelling of the paths, decide, by comparing what two stat calls
 * return.
 */
#include "os/OutputTarget.h"

#include <sys/stat.h>

bool OutputIsTable(const std::string& TablePath, const std::string& Target) {
  if (TablePath.empty()) return false;
  struct stat Table {};
  struct stat Output {};
  return ::stat(TablePath.c_str(), &Table) == 0 && ::stat(Target.c_str(), &Output) == 0 &&
         Table.st_dev == Output.st_dev && Table.st_ino == Output.st_ino;
}
