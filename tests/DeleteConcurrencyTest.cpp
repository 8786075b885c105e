// Delete and Undo in one copy of the program while two other copies, real
// processes, append to the same table: every record they saved is there
// exactly once, a record deleted and put back is back with its ID, one
// deleted for good is gone, and no ID is ever handed out twice.
#include <QCoreApplication>
#include <QLineEdit>
#include <QProcess>
#include <algorithm>
#include <random>

#include "support/WriterProcess.h"
#include "uEditHistory.h"
#include "uRecordDelete.h"

using DeleteConcurrencyTest = TTableTest;

TEST_F(DeleteConcurrencyTest, DeleteAndUndoWhileTwoOtherCopiesAppendLoseNothing) {
  WriteTable({{0, "Ann", "A"}, {1, "Bob", "B"}, {2, "Cid", "C"}, {3, "Dee", "D"}}, 4);
  TForm1* Form = OpenNameForm();
  const QString Dir = QString::fromStdString(Folder());
  const QString Appends = QString::number(CountFromEnv("NAMEFORM_WRITER_APPENDS", 200));
  QProcess A;
  QProcess B;
  A.start(WriterPath(), {Dir, "A", Appends});
  B.start(WriterPath(), {Dir, "B", Appends, "--list"});
  ASSERT_TRUE(A.waitForStarted());
  ASSERT_TRUE(B.waitForStarted());

  // While they append: delete a record and take the delete back, again and
  // again, at places all over the growing table.
  std::mt19937 Random(7);
  int Rounds = 0;
  QStringList Refusals;
  QObject::connect(Form, &TDataForm::Refused, [&](const QString& Why) { Refusals << Why; });
  while (A.state() != QProcess::NotRunning || B.state() != QProcess::NotRunning) {
    Form->GoToRecord(
        static_cast<int32_t>(Random() % static_cast<unsigned>(Form->GetRecordCount())));
    Form->RecordDelete().DeleteRecord();
    // A step that found the lock held stays the one to undo: tried again.
    for (int Try = 0; Try < 50 && Form->History().UndoStack()->canUndo(); ++Try)
      Form->History().UndoStep();
    EXPECT_FALSE(Form->History().UndoStack()->canUndo()) << "a deleted record was never put back";
    ++Rounds;
    A.waitForFinished(5);
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(A.exitCode(), 0) << A.readAllStandardError().toStdString();
  EXPECT_EQ(B.exitCode(), 0) << B.readAllStandardError().toStdString();
  EXPECT_GT(Rounds, 0);
  // With copies saving back to back, a wait for the lock may run out; the
  // step is then refused and stays. Any other refusal is a fault here.
  Refusals.removeIf([](const QString& Why) { return Why.contains("holds the table's lock"); });
  EXPECT_TRUE(Refusals.isEmpty()) << Refusals.join(u'\n').toStdString();
  // Deleted for good: Bob.
  Form->GoToRecord(1);
  ASSERT_EQ(Form->Edit1->text(), "Bob");
  Form->RecordDelete().DeleteRecord();

  TWriterReport Report;
  ReadWriterOutput(A.readAllStandardOutput(), Report);
  ReadWriterOutput(B.readAllStandardOutput(), Report);
  // A writer checks that its cursor stands on the record it just saved; a
  // delete here between its save and that check moves the record under it,
  // which is no fault of the table. A save that waited past its lock wait
  // while a delete rewrote the table is reported failed and tried again, as
  // in the writer tool's own test: that it then reached the table is checked
  // below with every other save.
  std::erase_if(Report.Problems, [](const std::string& Line) {
    return Line.rfind("misplaced ", 0) == 0 || Line.rfind("failed ", 0) == 0;
  });
  Report.Saved.emplace(0, "Ann");
  Report.Saved.emplace(2, "Cid");
  Report.Saved.emplace(3, "Dee");
  for (const std::string& Line : Report.Problems) ADD_FAILURE() << Line;
  ExpectTableHolds(FileBytes(), Report, false);
  for (int32_t i = 0; i < SlotCount(); ++i) EXPECT_NE(Slot(i).Id, 1) << "deleted for good";
  CloseForm();
}
