#include "BenchSummary.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

double Median(std::vector<double> Values) {
  if (Values.empty()) return 0;
  std::sort(Values.begin(), Values.end());
  const size_t Mid = Values.size() / 2;
  return Values.size() % 2 ? Values[Mid] : (Values[Mid - 1] + Values[Mid]) / 2;
}

void TBenchSummary::Set(const std::string& Figure, int32_t Records, double Value) {
  FValues[Figure][Records] = Value;
}

void TBenchSummary::Write(const std::vector<int32_t>& Sizes, const std::string& TsvPath) const {
  std::ofstream Tsv(TsvPath);
  Tsv << "# figure\trecords\tvalue\tratio_to_floor\n";
  std::printf("\n%-24s", "figure (ms; x floor)");
  for (int32_t N : Sizes) std::printf("%24d", N);
  std::printf("\n");
  static const std::map<int32_t, double> kNoFloor;
  const auto FloorRow = FValues.find("floor");
  const std::map<int32_t, double>& Floors = FloorRow != FValues.end() ? FloorRow->second : kNoFloor;
  for (const auto& [Figure, PerSize] : FValues) {
    const bool Time =
        Figure.find("bytes") == std::string::npos && Figure.find("_mb") == std::string::npos;
    std::printf("%-24s", Figure.c_str());
    for (int32_t N : Sizes) {
      const auto It = PerSize.find(N);
      const auto Floor = Floors.find(N);
      if (It == PerSize.end()) {
        std::printf("%24s", "-");
        continue;
      }
      const double Ratio =
          Time && Floor != Floors.end() && Floor->second > 0 ? It->second / Floor->second : 0;
      char Cell[64];
      if (Time)
        std::snprintf(Cell, sizeof Cell, "%.4g ms; %.3gx", It->second * 1e3, Ratio);
      else
        std::snprintf(Cell, sizeof Cell, "%.4g", It->second);
      std::printf("%24s", Cell);
      Tsv << Figure << '\t' << N << '\t' << It->second << '\t' << Ratio << '\n';
    }
    std::printf("\n");
  }
}
