// Measures File > Export as PDF… as the program runs it (the name form over a
// generated table, the pages drawn with QPainter into QPdfWriter, the file
// put in place whole), beside the CSV export of the same table from the same
// form. Warm cache; each figure is the best of a few runs (one from a
// million records on). Prints tab-separated lines: records, what, wall-clock
// and processor seconds, records per processor second, and for the PDF its
// pages and megabytes. Sizes come from the command line (default
// 1000000). Runs on the offscreen platform: no display is needed.
#include <stdlib.h>

#include <QApplication>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TableGenerator.h"
#include "app/uNameForm.h"
#include "commands/uCsvTransfer.h"
#include "commands/uListOutput.h"
#include "os/ExePath.h"

namespace {

// Wall-clock and processor seconds of one run: on a machine shared with
// other work the second says what the export itself costs.
struct TTimes {
  double Wall = 1e30;
  double Cpu = 1e30;
};

TTimes Best(int Runs, const std::function<void()>& Work) {
  TTimes Least;
  for (int Run = 0; Run < Runs; ++Run) {
    const auto Start = std::chrono::steady_clock::now();
    const std::clock_t CpuStart = std::clock();
    Work();
    const double Cpu = static_cast<double>(std::clock() - CpuStart) / CLOCKS_PER_SEC;
    const double Wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    Least = {std::min(Least.Wall, Wall), std::min(Least.Cpu, Cpu)};
  }
  return Least;
}

void Measure(int32_t Records, const std::string& Dir) {
  const std::string Table = Dir + "/MyInfo.dat";
  if (!WriteNameTable(Table, Records)) {
    std::fprintf(stderr, "could not write %s\n", Table.c_str());
    return;
  }
  SetExePathForTesting(Dir + "/nameform");
  TForm1* Form = TDataForm::CreateOn<TForm1>(TEngineOptions{}, nullptr);
  QCoreApplication::processEvents();
  const QString Pdf = QString::fromStdString(Dir + "/names.pdf");
  const QString Csv = QString::fromStdString(Dir + "/names.csv");
  const int Runs = Records >= 1000000 ? 1 : 3;
  TListOutcome Outcome;
  const TTimes PdfTimes =
      Best(Runs, [&] { Outcome = ExportPdfFile(*Form, Pdf, nullptr, 1 << 30); });
  const TTimes CsvTimes = Best(Runs, [&] { ExportCsvFile(*Form, Csv, nullptr, 1 << 30); });
  if (!Outcome.Done) std::fprintf(stderr, "the PDF export failed\n");
  std::printf("%d\tPDF export\t%.2f\t%.2f\t%.0f\t%lld pages, %.1f MB\n", Records, PdfTimes.Wall,
              PdfTimes.Cpu, Records / PdfTimes.Cpu, static_cast<long long>(Outcome.Pages),
              QFileInfo(Pdf).size() / 1e6);
  std::printf("%d\tCSV export\t%.3f\t%.3f\t%.0f\n", Records, CsvTimes.Wall, CsvTimes.Cpu,
              Records / CsvTimes.Cpu);
  std::fflush(stdout);
  Form->Destroy(true);
  std::filesystem::remove(Table);
  std::filesystem::remove(Pdf.toStdString());
  std::filesystem::remove(Csv.toStdString());
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication Application(argc, argv);
  std::vector<int32_t> Sizes;
  for (int i = 1; i < argc; ++i) Sizes.push_back(std::atoi(argv[i]));
  if (Sizes.empty()) Sizes = {1000000};
  std::string Dir = (std::filesystem::temp_directory_path() / "nameform-pdf-bench-XXXXXX").string();
  if (!::mkdtemp(Dir.data())) return 1;
  std::printf("records\twhat\twall s\tcpu s\trecords/cpu s\n");
  for (const int32_t Size : Sizes) Measure(Size, Dir);
  std::filesystem::remove_all(Dir);
  return 0;
}
