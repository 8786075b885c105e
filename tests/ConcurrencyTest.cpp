// Two copies of the program appending to and editing one table at the same
// time: no number is handed out twice, no record lands on another's slot, an
// edit changes only what its copy changed, each copy's cursor stands on the
// record it just saved, and another program's lock never freezes the window.
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QLineEdit>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "support/WriterProcess.h"

using ConcurrencyTest = TTableTest;

// The file does not exist yet: both copies create it at the same moment, one
// in file order and form view, the other sorted and in the list view.
TEST_F(ConcurrencyTest, TwoWritersAppendAtOnceWithoutSharingNumbersOrSlots) {
  const int PerWriter = CountFromEnv("NAMEFORM_WRITER_APPENDS", 200);
  const QString Appends = QString::number(PerWriter);
  const QString Dir = QString::fromStdString(Folder());
  QProcess A;
  QProcess B;
  A.start(WriterPath(), {Dir, "A", Appends, "--edit-every", "10"});
  B.start(WriterPath(), {Dir, "B", Appends, "--edit-every", "10", "--sorted", "--list"});
  ASSERT_TRUE(A.waitForFinished(60000));
  ASSERT_TRUE(B.waitForFinished(60000));
  EXPECT_EQ(A.exitCode(), 0) << A.readAllStandardError().toStdString();
  EXPECT_EQ(B.exitCode(), 0) << B.readAllStandardError().toStdString();

  TWriterReport Report;
  ReadWriterOutput(A.readAllStandardOutput(), Report);
  ReadWriterOutput(B.readAllStandardOutput(), Report);
  ExpectTableHolds(FileBytes(), Report, false);
  EXPECT_EQ(Report.Saved.size(), 2 * static_cast<size_t>(PerWriter));
  std::cout << "[ figures  ] two writers: " << Report.Saved.size() << " records, "
            << Report.DuplicateReports << " duplicate IDs\n";
}

// Four copies save back to back, each holding the lock only while it saves:
// every save waits its turn and goes through. The wait is shortened, so that
// a copy that only tries again now and then would miss the lock again and
// again and fail its save, as it did with the full wait one save in a few
// thousand.
TEST_F(ConcurrencyTest, CopiesSavingBackToBackEachGetTheLockInTurn) {
  const QString Dir = QString::fromStdString(Folder());
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  Env.insert("NAMEFORM_LOCK_WAIT_MS", "300");
  std::vector<std::unique_ptr<QProcess>> Writers;
  for (const char* Tag : {"A", "B", "C", "D"}) {
    Writers.push_back(std::make_unique<QProcess>());
    Writers.back()->setProcessEnvironment(Env);
    Writers.back()->start(WriterPath(), {Dir, Tag, "100"});
  }
  TWriterReport Report;
  for (auto& Writer : Writers) {
    ASSERT_TRUE(Writer->waitForFinished(60000));
    EXPECT_EQ(Writer->exitCode(), 0) << Writer->readAllStandardError().toStdString();
    ReadWriterOutput(Writer->readAllStandardOutput(), Report);
  }
  ExpectTableHolds(FileBytes(), Report, false);
  EXPECT_EQ(Report.Saved.size(), 400u);
}

// Another copy appends between this one's Append and its save: the record
// goes after the other's, and the cursor follows it there, in file order and
// in a sorted order alike.
TEST_F(ConcurrencyTest, AnotherCopyAppendsFirstAndTheCursorStandsOnTheRecordJustSaved) {
  for (const int32_t SortField : {-1, 0, 1, 2}) {
    SCOPED_TRACE(SortField);
    WriteTable({{0, "Cid", "C"}, {1, "Ann", "A"}, {2, "Bob", "B"}}, 3);
    OpenNameForm();
    Form->SetSortField(SortField);
    Form->Append();
    TypeLastName("Mine");
    ForeignAppend({0, "Theirs", "T"});
    ASSERT_TRUE(Form->Post());
    EXPECT_EQ(Form->RecordSlot(Form->Current()), 4);
    EXPECT_EQ(Slot(4), (TNameRecord{4, "Mine", ""}));
    EXPECT_EQ(Slot(3), (TNameRecord{3, "Theirs", "T"}));
    Form->GoToRecord(Form->Current());
    EXPECT_EQ(Form->Edit1->text(), "Mine");
    EXPECT_EQ(HeaderCounter(), 5);
    CloseForm();
  }
}

