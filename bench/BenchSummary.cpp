/*
 * Reduces rounds to figures and writes them out. FigureOfRounds or SingleFigure builds a TFigure,
 * Set files it under its name and size, and Write walks the names in map order and the sizes in
 * the caller's order. The TSV keeps times in seconds, while the printed table shows them in
 * milliseconds.
 */
#include "BenchSummary.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

double Median(std::vector<double> Values) {
  if (Values.empty()) return 0;
  std::sort(Values.begin(), Values.end());
  // Sorted values 1, 2, 3, 4 give Mid = 2 and (2 + 3) / 2 = 2.5; three values give Mid = 1, the
  // middle one.
  const size_t Mid = Values.size() / 2;
  return Values.size() % 2 ? Values[Mid] : (Values[Mid - 1] + Values[Mid]) / 2;
}

TFigure FigureOfRounds(const std::vector<TRound>& Rounds) {
  TFigure Figure;
  if (Rounds.empty()) return Figure;
  std::vector<double> Seconds, Floors, Ratios;
  Figure.Resident = Rounds.front().Resident;
  for (const TRound& Round : Rounds) {
    Seconds.push_back(Round.Seconds);
    Floors.push_back(Round.FloorSeconds);
    // A round with no floor gives no ratio, which avoids a division by zero; if no round has one,
    // the ratio fields stay 0.
    if (Round.FloorSeconds > 0) Ratios.push_back(Round.Seconds / Round.FloorSeconds);
    // One round at -1 brings the whole figure to -1, and Write then leaves its cache column blank.
    Figure.Resident = std::min(Figure.Resident, Round.Resident);
  }
  Figure.Value = Median(Seconds);
  Figure.Min = *std::min_element(Seconds.begin(), Seconds.end());
  Figure.Max = *std::max_element(Seconds.begin(), Seconds.end());
  Figure.Floor = Median(Floors);
  if (!Ratios.empty()) {
    // Seconds 2, 4, 9 over floors 1, 4, 3 give ratios 2, 1, 3 and a median of 2; dividing the
    // medians, 4 / 3, would give 1.33.
    Figure.Ratio = Median(Ratios);
    Figure.RatioMin = *std::min_element(Ratios.begin(), Ratios.end());
    Figure.RatioMax = *std::max_element(Ratios.begin(), Ratios.end());
  }
  Figure.Rounds = static_cast<int32_t>(Rounds.size());
  return Figure;
}

TFigure SingleFigure(double Value) {
  TFigure Figure;
  Figure.Value = Figure.Min = Figure.Max = Value;
  Figure.Rounds = 1;
  return Figure;
}

void TBenchSummary::Set(const std::string& Figure, int32_t Records, const TFigure& Value) {
  // A second figure for the same name and size replaces the first.
  FFigures[Figure][Records] = Value;
}

namespace {

bool IsTime(const std::string& Figure) {
  return Figure.find("bytes") == std::string::npos && Figure.find("_mb") == std::string::npos;
}

}  // namespace

void TBenchSummary::Write(const std::vector<int32_t>& Sizes, const std::string& TsvPath) const {
  std::ofstream Tsv(TsvPath);
  Tsv << "# figure\trecords\tvalue\tratio_to_floor\tmin\tmax\tfloor\tratio_min\tratio_max"
         "\tresident\trounds\n";
  std::printf("\n%-24s %8s %10s %21s %9s %20s %6s\n", "figure", "records", "median", "min-max",
              "floor", "x floor (min-max)", "cache");
  for (const auto& [Name, PerSize] : FFigures) {
    for (int32_t N : Sizes) {
      const auto It = PerSize.find(N);
      if (It == PerSize.end()) continue;
      const TFigure& F = It->second;
      Tsv << Name << '\t' << N << '\t' << F.Value << '\t' << F.Ratio << '\t' << F.Min << '\t'
          << F.Max << '\t' << F.Floor << '\t' << F.RatioMin << '\t' << F.RatioMax << '\t'
          << F.Resident << '\t' << F.Rounds << '\n';
      char Spread[64] = "", Floor[32] = "", Ratio[64] = "", Cache[16] = "";
      if (!IsTime(Name)) {
        std::printf("%-24s %8d %10.4g\n", Name.c_str(), N, F.Value);
        continue;
      }
      if (F.Rounds > 1)
        std::snprintf(Spread, sizeof Spread, "%.4g-%.4g ms", F.Min * 1e3, F.Max * 1e3);
      if (F.Floor > 0) {
        std::snprintf(Floor, sizeof Floor, "%.4g ms", F.Floor * 1e3);
        std::snprintf(Ratio, sizeof Ratio, "%.3gx (%.3g-%.3g)", F.Ratio, F.RatioMin, F.RatioMax);
      }
      if (F.Resident >= 0) std::snprintf(Cache, sizeof Cache, "%.0f%%", F.Resident * 100);
      std::printf("%-24s %8d %7.4g ms %21s %9s %20s %6s\n", Name.c_str(), N, F.Value * 1e3, Spread,
                  Floor, Ratio, Cache);
    }
  }
}
