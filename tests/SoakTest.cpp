// Several copies of the program append to and edit one table for a while,
// and one deletes records and takes each delete back; they are killed at
// random moments and started again, and other programs (cp and mv) copy and
// rename tables over the file meanwhile. Afterwards the
// table must hold every save that no replacement could have met, exactly
// once, with a text somebody typed for that very record; no ID twice; whole
// slots; and Counter above every ID once a copy has saved after the storm.
//
// A replacement may knowingly lose what was saved while it ran, and what was
// saved in the table it replaced: only the saves that began after the last
// replacement before them had ended, and ended before the next one began, are
// asserted to be there. NAMEFORM_SOAK_SECONDS and NAMEFORM_SOAK_COPIES make
// the run longer or wider (scripts/soak.sh).
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/WriterProcess.h"

namespace {

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// One save a writer began: a new record (Id known once reported) or an edit.
struct TSave {
  bool Edit = false;
  int32_t Id = -1;  // -1: a new record whose save was not reported
  std::string Text;
  int64_t Began = 0;
  int64_t Ended = 0;  // 0: not reported (failed, or killed on the way)
};

// Another program's replacement of the table, and what the table holds after
// it: a copy taken during replacement Source (a fresh one: its own index),
// or nothing of ours (-1: another table).
struct TReplacement {
  int64_t Began = 0;
  int64_t Ended = 0;
  int Source = -1;
};

struct TSoakLog {
  std::vector<TSave> Saves;
  std::vector<TReplacement> Replacements;
  int Kills = 0;
  int FailedNew = 0;
  int FailedEdits = 0;
  int Misplaced = 0;
  // From each misplaced cursor's save to the check that found it: a
  // replacement in that span moved the records under a cursor that stayed
  // on its slot, which no save can prevent.
  std::vector<TSave> MisplacedSpans;
  int StartsOnACutTable = 0;  // a copy started while cp had cut the file
  // The deleting copy's work: each delete and its undo, the span from the
  // delete's start to the undo's end (records move meanwhile), the IDs it
  // ever deleted (one whose undo a kill or a replacement cut off is gone for
  // good, knowingly), and its refusals by reason.
  int Deletes = 0;
  int Restores = 0;
  int Lost = 0;
  std::vector<TReplacement> Rewrites;
  std::set<int32_t> DeletedIds;
  std::map<std::string, int> Refusals;
  std::vector<std::string> Problems;
  // Saves that failed, from their start to their report. A new record (or
  // an edit whose record was gone, saved as a new one) that was written and
  // taken off again because cp cut the file right under it may come back
  // with cp's copy, taken a moment before: the record is then in the table
  // once from that copy and once from the save tried again. cp takes no
  // lock, so nothing can order the two; it is allowed only for a failed
  // save that a replacement met.
  std::vector<TSave> FailedSaves;
  // Deletes or undos refused as "could not be read or written", or as an
  // unfinished save that does not fit the table: the disk is fine and every
  // file comes from the program itself or cp, so none may come. (cp cutting
  // the file under a change is told as another program writing the table.)
  std::vector<std::string> BrokenFileRefusals;
  // Every line the copies wrote, to tell the story of a record that fails a check.
  std::vector<std::string> Lines;

  // The lines that mention Text or the record with Id, with the replacements
  // among them, in time order.
  std::string StoryOf(const std::string& Text, int32_t Id) const {
    const std::string IdWord = " " + std::to_string(Id);
    std::vector<std::pair<int64_t, std::string>> Story;
    for (const std::string& Line : Lines) {
      const size_t At = Line.find(IdWord);
      const bool NamesId =
          At != std::string::npos &&
          (At + IdWord.size() == Line.size() || Line[At + IdWord.size()] == ' ');
      if (Line.find(Text) != std::string::npos || NamesId)
        Story.emplace_back(std::stoll(Line), Line);
    }
    for (const TReplacement& R : Replacements)
      Story.emplace_back(R.Began, std::to_string(R.Began) + " replacement from " +
                                      std::to_string(R.Source) + " until " +
                                      std::to_string(R.Ended));
    std::sort(Story.begin(), Story.end());
    std::string Told;
    for (const auto& [At, Line] : Story) Told += "\n  " + Line;
    return Told;
  }