namespace {

// Shows Form in View; the grid is visible only inside a shown form.
void ShowIn(TDataForm* Form, TViewMode View) {
  if (View != vmList) return;
  Form->show();
  Form->SetView(vmList);
  QCoreApplication::processEvents();
}

const char* ViewName(TViewMode View) {
  return View == vmList ? "list view" : "form view";
}

}  // namespace

// Both copies start on a table that does not exist yet. This one types into
// its empty table, before or after the other has saved a record there; this
// one's save comes later and is a record of its own, after theirs, with the
// next number.
TEST_F(ConcurrencyTest, RecordTypedIntoAnEmptyTableNeverOverwritesAnotherCopysRecord) {
  for (const TViewMode View : {vmForm, vmList}) {
    for (const bool TypedFirst : {true, false}) {
      SCOPED_TRACE(std::string(ViewName(View)) + (TypedFirst ? ", typed first" : ", typed after"));
      std::remove(TablePath().c_str());
      OpenNameForm();
      ShowIn(Form, View);
      if (TypedFirst) TypeLastNameInView("FromA");
      QProcess Other;
      Other.start(WriterPath(), {QString::fromStdString(Folder()), "B", "1"});
      ASSERT_TRUE(Other.waitForFinished(30000));
      ASSERT_EQ(Other.exitCode(), 0) << Other.readAllStandardError().toStdString();
      if (!TypedFirst) TypeLastNameInView("FromA");
      EXPECT_EQ(ShownLastName(), "FromA");
      CloseForm();
      EXPECT_EQ(AllSlots(), (std::vector<TNameRecord>{{0, "B-0", ""}, {1, "FromA", ""}}));
      EXPECT_EQ(HeaderCounter(), 2);
    }
  }
}

// This copy edits LastName of record 1 while another copy saves its own change
// of the same record: only what this copy changed is written over theirs.
TEST_F(ConcurrencyTest, EditWritesOnlyTheFieldsThisCopyChanged) {
  const TNameRecord Read = {1, "Baker", "Bob"};
  const struct {
    const char* Name;
    TNameRecord Theirs;
    uint8_t Tail;  // their bytes after the fields
    TNameRecord Expected;
  } Cases[] = {
      {"AnotherFieldKept", {1, "Baker", "Robert"}, 0, {1, "Bakerson", "Robert"}},
      {"SameFieldLaterSaveWins", {1, "Bakerfield", "Bob"}, 0, {1, "Bakerson", "Bob"}},
      {"BytesAfterTheFieldsKept", Read, 0x5a, {1, "Bakerson", "Bob"}},
  };
  for (const TViewMode View : {vmForm, vmList})
    for (const auto& Case : Cases) {
      SCOPED_TRACE(std::string(Case.Name) + ", " + ViewName(View));
      WriteTable({{0, "Able", "Ann"}, Read, {2, "Cole", "Cid"}}, 3);
      OpenNameForm();
      ShowIn(Form, View);
      Form->Next();
      std::vector<uint8_t> Theirs = NameRecordBytes(Case.Theirs);
      std::fill(Theirs.begin() + kFirstNameOffset + kNameFieldSize + 1, Theirs.end(), Case.Tail);
      ForeignWriteSlot(1, Theirs);
      TypeLastNameInView("Bakerson");
      Form->Next();
      EXPECT_EQ(Form->Caption(), "Form1");
      std::vector<uint8_t> Expected = NameRecordBytes(Case.Expected);
      std::copy(Theirs.begin() + kFirstNameOffset + kNameFieldSize + 1, Theirs.end(),
                Expected.begin() + kFirstNameOffset + kNameFieldSize + 1);
      EXPECT_EQ(SlotBytes(1), Expected);
      EXPECT_EQ(Slot(0), (TNameRecord{0, "Able", "Ann"}));
      EXPECT_EQ(Slot(2), (TNameRecord{2, "Cole", "Cid"}));
      CloseForm();
    }
}

