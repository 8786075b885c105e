// Delete and Undo in one copy of the program while two other copies, real
// processes, append to the same table: every record they saved is there
// exactly once, a record deleted and put back is back with its ID, one
// deleted for good is gone, and no ID is ever handed out twice.
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QUndoStack>
#include <algorithm>
#include <fstream>
#include <random>

#include "commands/uCsvTransfer.h"
#include "commands/uEditHistory.h"
#include "commands/uFormCommands.h"
#include "commands/uRecordDelete.h"
#include "support/WriterProcess.h"

class DeleteConcurrencyTest : public TTableTest {
 protected:
  const std::vector<TNameRecord> kFive = {{0, "init0", "A"},
                                          {1, "init1", "B"},
                                          {2, "init2", "C"},
                                          {3, "init3", "D"},
                                          {4, "init4", "E"}};

  // Another copy of the program, a process of its own, makes one change to
  // the record with Id (nameform_writer --do) and ends.
  void OtherCopy(const QStringList& Change) {
    QProcess Other;
    Other.start(WriterPath(), QStringList{QString::fromStdString(Folder()), "O", "--do"} + Change);
    ASSERT_TRUE(Other.waitForFinished(30000));
    EXPECT_EQ(Other.readAllStandardOutput().trimmed(), "done")
        << Other.readAllStandardError().toStdString();
  }
  std::vector<int32_t> Ids() const {
    std::vector<int32_t> All;
    for (int32_t i = 0; i < SlotCount(); ++i) All.push_back(Slot(i).Id);
    return All;
  }
  // Imports Lines (LastName,FirstName) as File > Import... does, every
  // message box it shows accepted.
  void ImportRows(const std::vector<std::string>& Lines) {
    const std::string Path = Folder() + "/names.csv";
    {
      std::ofstream Out(Path, std::ios::binary);
      Out << "LastName,FirstName\r\n";
      for (const std::string& Line : Lines) Out << Line << "\r\n";
    }
    QTimer Poll;
    QObject::connect(&Poll, &QTimer::timeout, [] {
      if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) Box->accept();
    });
    Poll.start(10);
    const TCsvOutcome Outcome = ImportCsvFile(*Form, QString::fromStdString(Path), nullptr, 60000);
    Poll.stop();
    ASSERT_EQ(Outcome.Records, static_cast<int64_t>(Lines.size()));
  }
  // Refusals the form reported.
  QStringList Refusals;
  void Watch(TDataForm* Form) {
    QObject::connect(Form, &TDataForm::Refused, [this](const QString& Why) { Refusals << Why; });
  }
};