  // Whether a replacement ran while Save did.
  bool Met(const TSave& Save) const {
    return std::any_of(Replacements.begin(), Replacements.end(), [&](const TReplacement& R) {
      return Save.Began <= R.Ended && Save.Ended >= R.Began;
    });
  }
  // Whether an edit whose report never came may have found its record gone
  // and gone in as a new record, with an ID of its own: the deleting copy
  // took the record out at some time, or a replacement ran after the save
  // began (the kill that cut the report off came at an unknown moment).
  bool MayHaveSavedAsNew(const TSave& Save) const {
    return Save.Edit && Save.Ended == 0 &&
           (DeletedIds.count(Save.Id) > 0 ||
            std::any_of(Replacements.begin(), Replacements.end(),
                        [&](const TReplacement& R) { return R.Ended >= Save.Began; }));
  }
  // Whether a delete or its undo ran while Save did: the records after the
  // place moved a slot, under a cursor that stays on its slot.
  bool MetRewrite(const TSave& Save) const {
    return std::any_of(Rewrites.begin(), Rewrites.end(), [&](const TReplacement& R) {
      return Save.Began <= R.Ended && Save.Ended >= R.Began;
    });
  }

  // The new records that must be in the table at the end: saved and
  // reported while no replacement ran, and not taken away since by a copy
  // taken before they were saved, or by another table. Replayed in time
  // order: each copy holds what the table held when it was taken.
  std::vector<const TSave*> Kept() const {
    std::vector<const TSave*> Sure;
    for (const TSave& Save : Saves)
      if (!Save.Edit && Save.Ended != 0 && !Met(Save)) Sure.push_back(&Save);
    std::sort(Sure.begin(), Sure.end(),
              [](const TSave* A, const TSave* B) { return A->Ended < B->Ended; });
    // Only the latest fresh copy is ever put back (the older copy is the one
    // taken last before it), so one is kept.
    std::vector<const TSave*> Copy;
    std::vector<const TSave*> Table;
    size_t Next = 0;
    for (size_t i = 0; i < Replacements.size(); ++i) {
      const TReplacement& R = Replacements[i];
      while (Next < Sure.size() && Sure[Next]->Ended < R.Began) Table.push_back(Sure[Next++]);
      if (R.Source == static_cast<int>(i)) {
        Copy = Table;
      } else if (R.Source < 0) {
        Table.clear();
      } else {
        Table = Copy;
      }
    }
    Table.insert(Table.end(), Sure.begin() + static_cast<std::ptrdiff_t>(Next), Sure.end());
    return Table;
  }
};

// Reads one writer's timed lines (--times) into Log.
void ReadTimedOutput(const QByteArray& Output, TSoakLog& Log) {
  std::map<std::string, size_t> Open;  // text -> its save, until reported
  int64_t LastSaveBegan = 0;
  const QList<QByteArray> Lines = Output.split('\n');
  for (qsizetype i = 0; i + 1 < Lines.size(); ++i) {
    const std::string Line = Lines[i].toStdString();
    Log.Lines.push_back(Line);
    const size_t Space = Line.find(' ');
    const int64_t At = std::stoll(Line.substr(0, Space));
    const std::string Rest = Line.substr(Space + 1);
    const size_t WordEnd = Rest.find(' ');
    const std::string Word = Rest.substr(0, WordEnd);
    const std::string Args = WordEnd == std::string::npos ? "" : Rest.substr(WordEnd + 1);
    if (Word == "ready") continue;
    if (Word == "saving") {
      Open[Args] = Log.Saves.size();
      Log.Saves.push_back({false, -1, Args, At, 0});
    } else if (Word == "editing") {
      const size_t Gap = Args.find(' ');
      const std::string Text = Args.substr(Gap + 1);
      Open[Text] = Log.Saves.size();
      Log.Saves.push_back({true, std::stoi(Args.substr(0, Gap)), Text, At, 0});
    } else if (Word == "saved" || Word == "edited") {
      const size_t Gap = Args.find(' ');
      const auto It = Open.find(Args.substr(Gap + 1));
      if (It == Open.end()) {
        Log.Problems.push_back("reported without a start: " + Line);
        continue;
      }
      TSave& Save = Log.Saves[It->second];
      Save.Id = std::stoi(Args.substr(0, Gap));
      Save.Ended = At;
      LastSaveBegan = Save.Began;
      Open.erase(It);
    } else if (Word == "failed") {
      // Tried again before anything else: a new start follows.
      const auto It = Open.find(Args);
      if (It != Open.end() && Log.Saves[It->second].Edit)
        ++Log.FailedEdits;
      else
        ++Log.FailedNew;
      if (It == Open.end()) continue;
      Log.FailedSaves.push_back(Log.Saves[It->second]);
      Log.FailedSaves.back().Ended = At;
      // A failed save put back what it changed: nothing of it is kept.
      if (It->second + 1 == Log.Saves.size()) Log.Saves.pop_back();
      Open.erase(It);
    } else if (Word == "error") {
      ++Log.StartsOnACutTable;
    } else if (Word == "misplaced") {
      ++Log.Misplaced;
      Log.MisplacedSpans.push_back({false, -1, Args, LastSaveBegan, At});
    } else if (Word == "deleting") {
      // Until the undo is reported, the span runs to the end of the run. A
      // kill after the new table is in place but before "deleted" is said
      // leaves the delete done: the record counts as deleted from here on.
      Log.Rewrites.push_back({At, INT64_MAX, -1});
      Log.DeletedIds.insert(std::stoi(Args));
    } else if (Word == "deleted") {
      ++Log.Deletes;
      Log.DeletedIds.insert(std::stoi(Args));
    } else if (Word == "restored" || Word == "lost") {
      ++(Word == "restored" ? Log.Restores : Log.Lost);
      if (!Log.Rewrites.empty()) Log.Rewrites.back().Ended = At;
    } else if (Word == "refused") {
      // A held lock, a record another program changed, an ID an older copy
      // brought back are the table's state; a broken file is not.
      ++Log.Refusals[Args.substr(Args.find(": ") + 2)];
      if (Args.find("could not be read or written") != std::string::npos ||
          Args.find("unfinished save") != std::string::npos)
        Log.BrokenFileRefusals.push_back(Line);
      // A refused delete leaves its span open: closed here.
      if (!Log.Rewrites.empty() && Log.Rewrites.back().Ended == INT64_MAX)
        Log.Rewrites.back().Ended = At;
    } else {
      Log.Problems.push_back(Line);
    }
  }
}

// A table another program might copy over ours: other records, other IDs.
std::string ForeignTable() {
  std::string Bytes = NameHeaderBytes(1000020);
  for (int32_t i = 0; i < 20; ++i) {
    const std::vector<uint8_t> Slot =
        NameRecordBytes({1000000 + i, "F-" + std::to_string(i), "Foreign"});
    Bytes.append(reinterpret_cast<const char*>(Slot.data()), Slot.size());
  }
  return Bytes;
}

}  // namespace

