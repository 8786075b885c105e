// Two copies of the program appending to and editing one table at the same
// time: no number is handed out twice, no record lands on another's slot, and
// each copy's cursor stands on the record it just saved.
#include <QLineEdit>
#include <QProcess>
#include <cstdlib>

#include "support/WriterProcess.h"

using TwoWriters = TTableTest;

// The file does not exist yet: both copies create it at the same moment, one
// in file order and form view, the other sorted and in the list view.
TEST_F(TwoWriters, AppendAtOnceWithoutSharingNumbersOrSlots) {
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

using AnotherCopy = TTableTest;

// Another copy appends between this one's Append and its save: the record
// goes after the other's, and the cursor follows it there, in file order and
// in a sorted order alike.
TEST_F(AnotherCopy, AppendsFirstAndTheCursorStandsOnTheRecordJustSaved) {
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
