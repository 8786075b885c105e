// A copy of the program killed at any moment while it appends: every save it
// reported is in the file, numbers are never handed out twice, and what a
// kill can leave behind (part of a slot past the last whole one) is never
// counted as a record and is overwritten by the next save.
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <cstdlib>
#include <random>

#include "support/WriterProcess.h"

using DurabilityTest = TTableTest;

TEST_F(DurabilityTest, KilledWriterKeepsEverySaveItReported) {
  const QString Dir = QString::fromStdString(Folder());
  std::mt19937 Random(std::random_device{}());
  TWriterReport Report;
  int PartialTails = 0;
  const int Rounds = CountFromEnv("NAMEFORM_KILL_ROUNDS", 30);
  for (int Round = 0; Round < Rounds; ++Round) {
    SCOPED_TRACE("round " + std::to_string(Round));
    QProcess Writer;
    // Alternately in file order and sorted in the list view, so that a kill
    // can land in either path; one in four is killed while still opening.
    QStringList Args = {Dir, "K" + QString::number(Round), "0", "--edit-every", "7"};
    if (Round % 2)
      Args << "--sorted"
           << "--list";
    Writer.start(WriterPath(), Args);
    ASSERT_TRUE(Writer.waitForStarted(10000));
    if (Round % 4 != 3) {
      while (!Writer.canReadLine()) ASSERT_TRUE(Writer.waitForReadyRead(10000));
    }
    QThread::usleep(std::uniform_int_distribution<unsigned>(0, 30000)(Random));
    Writer.kill();  // SIGKILL
    ASSERT_TRUE(Writer.waitForFinished(10000));
    ReadWriterOutput(Writer.readAllStandardOutput(), Report);

    const std::string Bytes = FileBytes();
    if (Bytes.empty()) continue;  // killed before it made the file
    ExpectTableHolds(Bytes, Report, true);
    if ((Bytes.size() - HeaderSize) % kNameRecordSize != 0) {
      ++PartialTails;
      // The count stops at the last whole slot, for this program as for the
      // next writer, whose first save then puts a whole record there.
      OpenNameForm();
      EXPECT_EQ(Form->GetRecordCount(),
                static_cast<int32_t>((Bytes.size() - HeaderSize) / kNameRecordSize));
      CloseForm();
    }
    if (HasFailure()) break;
  }
  std::cout << "[ figures  ] kill rounds: " << Rounds << ", saves reported " << Report.Saved.size()
            << ", partial tails " << PartialTails << "\n";
}
