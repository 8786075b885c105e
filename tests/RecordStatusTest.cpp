// The main window's status bar: which record of how many, or a new one, and
// the order, kept current through every change, another program's appends
// included; the reason of a failed save; all of it read through QAccessible.
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QStatusBar>

#include "app/uRecordStatus.h"
#include "commands/uCsvTransfer.h"
#include "support/MainWindowFixture.h"

class RecordStatusTest : public TMainWindowTest {
 protected:
  // What the bar shows.
  QString Status() const {
    const auto Shown = [](const char* Name) {
      const auto* Label = Form2->RecordStatus->findChild<QLabel*>(QString::fromLatin1(Name));
      return Label ? Label->text() : QStringLiteral("?");
    };
    return Shown("Position") + " | " + Shown("Order");
  }
  // Every text a screen reader finds in the status bar, from the top.
  QStringList Read() const {
    QStringList Texts;
    QAccessibleInterface* Bar = QAccessible::queryAccessibleInterface(Form2->statusBar());
    if (!Bar) return Texts;
    for (int i = 0; i < Bar->childCount(); ++i)
      if (QAccessibleInterface* Part = Bar->child(i); Part && !Part->state().invisible)
        Texts << Part->text(QAccessible::Name);
    return Texts;
  }
  void TypeName(const QString& Text) {
    Form->Edit1->setFocus();
    Form->Edit1->selectAll();
    QTest::keyClicks(Form->Edit1, Text);
    ProcessEvents();
  }
};

TEST_F(RecordStatusTest, ShowsWhichRecordOfHowManyAndTheOrderAfterEveryChange) {
  Start({{0, "Cid", "A"}, {1, "Ann", "C"}, {2, "Bob", "B"}});
  EXPECT_EQ(Status(), "Record 1 of 3 | File order");
  struct TStep {
    const char* Name;
    std::function<void()> Do;
    const char* Shows;
  };
  const std::vector<TStep> Steps = {
      {"Next", [&] { Press(kNextKey); }, "Record 2 of 3 | File order"},
      {"Last", [&] { Press(kLastAltKey); }, "Record 3 of 3 | File order"},
      {"New record", [&] { Press(kNewRecordKey); }, "New record | File order"},
      {"Typed and saved by a move",
       [&] {
         TypeName("Dee");
         Press(kPrevKey);
       },
       "Record 3 of 4 | File order"},
      {"List view", [&] { Press(kViewAsListKey); }, "Record 3 of 4 | File order"},
      {"Sorted by a title's key",
       [&] {
         Press(Qt::Key_Right);
         Press(kSortByColumnKey);
       },
       "Record 3 of 4 | Sorted by LastName"},
      {"First", [&] { Press(kFirstKey); }, "Record 1 of 4 | Sorted by LastName"},
      {"Form view", [&] { Press(kViewAsFormKey); }, "Record 1 of 4 | Sorted by LastName"},
      {"Another copy appends",
       [&] {
         ForeignAppend({9, "Eve", "E"});
         // Nothing here tells the form: the bar measures the table now and then.
         EXPECT_TRUE(QTest::qWaitFor([&] { return Status().startsWith("Record 1 of 5"); }, 5000));
       },
       "Record 1 of 5 | Sorted by LastName"},
      {"Back to file order in list view",
       [&] {
         Press(kViewAsListKey);
         Press(kFileOrderKey);
       },
       "Record 1 of 5 | File order"},
  };
  for (const TStep& Step : Steps) {
    SCOPED_TRACE(Step.Name);
    Step.Do();
    EXPECT_EQ(Status().toStdString(), Step.Shows);
    EXPECT_EQ(Read().join(" | ").toStdString(), Step.Shows) << "what a screen reader reads";
  }
}

TEST_F(RecordStatusTest, AnEmptyTableShowsANewRecord) {
  Start({});
  EXPECT_EQ(Status(), "New record | File order");
  TypeName("Ann");
  Press(kFirstAltKey);  // a move saves it
  EXPECT_EQ(Status(), "Record 1 of 1 | File order");
}

