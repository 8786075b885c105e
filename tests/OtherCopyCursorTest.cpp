// Another copy of the program changes the table under this window's cursor:
// records it appends while this one stands on the last record, which Next
// and Last reach, saving a pending edit on the way, as they would had the
// records been there at the last move; and the record being edited, which it
// removes, about which the user is asked while the status bar names no
// position.
#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QTableView>
#include <QTimer>

#include "support/MainWindowFixture.h"
#include "support/WriterProcess.h"
#include "app/uRecordStatus.h"

namespace {

class OtherCopyCursorTest : public TMainWindowTest {
 protected:
  // Another copy deletes the record with Id and ends.
  void OtherCopyDeletes(int32_t Id) {
    QProcess Other;
    Other.start(WriterPath(),
                {QString::fromStdString(Folder()), "O", "--do", "delete", QString::number(Id)});
    ASSERT_TRUE(Other.waitForFinished(30000));
    ASSERT_EQ(Other.readAllStandardOutput().trimmed(), "done")
        << Other.readAllStandardError().toStdString();
  }
  // Another copy appends Count records and ends.
  void OtherCopyAppends(int Count) {
    QProcess Other;
    Other.start(WriterPath(), {QString::fromStdString(Folder()), "B", QString::number(Count)});
    ASSERT_TRUE(Other.waitForFinished(30000));
    ASSERT_EQ(Other.exitCode(), 0) << Other.readAllStandardError().toStdString();
  }
  // Types Text over the current record's LastName with the keys, in the view
  // shown.
  void TypeLastNameKeys(const QString& Text) {
    if (ListView()) Form->Grid()->SetCol(2);
    Form->FocusView();
    if (!ListView()) Form->Edit1->selectAll();
    TypeAtFocus(Text);
    if (ListView()) Press(Qt::Key_Return);
  }
  static std::vector<TNameRecord> Twenty() {
    std::vector<TNameRecord> Records;
    for (int i = 0; i < 20; ++i) Records.push_back({i, "N" + std::to_string(i), ""});
    return Records;
  }
};

}  // namespace

TEST_F(OtherCopyCursorTest, NextAndLastReachRecordsAnotherCopyAppendedAndSaveThePendingEdit) {
  const struct {
    const char* Name;
    QKeySequence Key;
    int32_t To;
  } Cases[] = {{"Next", kNextKey, 20}, {"Last", kLastAltKey, 29}};
  for (const bool List : {false, true})
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (List ? " in list view" : " in form view"));
      Start(Twenty());
      if (List) ShowList();
      Press(kLastAltKey);
      ASSERT_EQ(Form->Current(), 19);
      ASSERT_TRUE(Form->Eof());
      TypeLastNameKeys(QStringLiteral("Edited"));
      ASSERT_TRUE(Form->Modified());
      OtherCopyAppends(10);
      Press(C.Key);
      EXPECT_EQ(Form->Current(), C.To);
      EXPECT_FALSE(Form->Modified());
      EXPECT_EQ(Slot(19), (TNameRecord{19, "Edited", ""})) << "the move saved the edit";
      EXPECT_EQ(Slot(C.To).LastName, "B-" + std::to_string(C.To - 20));
      TearDown();
    }
}

TEST_F(OtherCopyCursorTest, WhileAskedAboutAnEditWhoseRecordWentTheStatusBarNamesNoPosition) {
  Start(Three());
  Press(kLastAltKey);
  TypeLastNameKeys(QStringLiteral("Mine"));
  OtherCopyDeletes(2);
  OtherCopyDeletes(1);
  QString Asked;
  QString Position;
  QTimer Poll;
  QObject::connect(&Poll, &QTimer::timeout, [&] {
    auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!Box) return;
    Asked = Box->text();
    Position = Form2->RecordStatus->findChild<QLabel*>(QStringLiteral("Position"))->text();
    for (QAbstractButton* Button : Box->buttons())
      if (Box->buttonRole(Button) == QMessageBox::DestructiveRole) return Button->click();
  });
  Poll.start(10);
  Press(kFirstAltKey);
  Poll.stop();
  EXPECT_EQ(Asked,
            "This record is no longer in the table (another window or program removed it): save "
            "it as a new record, or discard the change?");
  EXPECT_EQ(Position, "Record no longer in the table");
  EXPECT_EQ(Form2->RecordStatus->PositionText(), "Record 1 of 1");
  EXPECT_EQ(AllSlots(), (std::vector<TNameRecord>{Three()[0]}));
}