// The form shows ID 3; another copy saves an edit of it; here Delete, then
// Undo: the record comes back as the other copy saved it.
TEST_F(DeleteConcurrencyTest, UndoOfADeleteBringsBackAnotherCopysSavedEditOfTheRecord) {
  WriteTable(kFive, 5);
  TForm1* Form = OpenNameForm();
  Watch(Form);
  Form->GoToRecord(3);
  ASSERT_EQ(Form->Edit1->text(), "init3");
  OtherCopy({"edit", "3", "EditedInOtherCopy"});
  TFormCommands::Of(*Form).RecordDelete().DeleteRecord();
  TFormCommands::Of(*Form).History().UndoStep();
  EXPECT_TRUE(Refusals.isEmpty()) << Refusals.join(u'\n').toStdString();
  EXPECT_EQ(Ids(), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(Slot(3), (TNameRecord{3, "EditedInOtherCopy", "D"}));
  CloseForm();
}

// Another copy saves an edit of a record this window added (one of an
// import of five, a new record) or put back (a delete taken back); Undo, or
// Redo of the delete, takes off only what is still as this window saved it:
// the other copy's record stays, and the user is told. Before, the import's
// undo removed all five ("Import of 5 records taken back") and the edit was
// gone.
TEST_F(DeleteConcurrencyTest, TakingBackAddedRecordsKeepsTheOnesAnotherCopyChangedAndSaysSo) {
  enum class TAdded { Import, NewRecord, PutBack };
  const struct {
    const char* Name;
    TAdded Added;
    std::vector<int32_t> After;
    const char* Told;
  } Cases[] = {
      {"import",
       TAdded::Import,
       {0, 1, 2, 3, 4, 7},
       "4 of 5 records taken back; ID 7 was changed in another window and kept"},
      {"new record",
       TAdded::NewRecord,
       {0, 1, 2, 3, 4, 5},
       "New record 5 was changed in another window and kept"},
      {"a delete's put-back",
       TAdded::PutBack,
       {0, 1, 2, 3, 4},
       "The record could not be deleted again: another program changed or removed the record "
       "since it was shown."},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    WriteTable(kFive, 5);
    Refusals.clear();
    TForm1* Form = OpenNameForm();
    Watch(Form);
    int32_t Changed = 7;
    if (Case.Added == TAdded::Import) {
      ImportRows(
          {"Dent,Arthur", "Prefect,Ford", "Beeblebrox,Zaphod", "McMillan,Tricia", "Marvin,"});
    } else if (Case.Added == TAdded::NewRecord) {
      Form->Append();
      TypeLastName("Dent");
      ASSERT_TRUE(Form->Post());
      Changed = 5;
    } else {
      Form->GoToRecord(3);
      TFormCommands::Of(*Form).RecordDelete().DeleteRecord();
      TFormCommands::Of(*Form).History().UndoStep();
      Changed = 3;
    }
    OtherCopy({"edit", QString::number(Changed), "EditedByOther"});
    Case.Added == TAdded::PutBack ? TFormCommands::Of(*Form).History().RedoStep() : TFormCommands::Of(*Form).History().UndoStep();
    EXPECT_EQ(Ids(), Case.After);
    EXPECT_EQ(Refusals, QStringList{Case.Told});
    const std::vector<int32_t> All = Ids();
    const auto Kept = std::find(All.begin(), All.end(), Changed);
    ASSERT_NE(Kept, All.end());
    EXPECT_EQ(Slot(static_cast<int32_t>(Kept - All.begin())).LastName, "EditedByOther");
    if (Case.Added == TAdded::Import) {
      // Redo puts back the four taken; Undo takes them again, and leaves the
      // kept one alone without a word.
      TFormCommands::Of(*Form).History().RedoStep();
      EXPECT_EQ(Ids(), (std::vector<int32_t>{0, 1, 2, 3, 4, 7, 5, 6, 8, 9}));
      TFormCommands::Of(*Form).History().UndoStep();
      EXPECT_EQ(Ids(), Case.After);
      EXPECT_EQ(Refusals.size(), 1);
    }
    CloseForm();
  }
}

// The record being edited here is deleted by another copy: the save asks,
// and does what the user answers; it never turns the edit into a record of
// its own without a word.
TEST_F(DeleteConcurrencyTest, AnEditWhoseRecordAnotherCopyDeletedAsksWhetherToSaveItAsNew) {
  for (const bool SaveAsNew : {true, false}) {
    SCOPED_TRACE(SaveAsNew ? "save as new" : "discard");
    WriteTable(kFive, 5);
    TForm1* Form = OpenNameForm();
    Form->GoToRecord(3);
    TypeLastName("Mine");
    OtherCopy({"delete", "3"});
    QStringList Asked;
    QTimer Poll;
    QObject::connect(&Poll, &QTimer::timeout, [&] {
      auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!Box) return;
      Asked << Box->objectName() + u' ' + Box->text();
      for (QAbstractButton* Button : Box->buttons())
        if ((Box->buttonRole(Button) == QMessageBox::AcceptRole) == SaveAsNew)
          return Button->click();
    });
    Poll.start(10);
    EXPECT_TRUE(Form->Post());
    Poll.stop();
    ASSERT_EQ(Asked.size(), 1);
    EXPECT_EQ(Asked[0],
              "RecordDeletedElsewhere This record is no longer in the table (another window or "
              "program removed it): save it as a new record, or discard the change?");
    EXPECT_FALSE(Form->Modified());
    if (SaveAsNew) {
      EXPECT_EQ(Ids(), (std::vector<int32_t>{0, 1, 2, 4, 5}));
      EXPECT_EQ(Slot(4), (TNameRecord{5, "Mine", "D"}));
      EXPECT_EQ(Form->Edit1->text(), "Mine");
    } else {
      EXPECT_EQ(Ids(), (std::vector<int32_t>{0, 1, 2, 4}));
      EXPECT_EQ(Form->Edit1->text(), "init4");
    }
    CloseForm();
  }
}

// The user keeps an edit whose record another copy deleted, but its save as
// a new record fails; meanwhile the record comes back (an older copy of the
// table put in place). The edit tried again is an edit of that record, under
// its own ID: the number the failed save had taken stays with no record.
TEST_F(DeleteConcurrencyTest, AFailedSaveAsNewLeavesTheEditOnItsOwnIdWhenTheRecordComesBack) {
  WriteTable(kFive, 5);
  const std::string Before = FileBytes();
  TForm1* Form = OpenNameForm();
  Form->GoToRecord(3);
  TypeLastName("Mine");
  OtherCopy({"delete", "3"});
  QTimer Poll;
  QObject::connect(&Poll, &QTimer::timeout, [&] {
    auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!Box) return;
    // The new record's first write (its journal entry) fails.
    Faults.FailAt(TFileCall::Write, 1);
    for (QAbstractButton* Button : Box->buttons())
      if (Box->buttonRole(Button) == QMessageBox::AcceptRole) return Button->click();
  });
  Poll.start(10);
  EXPECT_FALSE(Form->Post());
  Poll.stop();
  Faults.Clear();
  EXPECT_TRUE(Form->Modified());

  WriteFileBytes(Before);
  ASSERT_TRUE(Form->Post());
  EXPECT_EQ(Ids(), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(Slot(3), (TNameRecord{3, "Mine", "D"}));
  EXPECT_EQ(DecodeNameRecord(Form->Record()).Id, 3);
  CloseForm();
}