TEST_F(RecordStatusTest, ASaveErrorShowsItsReasonUntilASaveSucceeds) {
  Start(Three());
  TypeName("Zed");
  Faults.FailAt(TFileCall::Write, 1, TFault::Error, /*Sticky=*/true);
  Press(kNextKey);
  ASSERT_TRUE(Form->Caption().startsWith("Save Error "));
  const QString Reason = Form2->RecordStatus->ReasonText();
  EXPECT_FALSE(Reason.isEmpty());
  EXPECT_TRUE(Reason.contains(Form->SaveErrorReason())) << Reason.toStdString();
  EXPECT_TRUE(Read().contains(Reason)) << Read().join(" | ").toStdString();
  EXPECT_TRUE(Form2->statusBar()->accessibleName().contains(Reason))
      << "the bar's own name holds all of it";
  EXPECT_EQ(Status(), "Record 1 of 3 | File order") << "the edit is still the first record's";

  Faults.Clear();
  Press(kNextKey);
  EXPECT_EQ(Form2->RecordStatus->ReasonText(), "");
  EXPECT_EQ(Read().join(" | "), "Record 2 of 3 | File order");
}

TEST_F(RecordStatusTest, AFormWithoutItsTableSaysSo) {
  Start(Three());
  TearDown();
  WriteFileBytes("no table");  // shorter than a header
  Form2 = new TForm2;
  Form = TDataForm::Create<TForm1>(Form2);
  Form1 = Form;
  Form2->show();
  ProcessEvents();
  ASSERT_TRUE(Form->Caption().startsWith("Load Error "));
  // And why: the reason stands beside it.
  const QStringList Parts = Read();
  ASSERT_EQ(Parts.size(), 2);
  EXPECT_EQ(Parts[0], "No table");
  EXPECT_TRUE(Parts[1].endsWith("is no table: it holds text (a CSV or text file?), not records."))
      << Parts[1].toStdString();
}

// A temporary message (after an export) takes the bar's free part: the
// record's place and the order stay where they are, readable, and nothing
// is drawn over them, also when the bar is read again meanwhile.
TEST_F(RecordStatusTest, AMessageAfterAnExportNeverCoversTheRecordAndTheOrder) {
  Start(Three());
  TRecordStatus* Bar = Form2->RecordStatus;
  Bar->showMessage(ExportedWords(1000011), 5000);
  Bar->Refresh();  // as the poll does every second
  ProcessEvents();
  ASSERT_FALSE(Bar->currentMessage().isEmpty());
  const int MessageEnd = 6 + Bar->fontMetrics().horizontalAdvance(Bar->currentMessage());
  int Shown = 0;
  for (const QLabel* Label : Bar->findChildren<QLabel*>()) {
    if (!Label->isVisible()) continue;
    ++Shown;
    EXPECT_GE(Label->geometry().left(), MessageEnd) << Label->text().toStdString();
  }
  EXPECT_EQ(Shown, 2);
  EXPECT_EQ(Status(), "Record 1 of 3 | File order");
  Bar->clearMessage();
  ProcessEvents();
  EXPECT_EQ(Read().join(" | "), "Record 1 of 3 | File order");
}

// Counts read as the user's locale writes numbers, and a count of one as
// one: "1 record exported.", "Record 1 of 1,200".
TEST_F(RecordStatusTest, CountsAreWrittenInTheLocalesNumbersAndPluralForms) {
  const QLocale Before;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  std::vector<TNameRecord> Records;
  for (int32_t i = 0; i < 1200; ++i) Records.push_back({i, "N" + std::to_string(i), ""});
  Start(Records);
  EXPECT_EQ(Form2->RecordStatus->PositionText(), "Record 1 of 1,200");
  EXPECT_EQ(ExportedWords(1), "1 record exported.");
  EXPECT_EQ(ExportedWords(2), "2 records exported.");
  EXPECT_EQ(ExportedWords(1000011), "1,000,011 records exported.");
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(ExportedWords(1000011), "1.000.011 records exported.");
  QLocale::setDefault(Before);
}