class SoakTest : public TTableTest {
 protected:
  // Starts a writer with a tag nobody used before; every third one sorted in
  // the list view. The deleting copy deletes and takes back instead.
  std::unique_ptr<QProcess> StartWriter(bool Deleting = false) {
    const int N = FStarted++;
    auto Writer = std::make_unique<QProcess>();
    QStringList Args = {QString::fromStdString(Folder()),
                        "W" + QString::number(N),
                        "0",
                        "--edit-every",
                        "3",
                        "--times"};
    if (Deleting) Args << "--delete-undo";
    if (N % 3 == 2 && !Deleting)
      Args << "--sorted"
           << "--list";
    Writer->start(WriterPath(), Args);
    return Writer;
  }

  void Collect(QProcess& Writer) {
    Writer.kill();  // SIGKILL
    Writer.waitForFinished(10000);
    ReadTimedOutput(Writer.readAllStandardOutput(), FLog);
  }

  // Another program puts a table over ours: a copy of it just taken, or an
  // older one, or another table; copied in place (the same inode, cut first)
  // or renamed over it.
  void Replace(int Kind) {
    const QString Table = QString::fromStdString(TablePath());
    const QString Snapshot = QString::fromStdString(Folder() + "/snapshot.dat");
    const QString Last = QString::fromStdString(Folder() + "/last.dat");
    const QString Older = QString::fromStdString(Folder() + "/older.dat");
    const QString Foreign = QString::fromStdString(Folder() + "/foreign.dat");
    // The copy taken last time becomes the older one; none yet: a fresh one.
    const bool HaveOlder = QFile::exists(Last) && QProcess::execute("cp", {Last, Older}) == 0;
    if (Kind == 2 && !HaveOlder) Kind = 0;
    const int Index = static_cast<int>(FLog.Replacements.size());
    int Source = Index;
    const int64_t Began = NowNs();
    switch (Kind) {
      case 0:  // a fresh copy, copied back in place
        QProcess::execute("cp", {Table, Snapshot});
        QProcess::execute("cp", {Snapshot, Last});
        QProcess::execute("cp", {Snapshot, Table});
        break;
      case 1:  // a fresh copy, renamed over
        QProcess::execute("cp", {Table, Snapshot});
        QProcess::execute("cp", {Snapshot, Last});
        QProcess::execute("mv", {Snapshot, Table});
        break;
      case 2:  // an older copy restored in place
        QProcess::execute("cp", {Older, Table});
        Source = FLastCopy;
        break;
      default:  // another table copied in place
        QProcess::execute("cp", {Foreign, Table});
        Source = -1;
        break;
    }
    if (Kind <= 1) FLastCopy = Index;
    FLog.Replacements.push_back({Began, NowNs(), Source});
  }