// Between a delete here and its undo another copy deletes a record: the
// record goes back before the one that followed it, or at the end when that
// one is gone; an undo of a saved edit finds its record a slot down.
TEST_F(DeleteConcurrencyTest, UndoAfterAnotherCopyDeletedARecordFindsThePlaceByIdAndIsNotRefused) {
  const struct {
    const char* Name;
    bool Edit;  // undo a saved edit of ID 2 rather than its delete
    const char* OtherDeletes;
    std::vector<int32_t> IdsAfter;
  } Cases[] = {
      {"delete, then another copy deletes an earlier record", false, "0", {1, 2, 3, 4}},
      {"delete, then another copy deletes the record after it", false, "3", {0, 1, 4, 2}},
      {"edit, then another copy deletes an earlier record", true, "0", {1, 2, 3, 4}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteTable(kFive, 5);
    TForm1* Form = OpenNameForm();
    Watch(Form);
    Refusals.clear();
    Form->GoToRecord(2);
    if (C.Edit) {
      TypeLastName("Mine");
      ASSERT_TRUE(Form->Post());
    } else {
      TFormCommands::Of(*Form).RecordDelete().DeleteRecord();
    }
    OtherCopy({"delete", C.OtherDeletes});
    TFormCommands::Of(*Form).History().UndoStep();
    EXPECT_TRUE(Refusals.isEmpty()) << Refusals.join(u'\n').toStdString();
    EXPECT_EQ(Ids(), C.IdsAfter);
    for (int32_t i = 0; i < SlotCount(); ++i)
      if (Slot(i).Id == 2) {
        EXPECT_EQ(Slot(i), kFive[2]);
      }
    CloseForm();
  }
}

// Two other copies delete and undo back to back while this one saves: every
// save waits its turn through the replaced tables, and none fails with a
// broken file's reason while the disk and the table are fine.
TEST_F(DeleteConcurrencyTest, HeavyDeleteAndUndoTrafficNeverFailsAsABrokenFile) {
  WriteTable(kFive, 5);
  const QString Dir = QString::fromStdString(Folder());
  const QString Rounds = QString::number(CountFromEnv("NAMEFORM_WRITER_APPENDS", 200) / 2);
  QProcess A;
  QProcess B;
  A.start(WriterPath(), {Dir, "A", Rounds, "--delete-undo"});
  B.start(WriterPath(), {Dir, "B", Rounds, "--delete-undo"});
  ASSERT_TRUE(A.waitForStarted());
  ASSERT_TRUE(B.waitForStarted());
  TForm1* Form = OpenNameForm();
  int Saves = 0;
  const QString Broken = QString::fromUtf8(TableErrorReason(TTableError::IoError));
  while (A.state() != QProcess::NotRunning || B.state() != QProcess::NotRunning) {
    Form->Append();
    TypeLastName(QString("Mine-%1").arg(Saves));
    if (Form->Post()) {
      ++Saves;
    } else {
      // A wait that ran out is honest; a broken file is not what happened.
      EXPECT_FALSE(Form->SaveErrorReason().contains(Broken, Qt::CaseInsensitive))
          << Form->SaveErrorReason().toStdString();
      Form->RevertRecord();
    }
    A.waitForFinished(5);
    QCoreApplication::processEvents();
  }
  EXPECT_GT(Saves, 0);
  for (QProcess* Writer : {&A, &B}) {
    EXPECT_EQ(Writer->exitCode(), 0) << Writer->readAllStandardError().toStdString();
    for (const QByteArray& Line : Writer->readAllStandardOutput().split('\n'))
      EXPECT_FALSE(QString::fromUtf8(Line).contains(Broken)) << Line.toStdString();
  }
  CloseForm();
}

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
    TFormCommands::Of(*Form).RecordDelete().DeleteRecord();
    // A step that found the lock held stays the one to undo: tried again.
    for (int Try = 0; Try < 50 && TFormCommands::Of(*Form).History().UndoStack()->canUndo(); ++Try)
      TFormCommands::Of(*Form).History().UndoStep();
    EXPECT_FALSE(TFormCommands::Of(*Form).History().UndoStack()->canUndo())
        << "a deleted record was never put back";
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
  TFormCommands::Of(*Form).RecordDelete().DeleteRecord();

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
