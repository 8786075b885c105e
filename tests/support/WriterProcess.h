// Helpers for the tests that run nameform_writer processes on one table: start
// them, read back what each reported saved, and check the file against it.
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/TableFixture.h"

// What writers said: every record they saved (ID to LastName), every edit
// they saved, and any line that reports trouble.
struct TWriterReport {
  std::map<int32_t, std::string> Saved;
  std::map<int32_t, std::set<std::string>> Edited;
  std::map<int32_t, std::set<std::string>> Attempted;  // edits about to be saved
  std::vector<std::string> Problems;
  int DuplicateReports = 0;  // an ID reported saved twice, by one writer or two
};

// A count the figures script may raise through the environment.
inline int CountFromEnv(const char* Name, int Fallback) {
  const char* Value = std::getenv(Name);
  return Value ? std::atoi(Value) : Fallback;
}

inline QString WriterPath() {
  return QStringLiteral(NAMEFORM_WRITER_PATH);
}

// The whole lines of Output; a line cut by a kill has no newline and is left.
inline void ReadWriterOutput(const QByteArray& Output, TWriterReport& Report) {
  const QList<QByteArray> Lines = Output.split('\n');
  for (qsizetype i = 0; i + 1 < Lines.size(); ++i) {
    const std::string Line = Lines[i].toStdString();
    if (Line == "ready") continue;
    const size_t First = Line.find(' ');
    const std::string Word = Line.substr(0, First);
    if (Word == "saved" || Word == "edited" || Word == "editing") {
      const size_t Second = Line.find(' ', First + 1);
      const int32_t Id = std::atoi(Line.substr(First + 1, Second - First - 1).c_str());
      const std::string Text = Line.substr(Second + 1);
      if (Word == "editing") {
        Report.Attempted[Id].insert(Text);
      } else if (Word == "edited") {
        Report.Edited[Id].insert(Text);
      } else if (!Report.Saved.emplace(Id, Text).second) {
        ++Report.DuplicateReports;
      }
      continue;
    }
    Report.Problems.push_back(Line);
  }
}

// The table against the reports: whole slots up to the count (a partial slot
// past them only after a kill), distinct IDs all below Counter,
// every reported record present exactly once with its own or a reported
// edit's LastName, and (unless Killed) no record nobody reported: a writer
// killed between its save and its report leaves one such record.
inline void ExpectTableHolds(const std::string& Bytes, const TWriterReport& Report, bool Killed) {
  ASSERT_GE(Bytes.size(), static_cast<size_t>(HeaderSize));
  const size_t Tail = (Bytes.size() - HeaderSize) % kNameRecordSize;
  if (!Killed) {
    EXPECT_EQ(Tail, 0u) << "a partial slot at the end";
  }
  EXPECT_EQ(Report.DuplicateReports, 0) << "an ID was handed out twice";
  EXPECT_TRUE(Report.Problems.empty()) << Report.Problems.front();
  const auto* Data = reinterpret_cast<const uint8_t*>(Bytes.data());
  const int32_t Counter = LittleEndian32(Data);
  std::map<int32_t, TNameRecord> Found;
  for (size_t Offset = HeaderSize; Offset + kNameRecordSize <= Bytes.size();
       Offset += kNameRecordSize) {
    const TNameRecord Record = DecodeNameRecord(Data + Offset);
    EXPECT_TRUE(Found.emplace(Record.Id, Record).second) << "ID " << Record.Id << " twice";
    EXPECT_GT(Counter, Record.Id);
  }
  for (const auto& [Id, Text] : Report.Saved) {
    const auto It = Found.find(Id);
    if (It == Found.end()) {
      ADD_FAILURE() << "saved record " << Id << " (" << Text << ") is missing";
      continue;
    }
    const std::string& Now = It->second.LastName;
    // An edit killed before its report may have reached the disk as well.
    const auto& Edits = Killed ? Report.Attempted : Report.Edited;
    const auto Edit = Edits.find(Id);
    EXPECT_TRUE(Now == Text || (Edit != Edits.end() && Edit->second.count(Now)))
        << "record " << Id << " holds \"" << Now << "\", saved as \"" << Text << "\"";
  }
  for (const auto& [Id, Record] : Found) {
    EXPECT_TRUE(Killed || Report.Saved.count(Id)) << "record " << Id << " nobody reported saving";
  }
}
