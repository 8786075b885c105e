// The benchmark's results: each figure at each table size, taken in rounds
// that each read the file once (the floor) beside the step measured, kept
// until the end of the run and then printed as a table and written as a TSV
// file that scripts/plot-bench.sh draws. Ratios are taken round by round, so
// a floor that drifts during the run moves the figure and its floor alike.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The middle value of Values (the mean of the two middle ones for an even
// count); 0 for none.
double Median(std::vector<double> Values);

// One round: the step's seconds, the seconds of the read of the whole file
// taken just before it, and the fraction of the file's pages that were in
// the page cache when the step began.
struct TRound {
  double Seconds = 0;
  double FloorSeconds = 0;
  double Resident = -1;
};

// A figure at one size: medians and spreads of its rounds.
struct TFigure {
  double Value = 0;  // median seconds, or a size for figures that are not times
  double Min = 0;
  double Max = 0;
  double Floor = 0;  // median of the rounds' floors; 0 when there is none
  double Ratio = 0;  // median of the rounds' ratios to their floors
  double RatioMin = 0;
  double RatioMax = 0;
  double Resident = -1;  // the least fraction in the page cache over the rounds
  int32_t Rounds = 0;
};

TFigure FigureOfRounds(const std::vector<TRound>& Rounds);
// A figure measured once, or a size; no floor.
TFigure SingleFigure(double Value);

class TBenchSummary {
 public:
  // Figure names holding "bytes" or "_mb" are sizes; every other one is a
  // time in seconds.
  void Set(const std::string& Figure, int32_t Records, const TFigure& Value);

  // Prints the table for the sizes Sizes (one line per figure and size) and
  // writes the TSV file to TsvPath: figure, records, value, ratio to the
  // floor, then min, max, floor, ratio min, ratio max, resident, rounds.
  void Write(const std::vector<int32_t>& Sizes, const std::string& TsvPath) const;

 private:
  // Figure -> table size -> value.
  std::map<std::string, std::map<int32_t, TFigure>> FFigures;
};
