// The benchmark's results: one value per figure and table size, kept until
// the end of the run and then written as a table (one row per figure, one
// column per size, each time beside its ratio to the floor) and as a TSV
// file that scripts/plot-bench.sh draws.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The middle value of Values (the mean of the two middle ones for an even
// count); 0 for none.
double Median(std::vector<double> Values);

class TBenchSummary {
 public:
  // Figure names holding "bytes" or "_mb" are sizes; every other one is a
  // time in seconds. The time to read the file once is the figure "floor".
  void Set(const std::string& Figure, int32_t Records, double Value);

  // Prints the table for the sizes Sizes and writes the TSV file
  // (figure, records, value, ratio to the floor) to TsvPath.
  void Write(const std::vector<int32_t>& Sizes, const std::string& TsvPath) const;

 private:
  // Figure -> table size -> value.
  std::map<std::string, std::map<int32_t, double>> FValues;
};