// Another program holds a lock on the table (on an open file description of
// its own, as a second process does): a save waits a bounded time, then fails
// as any failed save does, and goes through once the lock is given back.
TEST_F(ConcurrencyTest, AnotherProgramHoldingTheLockFailsASaveAfterAWaitInsteadOfFreezing) {
  EngineOptions.LockWait = std::chrono::milliseconds(100);
  for (const bool NewRecord : {false, true}) {
    SCOPED_TRACE(NewRecord ? "new record" : "edit");
    WriteTable({{0, "Able", "Ann"}, {1, "Baker", "Bob"}, {2, "Cole", "Cid"}}, 3);
    OpenNameForm();
    Form->Next();
    if (NewRecord) Form->Append();
    TypeLastName("Held");
    const int32_t Position = Form->Current();
    const std::string Saved = FileBytes();

    const int Fd = TakeForeignLock();
    ASSERT_GE(Fd, 0);
    Form->GoToRecord(0);
    EXPECT_EQ(Form->Caption(), "Save Error Form1");
    EXPECT_EQ(Form->LastSaveError(), TTableError::LockHeld);
    EXPECT_TRUE(Form->Modified());
    EXPECT_EQ(Form->Current(), Position);
    EXPECT_EQ(Form->Edit1->text(), "Held");
    EXPECT_EQ(FileBytes(), Saved);

    ::close(Fd);  // gives the lock back
    Form->GoToRecord(0);
    EXPECT_EQ(Form->Caption(), "Form1");
    EXPECT_EQ(Form->LastSaveError(), TTableError::None);
    EXPECT_EQ(Slot(NewRecord ? 3 : 1),
              (TNameRecord{NewRecord ? 3 : 1, "Held", NewRecord ? "" : "Bob"}));
    CloseForm();
  }
}

// The writer tool's report is what the soak counts: a save that failed (here
// on a lock held elsewhere) and went through on a later try is reported saved
// once, as the record it is, and nothing reaches the table unreported.
TEST_F(ConcurrencyTest, WriterToolReportsAFailedSaveThatWentThroughLaterAsWhatItWas) {
  WriteTable({{0, "Able", "Ann"}, {1, "Baker", "Bob"}, {2, "Cole", "Cid"}}, 3);
  int Fd = TakeForeignLock();
  ASSERT_GE(Fd, 0);
  QProcess Writer;
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  Env.insert("NAMEFORM_LOCK_WAIT_MS", "20");
  Writer.setProcessEnvironment(Env);
  Writer.start(WriterPath(), {QString::fromStdString(Folder()), "A", "4", "--edit-every", "2"});
  QByteArray Output;
  while (!Output.contains("failed ")) {
    ASSERT_TRUE(Writer.waitForReadyRead(10000));
    Output += Writer.readAllStandardOutput();
  }
  ::close(Fd);  // gives the lock back
  ASSERT_TRUE(Writer.waitForFinished(30000));
  Output += Writer.readAllStandardOutput();

  TWriterReport Report;
  ReadWriterOutput(Output, Report);
  EXPECT_TRUE(std::all_of(Report.Problems.begin(), Report.Problems.end(),
                          [](const std::string& Line) { return Line.rfind("failed ", 0) == 0; }));
  Report.Problems.clear();
  // The records the table started with count as saved by somebody.
  Report.Saved.insert({{0, "Able"}, {1, "Baker"}, {2, "Cole"}});
  ExpectTableHolds(FileBytes(), Report, false);
  EXPECT_EQ(Report.Saved.size(), 7u);
}

// While a save waits for another program's lock, the window goes on painting
// and shows a busy cursor; afterwards the cursor is the window's own again
// and the save has gone through.
TEST_F(ConcurrencyTest, SaveWaitingForTheLockKeepsTheWindowPaintedUnderABusyCursor) {
  WriteTable({{0, "Able", "Ann"}, {1, "Baker", "Bob"}}, 2);
  OpenNameForm();
  Form->show();
  ProcessEvents();
  TypeLastName("Waited");
  const int Fd = TakeForeignLock();
  ASSERT_GE(Fd, 0);

  struct TPaintCounter : QObject {
    int Paints = 0;
    bool eventFilter(QObject*, QEvent* Event) override {
      if (Event->type() == QEvent::Paint) ++Paints;
      return false;
    }
  } Counter;
  Form->installEventFilter(&Counter);
  int CursorDuringTheWait = -1;
  std::thread Other([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Asks for a repaint and looks at the cursor on the GUI thread, in the
    // middle of the wait.
    QMetaObject::invokeMethod(Form, [&] {
      const QCursor* Cursor = QApplication::overrideCursor();
      CursorDuringTheWait = Cursor ? Cursor->shape() : -1;
      Form->update();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::close(Fd);  // gives the lock back
  });
  const bool Saved = Form->Post();
  Other.join();
  Form->removeEventFilter(&Counter);

  EXPECT_TRUE(Saved);
  EXPECT_EQ(CursorDuringTheWait, Qt::BusyCursor);
  EXPECT_GT(Counter.Paints, 0);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(Slot(0), (TNameRecord{0, "Waited", "Ann"}));
  CloseForm();
}