  int FStarted = 0;
  int FLastCopy = -1;  // the replacement whose copy last.dat holds
  TSoakLog FLog;
};

TEST_F(SoakTest, CopiesKilledAndTablesReplacedKeepEverySaveNoReplacementMet) {
  const int Seconds = CountFromEnv("NAMEFORM_SOAK_SECONDS", 15);
  const int Copies = CountFromEnv("NAMEFORM_SOAK_COPIES", 4);
  WriteFileBytes(ForeignTable());
  ASSERT_EQ(std::rename(TablePath().c_str(), (Folder() + "/foreign.dat").c_str()), 0);
  WriteTable({}, 0);
  std::mt19937 Random(std::random_device{}());
  std::vector<std::unique_ptr<QProcess>> Writers;
  // The first copy is the one that deletes and undoes.
  for (int i = 0; i < Copies; ++i) Writers.push_back(StartWriter(i == 0));

  const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(Seconds);
  int Replacements = 0;
  while (std::chrono::steady_clock::now() < End) {
    // The writers' output is read as it comes, so that a full pipe never
    // holds one up.
    const auto Until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(std::uniform_int_distribution(50, 400)(Random));
    while (std::chrono::steady_clock::now() < Until) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (std::uniform_int_distribution(0, 2)(Random) == 0) {
      // Copies of the table itself come far more often than an older copy or
      // another table, which take away all that was saved before them and
      // would leave a long run little to check.
      const int Kind = std::uniform_int_distribution(0, 15)(Random);
      Replace(Kind < 7 ? 0 : Kind < 14 ? 1 : Kind - 12);
      ++Replacements;
    } else {
      const size_t Index = std::uniform_int_distribution<size_t>(0, Writers.size() - 1)(Random);
      auto& Victim = Writers[Index];
      Collect(*Victim);
      ++FLog.Kills;
      Victim = StartWriter(Index == 0);
    }
  }
  for (auto& Writer : Writers) Collect(*Writer);

  // One more copy saves after the storm: the table it leaves is what a user
  // would find next.
  QProcess Last;
  Last.start(WriterPath(), {QString::fromStdString(Folder()), "Z", "1", "--times"});
  ASSERT_TRUE(Last.waitForFinished(30000));
  ASSERT_EQ(Last.exitCode(), 0) << Last.readAllStandardError().toStdString();
  ReadTimedOutput(Last.readAllStandardOutput(), FLog);
  EXPECT_TRUE(FLog.Problems.empty()) << FLog.Problems.front();

  const std::string Bytes = FileBytes();
  ASSERT_GE(Bytes.size(), static_cast<size_t>(HeaderSize));
  EXPECT_EQ((Bytes.size() - HeaderSize) % kNameRecordSize, 0u) << "a partial slot at the end";
  const auto* Data = reinterpret_cast<const uint8_t*>(Bytes.data());
  const int32_t Counter = LittleEndian32(Data);
  std::vector<TNameRecord> Records;
  for (size_t Offset = HeaderSize; Offset + kNameRecordSize <= Bytes.size();
       Offset += kNameRecordSize)
    Records.push_back(DecodeNameRecord(Data + Offset));

  // What may stand in a record with a given ID: the text of a new record
  // saved with it (or of one whose report a kill cut off, with any ID), an
  // edit begun on it, or the foreign table's own.
  std::map<int32_t, std::set<std::string>> TypedFor;
  std::set<std::string> Unreported;
  std::set<std::string> UnreportedAsNew;  // edits that may have gone in as new records
  std::set<std::string> CarriedBack;  // failed saves a replacement may have brought back
  for (const TSave& Save : FLog.FailedSaves)
    if (FLog.Met(Save)) CarriedBack.insert(Save.Text);
  std::map<std::string, int32_t> EditedOn;  // edit text -> the ID it was for
  for (const TSave& Save : FLog.Saves) {
    if (Save.Id < 0)
      Unreported.insert(Save.Text);
    else
      TypedFor[Save.Id].insert(Save.Text);
    if (Save.Edit) EditedOn[Save.Text] = Save.Id;
    if (FLog.MayHaveSavedAsNew(Save)) UnreportedAsNew.insert(Save.Text);
  }
  for (int32_t i = 0; i < 20; ++i) TypedFor[1000000 + i].insert("F-" + std::to_string(i));

  std::map<int32_t, int> IdCount;
  std::map<std::string, int> TextCount;
  int Gaps = 0;
  int BroughtBack = 0;  // failed saves a replacement brought back
  int EditsAsNew = 0;   // unreported edits found under an ID of their own
  int OnAnotherRecord = 0;
  std::vector<std::string> OnAnotherRecordSeen;  // each one, with what the log knows of it
  int CounterBehind = 0;
  int EmptyNames = 0;
  for (const TNameRecord& Record : Records) {
    if (Record.Id == 0 && Record.LastName.empty() && Record.FirstName.empty()) {
      ++Gaps;  // zeroed bytes: a slot nobody wrote
      continue;
    }
    ++IdCount[Record.Id];
    if (Record.Id >= Counter) ++CounterBehind;
    if (Record.LastName.empty()) {
      ++EmptyNames;  // nobody saves an empty name: a row read from off the page
      continue;
    }
    ++TextCount[Record.LastName];
    const auto Typed = TypedFor.find(Record.Id);
    if (Typed != TypedFor.end() && Typed->second.count(Record.LastName)) continue;
    if (Unreported.count(Record.LastName) && !EditedOn.count(Record.LastName)) continue;
    if (CarriedBack.count(Record.LastName)) {
      ++BroughtBack;
      continue;
    }
    if (UnreportedAsNew.count(Record.LastName)) {
      ++EditsAsNew;
      continue;
    }
    const auto Edit = EditedOn.find(Record.LastName);
    if (Edit != EditedOn.end()) {
      ++OnAnotherRecord;
      OnAnotherRecordSeen.push_back("record " + std::to_string(Record.Id) + " holds \"" +
                                    Record.LastName + "\", an edit of " +
                                    std::to_string(Edit->second) + ":" +
                                    FLog.StoryOf(Record.LastName, Record.Id));
      continue;
    }
    ADD_FAILURE() << "record " << Record.Id << " holds \"" << Record.LastName
                  << "\", which nobody typed for it";
  }
  int DuplicateIds = 0;
  for (const auto& [Id, Count] : IdCount)
    if (Count > 1) DuplicateIds += Count - 1;
  for (const auto& [Text, Count] : TextCount)
    EXPECT_LE(Count, CarriedBack.count(Text) ? 2 : 1)
        << "\"" << Text << "\" stands in " << Count << " records";

  // Every new record saved while no replacement ran, and not taken away by
  // a later one, is there under its ID.
  const std::vector<const TSave*> Kept = FLog.Kept();
  std::vector<std::string> Missing;
  // A record the deleting copy ever deleted may be gone for good (its undo
  // cut off by a kill, or refused after a replacement) or come back from a
  // copy taken while it was out: it is not asserted either way.
  for (const TSave* Save : Kept)
    if (!IdCount.count(Save->Id) && !FLog.DeletedIds.count(Save->Id))
      Missing.push_back(std::to_string(Save->Id) + " (" + Save->Text + ")");

  const auto MisplacedUnmet = std::count_if(
      FLog.MisplacedSpans.begin(), FLog.MisplacedSpans.end(),
      [this](const TSave& Span) { return !FLog.Met(Span) && !FLog.MetRewrite(Span); });
  std::string Refusals;
  for (const auto& [Why, Count] : FLog.Refusals)
    Refusals += (Refusals.empty() ? "" : ", ") + std::to_string(Count) + " \"" + Why + "\"";
  std::cout << "[ figures  ] soak: " << Seconds << " s, " << Copies << " copies, " << FLog.Kills
            << " kills, " << Replacements << " replacements, " << FLog.StartsOnACutTable
            << " starts on a table cut short; " << FLog.Saves.size() << " saves begun, "
            << Kept.size() << " reported saves that must be kept, " << FLog.FailedNew
            << " failed saves of new records, " << FLog.FailedEdits << " failed saves of edits, "
            << FLog.Misplaced << " misplaced cursors (" << MisplacedUnmet
            << " with no replacement since the save); " << Records.size()
            << " records: " << DuplicateIds << " duplicate IDs, " << Gaps << " zeroed slots, "
            << OnAnotherRecord << " edits on another record, " << EmptyNames
            << " records saved with an empty name, " << BroughtBack
            << " failed saves brought back by a replacement, " << EditsAsNew
            << " unreported edits saved as new records, " << Missing.size()
            << " kept saves missing, " << CounterBehind
            << " IDs not below Counter; deleting copy: " << FLog.Deletes << " deletes, "
            << FLog.Restores << " put back, " << FLog.Lost
            << " undos refused for good, refusals: " << (Refusals.empty() ? "none" : Refusals)
            << "\n";

  // An edit never lands on another record, no gap of zeroed slots precedes
  // a new record, no ID is handed out twice nor left at or above Counter, no
  // record is saved from empty cells, a reported save is kept, and the
  // cursor stays on the record it saved. Failed saves are counted above:
  // with copies killed while they hold the lock, a wait may run out.
  EXPECT_EQ(OnAnotherRecord, 0) << (OnAnotherRecordSeen.empty() ? "" : OnAnotherRecordSeen.front());
  EXPECT_EQ(Gaps, 0);
  EXPECT_EQ(CounterBehind, 0);
  EXPECT_EQ(EmptyNames, 0);
  EXPECT_TRUE(Missing.empty()) << "first missing: " << (Missing.empty() ? "" : Missing.front());
  EXPECT_EQ(MisplacedUnmet, 0);
  EXPECT_EQ(DuplicateIds, 0);
  EXPECT_TRUE(FLog.BrokenFileRefusals.empty())
      << FLog.BrokenFileRefusals.size()
      << " refusals as a broken file, first: " << FLog.BrokenFileRefusals.front();
}
