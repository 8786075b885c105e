// The import preview's and the import's figures on a large file, one stage a
// run, so that /usr/bin/time -v gives each stage's peak memory:
//   nameform_import_figures make FILE ROWS    writes a contacts-like CSV file
//   nameform_import_figures preview FILE      opens the preview window on it
//   nameform_import_figures read FILE         reads and checks the whole file
//   nameform_import_figures import FILE DIR   imports it into a new table in DIR
// Each stage prints its seconds. The preview runs offscreen.
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "commands/uImportPreview.h"
#include "engine/TableEngine.h"
#include "exchange/CsvImport.h"
#include "exchange/CsvTableImport.h"
#include "support/NameShape.h"

namespace {

double Seconds(const std::function<void()>& Work) {
  const auto Start = std::chrono::steady_clock::now();
  Work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

int Usage() {
  std::fprintf(stderr,
               "usage: nameform_import_figures make FILE ROWS | preview FILE | read FILE | "
               "import FILE DIR\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string Stage = argv[1], File = argv[2];
  if (Stage == "make" && argc == 4) {
    std::ofstream Out(File, std::ios::binary);
    Out << "\xEF\xBB\xBF"
           "First Name,Last Name,Display Name,E-mail 1 - Value\r\n";
    const long Rows = std::atol(argv[3]);
    for (long Row = 0; Row < Rows; ++Row)
      Out << "J\xC3\xBCrgen" << Row % 997 << ",M\xC3\xBCller" << Row
          << ",J\xC3\xBCrgen M\xC3\xBCller" << Row << ",j" << Row << "@example.org\r\n";
    return 0;
  }
  if (Stage == "preview") {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    // The engine's share: the head read and previewed, as the dialog does.
    const double Engine = Seconds([&] {
      const TCsvFileHead Head = ReadCsvFileHead(File);
      PreviewCsvNames(Head.Bytes, Head.Whole(), {}, 0, -1);
    });
    const double Open = Seconds([&] {
      TImportPreview Preview(QString::fromStdString(File), ReadCsvFileHead(File), 0);
      Preview.show();
      QApplication::processEvents();
    });
    std::printf("preview open\t%.3f s\thead read and previewed\t%.3f s\n", Open, Engine);
    return 0;
  }
  if (Stage == "read") {
    TCsvImportResult Result;
    const double Took = Seconds([&] { Result = ReadCsvFile(File, {}, 0); });
    std::printf("read and check\t%.3f s\t%lld rows\t%s\n", Took,
                static_cast<long long>(Result.Names.Count()), CsvProblemText(Result.Problem));
    return Result.Ok() ? 0 : 1;
  }
  if (Stage == "import" && argc == 4) {
    const std::string Table = std::string(argv[3]) + "/names.dat";
    std::filesystem::remove(Table);
    auto Engine = std::make_unique<TTableEngine>(PosixFileSystem(), std::chrono::seconds(2));
    if (Engine->Open(Table, NameShape) != TTableError::None) {
      std::fprintf(stderr, "cannot open %s\n", Table.c_str());
      return 1;
    }
    TCsvTableImport Import;
    const double Took = Seconds([&] { Import = ImportCsvFile(*Engine, File, {}); });
    std::printf("import\t%.3f s\t%lld records\n", Took, static_cast<long long>(Import.Count()));
    return Import.Ok() ? 0 : 1;
  }
  return Usage();
}
