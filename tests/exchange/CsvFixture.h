// Helpers for the CSV tests: a name table kept in memory, a fresh temporary
// folder per test, and output files that fail on a chosen call.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "MemoryTable.h"
#include "exchange/CsvImport.h"
#include "os/TOutputFile.h"
#include "os/TTableFile.h"
#include "support/NameRecord.h"

// A row's two names as an import read them, for comparing whole lists.
struct TNames {
  std::string Last, First;
  bool operator==(const TNames&) const = default;
};
inline void PrintTo(const TNames& Names, std::ostream* Out) {
  *Out << "{\"" << Names.Last << "\", \"" << Names.First << "\"}";
}

inline std::vector<TNames> NamesOf(const TCsvImportResult& Result) {
  std::vector<TNames> Names;
  for (int64_t i = 0; i < Result.Names.Count(); ++i)
    Names.push_back(
        {std::string(Result.Names.LastName(i)), std::string(Result.Names.FirstName(i))});
  return Names;
}

// The POSIX output files, but the Nth Write (counting from 1) or the Commit
// fails, as on a full disk.
class TFailingOutputFiles final : public TOutputFiles {
 public:
  std::unique_ptr<TOutputFile> Create(const std::string& Target) override {
    if (FailCreate) return nullptr;
    return std::make_unique<TFile>(*this, PosixOutputFiles().Create(Target));
  }
  int FailWrite = 0;
  bool FailCommit = false;
  bool FailCreate = false;

 private:
  class TFile final : public TOutputFile {
   public:
    TFile(TFailingOutputFiles& Owner, std::unique_ptr<TOutputFile> Real)
        : FOwner(Owner), FReal(std::move(Real)) {}
    bool Write(const void* Buffer, size_t Count) override {
      if (++FWrites == FOwner.FailWrite) return false;
      return FReal->Write(Buffer, Count);
    }
    bool Commit() override { return !FOwner.FailCommit && FReal->Commit(); }

   private:
    TFailingOutputFiles& FOwner;
    std::unique_ptr<TOutputFile> FReal;
    int FWrites = 0;
  };
};

class TCsvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string Template =
        (std::filesystem::temp_directory_path() / "nameform-csv-XXXXXX").string();
    ASSERT_NE(::mkdtemp(Template.data()), nullptr);
    FFolder = Template;
  }
  void TearDown() override { std::filesystem::remove_all(FFolder); }

  std::string PathOf(const std::string& Name) const { return (FFolder / Name).string(); }
  static std::string ReadFile(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::ostringstream Text;
    Text << In.rdbuf();
    return Text.str();
  }
  static void WriteFile(const std::string& Path, const std::string& Bytes) {
    std::ofstream(Path, std::ios::binary) << Bytes;
  }
  // The names of every file in the folder.
  std::vector<std::string> FolderNames() const {
    std::vector<std::string> Names;
    for (const auto& Entry : std::filesystem::directory_iterator(FFolder))
      Names.push_back(Entry.path().filename().string());
    std::sort(Names.begin(), Names.end());
    return Names;
  }

 private:
  std::filesystem::path FFolder;
};
