// The filter bar: Ctrl+Shift+L opens it; the text restricts the records shown
// in both views and both orders to those whose name holds it in any case or
// whose ID it is; moves, pages, the scroll bar and a sort stay among them; the
// status bar and a screen reader say how many; an edited record stays shown
// until the next filter, a new one joins it; Esc or the key again shows every
// record with the cursor on the record it was on.
#include <QAbstractButton>
#include <QAccessible>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <fstream>

#include "app/uRecordStatus.h"
#include "commands/uCsvTransfer.h"
#include "commands/uFilterBar.h"
#include "commands/uFormCommands.h"
#include "commands/uFormRows.h"
#include "commands/uListOutput.h"
#include "commands/uOutputScope.h"
#include "commands/uRecordFinder.h"
#include "support/MainWindowFixture.h"
#include "support/WriterProcess.h"

namespace {

class FilterTest : public TMainWindowTest {
 protected:
  TFilterBar* Bar() const { return Form2->FilterBar; }
  void TypeKeys(const QString& Text) { TypeKeysInto(Bar()->FilterText, Text); }
  // Opens the bar as the user does, types Text and presses Return.
  void Filter(const QString& Text) {
    if (!Bar()->isVisible()) Press(kFilterKey);
    Bar()->FilterText->selectAll();
    TypeKeys(Text);
    QTest::keyClick(Bar()->FilterText, Qt::Key_Return);
    ProcessEvents();
  }
  QString BarStatus() const { return Bar()->FilterStatus->text(); }
  QString BarToScreenReader() const {
    return QAccessible::queryAccessibleInterface(Bar()->FilterText)->text(QAccessible::Description);
  }
  QString Position() const { return Form2->RecordStatus->PositionText(); }
  // The slots the form shows, position by position.
  std::vector<int32_t> ShownSlots() const {
    std::vector<int32_t> Slots;
    for (int32_t p = 0; p < Form->ShownRecords().Count(); ++p) Slots.push_back(Form->RecordSlot(p));
    return Slots;
  }
  int32_t CurrentSlot() const { return Form->RecordSlot(Form->Current()); }
  QAction* FileItem(const QString& Text) const {
    for (QAction* Item : Form2->FileMenu->actions())
      if (QString(Item->text()).remove('&') == Text) return Item;
    return nullptr;
  }
  QScrollBar* GridBar() const {
    return Form->Grid()->findChild<QScrollBar*>(QString(), Qt::FindDirectChildrenOnly);
  }
  // SmithPeople, with an accented name besides.
  static std::vector<TNameRecord> People() {
    std::vector<TNameRecord> Records = SmithPeople();
    Records[8].LastName = "\xC9lise";  // "Élise" in Windows-1252
    return Records;
  }
};

// The bar opens from its command and key, its controls named for a screen
// reader and its close button at its end, as the find bar's.
TEST_F(FilterTest, CtrlShiftLOpensTheBarFromTheEditMenuWithItsControlsNamedAndPlaced) {
  Start(People());
  EXPECT_FALSE(Bar()->isVisible());
  QAction* Command = nullptr;
  for (QAction* Item : Form2->EditMenu->actions())
    if (QString(Item->text()).remove('&') == QString::fromUtf8("Filter…")) Command = Item;
  ASSERT_NE(Command, nullptr);
  EXPECT_EQ(Command->shortcut(), kFilterKey);
  Press(kFilterKey);
  EXPECT_TRUE(Bar()->isVisible());
  EXPECT_EQ(Focus(), Bar()->FilterText);
  EXPECT_EQ(Bar()->FilterText->accessibleName(), "Filter");
  EXPECT_EQ(Bar()->bClose->accessibleName(), "Show every record");
  EXPECT_FALSE(Form->ShownRecords().Filtered());
  Form2->resize(1000, Form2->height());
  ProcessEvents();
  const QRect Close = Bar()->bClose->geometry();
  EXPECT_LT(Bar()->contentsRect().right() - Close.right(), Close.width());
}

struct TTextCase {
  const char* Text;  // UTF-8
  std::vector<int32_t> FileOrder;
  std::vector<int32_t> ByLastName;
};

// Every text in both views and both orders: the records shown, and the moves
// First, Next, Last and Prior going among them only.
TEST_F(FilterTest, ShowsTheNamesHoldingTheTextInAnyCaseOrTheIdInBothViewsAndOrders) {
  const std::vector<TTextCase> Cases = {{"smith", {2, 5, 7}, {5, 2, 7}},
                                        {"SMITHERS", {7}, {7}},
                                        {"\xc3\xa9lise", {8}, {8}},
                                        {"109", {9}, {9}},
                                        {"zzz", {}, {}}};
  for (const bool List : {false, true})
    for (const bool Sorted : {false, true}) {
      SCOPED_TRACE(std::string(List ? "list" : "form") + (Sorted ? ", sorted" : ", file order"));
      Start(People());
      if (List) ShowList();
      if (Sorted) Form->SetSortField(1);
      for (const TTextCase& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        Filter(QString::fromUtf8(Case.Text));
        const std::vector<int32_t>& Wanted = Sorted ? Case.ByLastName : Case.FileOrder;
        ASSERT_EQ(ShownSlots(), Wanted);
        if (Wanted.empty()) continue;
        Press(kFirstKey);
        EXPECT_EQ(CurrentSlot(), Wanted.front());
        for (size_t i = 1; i < Wanted.size(); ++i) {
          Press(kNextKey);
          EXPECT_EQ(CurrentSlot(), Wanted[i]);
        }
        Press(kNextKey);  // stays on the last match
        EXPECT_EQ(CurrentSlot(), Wanted.back());
        Press(kFirstKey);
        Press(kLastKey);
        EXPECT_EQ(CurrentSlot(), Wanted.back());
        if (Wanted.size() > 1) {
          Press(kPrevKey);
          EXPECT_EQ(CurrentSlot(), Wanted[Wanted.size() - 2]);
        }
        if (List) {
          // The page holds the matches alone.
          EXPECT_EQ(Form->Grid()->RowCount(),
                    std::max<int>(static_cast<int>(Wanted.size()) + 1, 2));
          EXPECT_EQ(Form->RowsFilled(), static_cast<int32_t>(Wanted.size()));
        }
      }
      TearDown();
      SetUp();
    }
}

TEST_F(FilterTest, TheStatusBarAndTheBarSayHowManyAlsoToAScreenReader) {
  Start(People());
  Filter("smith");
  EXPECT_EQ(Position(), "Record 1 of 3 (filter: 10 records in the table)");
  EXPECT_TRUE(Form2->RecordStatus->accessibleName().contains(Position()));
  EXPECT_EQ(BarStatus(), "3 records match");
  EXPECT_EQ(BarToScreenReader(), "3 records match");
  Filter("smithers");
  EXPECT_EQ(BarToScreenReader(), "1 record matches");
  EXPECT_EQ(Position(), "Record 1 of 1 (filter: 10 records in the table)");
  Filter("zzz");
  EXPECT_EQ(BarToScreenReader(), "No record matches");
  EXPECT_EQ(Position(), "No record matches the filter (10 records in the table)");
  // Nothing of the record shown before is left in the form.
  EXPECT_EQ(Form->Edit1->text(), "");
}

TEST_F(FilterTest, NumbersAreWrittenAsTheUsersLocaleWritesThem) {
  const QLocale Before;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  std::vector<TNameRecord> Records;
  for (int i = 0; i < 1200; ++i) Records.push_back({i, i < 1100 ? "Lee" : "Marquez", "Ann"});
  Records[0].LastName = "Solo";
  Start(Records);
  Filter("lee");
  Form->Last();
  EXPECT_EQ(Position(), "Record 1,099 of 1,099 (filter: 1,200 records in the table)");
  EXPECT_EQ(BarStatus(), "1,099 records match");
  QLocale::setDefault(Before);
}

// Typing filters at once while a pass is quick; on a table where it would
// take a tenth of a second or more, only Return does.
TEST_F(FilterTest, TypingFiltersAsYouTypeOnlyWhileThatIsQuick) {
  Start(People());
  Press(kFilterKey);
  TypeKeys("smith");
  EXPECT_EQ(ShownSlots(), (std::vector<int32_t>{2, 5, 7}));
  TypeKeys("e");
  EXPECT_EQ(ShownSlots(), (std::vector<int32_t>{7}));
  Bar()->SetSecondsPerRecord(0.1 / 10);  // a tenth of a second for the table
  TypeKeys("x");
  EXPECT_EQ(ShownSlots(), (std::vector<int32_t>{7}));
  // The bar says which text the list shows, also after a move of the cursor.
  EXPECT_EQ(BarStatus(), "Showing 'smithe': press Enter for 'smithex'");
  Form->First();
  ProcessEvents();
  EXPECT_EQ(BarToScreenReader(), "Showing 'smithe': press Enter for 'smithex'");
  QTest::keyClick(Bar()->FilterText, Qt::Key_Return);
  ProcessEvents();
  EXPECT_TRUE(ShownSlots().empty());
  EXPECT_EQ(BarStatus(), "No record matches");
}

// Before any filter, and with the box emptied, the bar says so as well.
TEST_F(FilterTest, TextNotYetAppliedIsNamedBesideWhatTheListShows) {
  Start(People());
  Press(kFilterKey);
  Bar()->SetSecondsPerRecord(0.1 / 10);
  TypeKeys("smith");
  EXPECT_EQ(ShownSlots().size(), 10u);
  EXPECT_EQ(BarStatus(), "Showing every record: press Enter for 'smith'");
  QTest::keyClick(Bar()->FilterText, Qt::Key_Return);
  ProcessEvents();
  EXPECT_EQ(BarStatus(), "3 records match");
  Bar()->SetSecondsPerRecord(0.1 / 10);
  Bar()->FilterText->selectAll();
  QTest::keyClick(Bar()->FilterText, Qt::Key_Backspace);
  ProcessEvents();
  EXPECT_EQ(ShownSlots().size(), 3u);
  EXPECT_EQ(BarStatus(), "Showing 'smith': press Enter for every record");
}

TEST_F(FilterTest, EscOrTheKeyAgainShowsEveryRecordWithTheCursorOnItsRecord) {
  for (const bool List : {false, true})
    for (const bool Esc : {false, true}) {
      SCOPED_TRACE(std::string(List ? "list" : "form") + (Esc ? ", Esc" : ", Ctrl+Shift+L"));
      Start(People());
      if (List) ShowList();
      Form->SetSortField(1);
      Filter("smith");
      Press(kNextKey);
      ASSERT_EQ(CurrentSlot(), 2);
      // Next took the focus to the record; Esc is the bar's once the user
      // is back in it.
      if (Esc) Bar()->FilterText->setFocus();
      Press(Esc ? QKeySequence(Qt::Key_Escape) : kFilterKey);
      EXPECT_FALSE(Bar()->isVisible());
      EXPECT_FALSE(Form->ShownRecords().Filtered());
      EXPECT_EQ(Form->ShownRecords().Count(), 10);
      EXPECT_EQ(CurrentSlot(), 2);
      EXPECT_EQ(ShownLastName(), "Smith");
      EXPECT_EQ(Position(), QString("Record %1 of 10").arg(Form->Current() + 1));
      if (List) {
        EXPECT_TRUE(Form->Grid()->hasFocus());
      }
      TearDown();
      SetUp();
    }
}

TEST_F(FilterTest, TheFilterKeepsTheCursorOnItsRecordWhenItMatchesElseGoesToTheFirstMatch) {
  Start(People());
  Form->GoToRecord(7);
  Filter("smith");
  EXPECT_EQ(CurrentSlot(), 7);
  Filter("gold");
  EXPECT_EQ(CurrentSlot(), 5);
}

TEST_F(FilterTest, AnEmptyTextShowsEveryRecordAndKeepsTheBarOpen) {
  Start(People());
  Filter("smith");
  Form->Last();
  Bar()->FilterText->clear();
  QTest::keyClick(Bar()->FilterText, Qt::Key_Return);
  ProcessEvents();
  EXPECT_FALSE(Form->ShownRecords().Filtered());
  EXPECT_TRUE(Bar()->isVisible());
  EXPECT_EQ(CurrentSlot(), 7);
}

// In the list view the scroll bar spans the matches, and its thumb, the page
// keys and a sort stay among them.
TEST_F(FilterTest, TheScrollBarPagesAndASortGoAmongTheMatchesInTheList) {
  std::vector<TNameRecord> Records;
  std::vector<int32_t> Marked;
  for (int i = 0; i < 600; ++i) {
    const bool Mark = i % 4 == 1;
    Records.push_back({i, std::to_string(1000 - i) + (Mark ? "Marquez" : "Lee"), "Ann"});
    if (Mark) Marked.push_back(i);
  }
  Start(Records);
  ShowList();
  Filter("marq");
  ASSERT_EQ(ShownSlots(), Marked);
  ASSERT_TRUE(GridBar()->isVisible());
  EXPECT_EQ(GridBar()->maximum(), 150);
  GridBar()->setSliderDown(true);
  GridBar()->setValue(100);
  GridBar()->setSliderDown(false);
  ProcessEvents();
  EXPECT_EQ(Form->Current(), 100);
  EXPECT_EQ(CurrentSlot(), Marked[100]);
  for (int32_t Row = 1; Row <= Form->RowsFilled(); ++Row)
    EXPECT_TRUE(Form->Grid()->Cell(Form->FieldColumn(1) - 1, Row).endsWith("Marquez"));
  Form->FocusView();
  Press(QKeySequence(Qt::Key_PageDown));
  EXPECT_GT(Form->Current(), 100);
  EXPECT_EQ(CurrentSlot(), Marked[static_cast<size_t>(Form->Current())]);
  // Sorted on LastName the numbers before the names run up ("403Marquez"
  // first): the last match in the file comes first.
  Form->SetSortField(1);
  std::vector<int32_t> Descending(Marked.rbegin(), Marked.rend());
  EXPECT_EQ(ShownSlots(), Descending);
  Press(kFileOrderKey);
  EXPECT_EQ(ShownSlots(), Marked);
}

TEST_F(FilterTest, AnEditedRecordStaysShownUntilTheFilterIsAppliedAgain) {
  for (const bool Sorted : {false, true}) {
    SCOPED_TRACE(Sorted ? "sorted" : "file order");
    Start(People());
    if (Sorted) Form->SetSortField(1);
    Filter("smith");
    Form->GoToRecord(Form->ShownRecords().PositionOf(2));
    TypeLastName("Jones");
    Press(kNextKey);
    EXPECT_EQ(Slot(2).LastName, "Jones");
    EXPECT_EQ(Form->ShownRecords().Count(), 3);
    if (Sorted) Form->SetSortField(1);  // a sort keeps it as well
    EXPECT_EQ(Form->ShownRecords().Count(), 3);
    Filter("smith");
    EXPECT_EQ(ShownSlots(), (std::vector<int32_t>{5, 7}));
    TearDown();
    SetUp();
  }
}

// Records saved while filtered stay shown whether they match or not; the bar
// counts those shown and those that match apart, until Enter applies the
// filter again.
TEST_F(FilterTest, RecordsSavedWhileFilteredAreCountedApartFromTheMatches) {
  Start(People());
  Filter("smith");
  Form->GoToRecord(Form->ShownRecords().PositionOf(2));
  TypeLastName("Jones");
  Press(kNextKey);
  EXPECT_EQ(BarStatus(), "3 shown, 2 match; Enter applies again");
  Form->Append();
  TypeLastNameInView("Brand new");
  Press(kPrevKey);
  EXPECT_EQ(BarStatus(), "4 shown, 2 match; Enter applies again");
  // Matching again, the record counts as a match again.
  Form->GoToRecord(Form->ShownRecords().PositionOf(2));
  TypeLastName("Smithson");
  Press(kNextKey);
  EXPECT_EQ(BarToScreenReader(), "4 shown, 3 match; Enter applies again");
  Form->GoToRecord(Form->ShownRecords().PositionOf(7));
  TypeLastName("Lee7");
  Press(kNextKey);
  Form->GoToRecord(Form->ShownRecords().PositionOf(2));
  TypeLastName("Jones");
  Press(kNextKey);
  EXPECT_EQ(BarStatus(), "4 shown, 1 matches; Enter applies again");
  QTest::keyClick(Bar()->FilterText, Qt::Key_Return);
  ProcessEvents();
  EXPECT_EQ(BarStatus(), "1 record matches");
  EXPECT_EQ(ShownSlots(), (std::vector<int32_t>{5}));
}

// The window's own import, and another copy's new records once the window
// notices them as it notices the record count: those that match join the
// records shown, and the counts follow.
TEST_F(FilterTest, RecordsAddedByAnImportOrAnotherCopyJoinTheFilterWhenTheyMatch) {
  Start(People());
  Filter("smith");
  Import({"Smithy,New", "Other,Name", "Ann,Blacksmith"});
  EXPECT_EQ(ShownSlots(), (std::vector<int32_t>{2, 5, 7, 10, 12}));
  EXPECT_EQ(BarStatus(), "5 records match");
  EXPECT_EQ(Position().section(' ', 3, 3), "5");

  QProcess Writer;
  Writer.start(WriterPath(), {QString::fromStdString(Folder()), "smithy", "2"});
  ASSERT_TRUE(Writer.waitForFinished(30000));
  ASSERT_EQ(Writer.exitCode(), 0) << Writer.readAllStandardError().toStdString();
  QProcess Other;
  Other.start(WriterPath(), {QString::fromStdString(Folder()), "other", "1"});
  ASSERT_TRUE(Other.waitForFinished(30000));
  ASSERT_EQ(SlotCount(), 16);
  for (int Wait = 0; Wait < 40 && Form->ShownRecords().Count() < 7; ++Wait) QTest::qWait(100);
  EXPECT_EQ(ShownSlots(), (std::vector<int32_t>{2, 5, 7, 10, 12, 13, 14}));
  EXPECT_EQ(BarStatus(), "7 records match");
  EXPECT_EQ(Position(), "Record 1 of 7 (filter: 16 records in the table)");
}

TEST_F(FilterTest, ANewRecordAddedWhileFilteredIsShownInBothViews) {
  for (const bool List : {false, true}) {
    SCOPED_TRACE(List ? "list" : "form");
    Start(People());
    if (List) ShowList();
    Filter("smith");
    Form->Append();
    EXPECT_EQ(Position(), "New record (filter: 10 records in the table)");
    TypeLastNameInView("Brand new");
    Form->Post();
    ProcessEvents();
    EXPECT_EQ(SlotCount(), 11);
    EXPECT_EQ(ShownSlots(), (std::vector<int32_t>{2, 5, 7, 10}));
    EXPECT_EQ(CurrentSlot(), 10);
    Press(kFirstKey);
    Press(kLastKey);
    EXPECT_EQ(ShownLastName(), "Brand new");
    TearDown();
    SetUp();
  }
}

// A new record saved while filtered is shown; Undo takes it out of the table
// and of the records shown, Redo shows it again. An import taken back takes
// its records off and leaves the records shown as they were, in both orders.
TEST_F(FilterTest, ANewRecordOrAnImportTakenBackLeavesTheRecordsShownInBothOrders) {
  for (const bool Sorted : {false, true}) {
    SCOPED_TRACE(Sorted ? "sorted" : "file order");
    Start(People());
    if (Sorted) Form->SetSortField(1);
    Filter("smith");
    const std::vector<int32_t> Before = ShownSlots();
    Form->Append();
    TypeLastNameInView("Brand new");
    Form->Post();
    ProcessEvents();
    EXPECT_EQ(Form->ShownRecords().Count(), 4);
    Form->FocusView();
    Press(kUndoKey);
    EXPECT_EQ(SlotCount(), 10);
    EXPECT_EQ(ShownSlots(), Before);
    Press(kRedoKey);
    EXPECT_EQ(SlotCount(), 11);
    EXPECT_EQ(Form->ShownRecords().Count(), 4);
    EXPECT_EQ(CurrentSlot(), 10);
    EXPECT_EQ(ShownLastName(), "Brand new");
    const std::vector<int32_t> WithNew = ShownSlots();
    Import({"Smithson,Ann", "Zed,Bo", "Aaron,Cy"});
    ASSERT_EQ(SlotCount(), 14);
    Press(kUndoKey);
    EXPECT_EQ(SlotCount(), 11);
    EXPECT_EQ(ShownSlots(), WithNew);
    Press(kUndoKey);
    EXPECT_EQ(SlotCount(), 10);
    EXPECT_EQ(ShownSlots(), Before);
    EXPECT_TRUE(Form->ShownRecords().Filtered());
    TearDown();
    SetUp();
  }
}

TEST_F(FilterTest, APendingEditThatCannotBeSavedKeepsTheFilterAsItIs) {
  Start(People());
  Filter("smith");
  Press(kNextKey);
  TypeLastName("Zed");
  Faults.FailAt(TFileCall::Write, 1, TFault::Error, true);
  Bar()->FilterText->setFocus();
  Press(QKeySequence(Qt::Key_Escape));
  EXPECT_TRUE(Form->ShownRecords().Filtered());
  EXPECT_TRUE(Bar()->isVisible());
  EXPECT_TRUE(BarStatus().startsWith("Not saved")) << BarStatus().toStdString();
  EXPECT_EQ(CurrentSlot(), 5);
  Filter("lee");
  EXPECT_EQ(ShownSlots(), (std::vector<int32_t>{2, 5, 7}));
  EXPECT_TRUE(Form->Modified());
}

// A delete takes the shown record out of the table and of the filter; the
// cursor then shows the next match. Undo puts it back where it was shown,
// also in a sort order; the edits of an undo step land on the shown record.
TEST_F(FilterTest, DeleteAndUndoWorkOnTheShownRecordInBothViewsAndOrders) {
  for (const bool List : {false, true})
    for (const bool Sorted : {false, true}) {
      SCOPED_TRACE(std::string(List ? "list" : "form") + (Sorted ? ", sorted" : ", file order"));
      Start(People());
      if (List) ShowList();
      if (Sorted) Form->SetSortField(1);
      Filter("smith");
      Form->GoToRecord(Form->ShownRecords().PositionOf(2));  // Smith
      Form->FocusView();
      Press(kDeleteRecordKey);
      EXPECT_EQ(SlotCount(), 9);
      // Slots after the deleted one moved down: Goldsmith is in 4, SMITHERS in 6.
      EXPECT_EQ(ShownSlots(), Sorted ? (std::vector<int32_t>{4, 6}) : (std::vector<int32_t>{4, 6}));
      EXPECT_EQ(ShownLastName(), Sorted ? "SMITHERS" : "Lee5");
      EXPECT_EQ(Position(), "Record " + QString::number(Form->Current() + 1) +
                                " of 2 (filter: 9 records in the table)");
      Press(kUndoKey);
      EXPECT_EQ(SlotCount(), 10);
      EXPECT_EQ(ShownSlots(),
                Sorted ? (std::vector<int32_t>{5, 2, 7}) : (std::vector<int32_t>{2, 5, 7}));
      EXPECT_EQ(CurrentSlot(), 2);
      EXPECT_EQ(ShownLastName(), "Smith");
      // An edit taken back is written to the record shown, which stays shown.
      TypeLastNameInView("Smyth");
      Form->Post();
      Press(kUndoKey);
      EXPECT_EQ(Slot(2).LastName, "Smith");
      EXPECT_EQ(Form->ShownRecords().Count(), 3);
      EXPECT_EQ(CurrentSlot(), 2);
      TearDown();
      SetUp();
    }
}

TEST_F(FilterTest, FindLooksOnlyAmongTheRecordsShown) {
  Start(People());
  Filter("smith");
  Form->GoToRecord(0);
  // "Lee" is in every name, but only Goldsmith's record (Lee5) is shown.
  EXPECT_EQ(TFormCommands::Of(*Form).Finder().FindRecord("lee", TSearchDirection::Forward, true),
            TFindOutcome::Found);
  EXPECT_EQ(CurrentSlot(), 5);
  EXPECT_EQ(TFormCommands::Of(*Form).Finder().FindRecord("100", TSearchDirection::Forward, true),
            TFindOutcome::NotFound);
}

// What the form hands on as "the records it shows" follows the filter: the
// list to print or write as PDF, and the CSV export.
TEST_F(FilterTest, TheListToPrintAndTheCsvExportHoldOnlyTheRecordsShown) {
  for (const bool Sorted : {false, true}) {
    SCOPED_TRACE(Sorted ? "sorted" : "file order");
    Start(People());
    if (Sorted) Form->SetSortField(1);
    Filter("smith");
    TFormRows Rows(*Form, TNameLayout{});
    ASSERT_EQ(Rows.Count(), 3);
    TListRow Row;
    ASSERT_TRUE(Rows.Fetch(0, Row));
    EXPECT_EQ(Row.LastName, Sorted ? "Lee5" : "Smith");
    EXPECT_FALSE(Rows.Fetch(3, Row));
    const QString Path = QString::fromStdString(Folder() + "/shown.csv");
    ASSERT_TRUE(ExportCsvFile(*Form, Path, Form2).Done);
    QFile Csv(Path);
    ASSERT_TRUE(Csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> Lines = Csv.readAll().trimmed().split('\n');
    EXPECT_EQ(Lines.size(), 4);  // the titles and three records
    EXPECT_TRUE(Lines.value(1).contains(Sorted ? "Lee5" : "Smith"));
    TearDown();
    SetUp();
  }
}

// While a filter is on, Export…, Export as PDF… and Print… ask which
// records: a backup made from the menu holds every record unless the user
// chose the filter's; the page head and the status bar say what it holds.
TEST_F(FilterTest, OutputsAskWhichRecordsAndSayWhatTheyHold) {
  Start(People());
  Form->SetSortField(1);
  Filter("smith");
  const QString Holds = "Filter: smith \u00B7 sorted by LastName \u00B7 3 of 10 records";
  for (const bool All : {true, false}) {
    SCOPED_TRACE(All ? "all" : "shown");
    const QString Path = QString::fromStdString(Folder() + "/names.csv");
    QFile::remove(Path);
    QStringList Asked;
    QTimer Poll;
    Poll.setInterval(10);
    QObject::connect(&Poll, &QTimer::timeout, [&] {
      QWidget* Modal = QApplication::activeModalWidget();
      if (auto* Dialog = qobject_cast<QFileDialog*>(Modal)) {
        Dialog->setDirectory(QString::fromStdString(Folder()));
        Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText("names.csv");
        static_cast<QDialog*>(Dialog)->accept();
      } else if (auto* Box = qobject_cast<QMessageBox*>(Modal)) {
        Asked << Box->objectName();
        for (QAbstractButton* Button : Box->buttons())
          if (Button->objectName() == (All ? "AllRecords" : "ShownRecords")) {
            Asked << Button->text();
            Button->click();
          }
      }
    });
    Poll.start();
    FileItem("Export…")->trigger();
    Poll.stop();
    EXPECT_EQ(Asked,
              (QStringList{"CsvScope", All ? "All 10 records" : "The 3 records the filter shows"}));
    QFile Csv(Path);
    ASSERT_TRUE(Csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> Lines = Csv.readAll().trimmed().split('\n');
    EXPECT_EQ(Lines.size(), All ? 11 : 4);
    EXPECT_TRUE(Lines.value(1).contains(All ? "Lee0" : "Lee5")) << "sorted by LastName";
    EXPECT_EQ(Form2->RecordStatus->currentMessage(),
              All ? "10 records exported. All 10 records \u00B7 sorted by LastName"
                  : QString("3 records exported. ") + Holds);
    Form2->RecordStatus->clearMessage();
  }
  // The list's rows, every one or the filter's, and its pages' head.
  EXPECT_EQ(TFormRows(*Form, TNameLayout{}, true).Count(), 10);
  EXPECT_EQ(TFormRows(*Form, TNameLayout{}).Count(), 3);
  EXPECT_EQ(OutputScopeWords(*Form, TOutputScope::Shown), Holds);
  const QString Pdf = QString::fromStdString(Folder() + "/names.pdf");
  EXPECT_EQ(ExportPdfFile(*Form, Pdf, Form2, 500, TOutputScope::Shown).Holds, Holds);
  // Without a filter nothing is asked, and nothing added.
  Bar()->Close();
  ASSERT_FALSE(Form->ShownRecords().Filtered());
  EXPECT_EQ(AskOutputScope(*Form, "Export", "Csv", Form2), TOutputScope::All);
  EXPECT_EQ(OutputScopeWords(*Form, TOutputScope::All), "");
}

TEST_F(FilterTest, ALongPassShowsItsProgressAndEscStopsItWithTheFilterAsItWas) {
  std::vector<TNameRecord> Records;
  for (int i = 0; i < 5000; ++i) Records.push_back({i, "Lee" + std::to_string(i), "Ann"});
  Start(Records);
  Filter("lee49");
  ASSERT_EQ(Form->ShownRecords().Count(), 111);
  Bar()->SetProgressAfter(0);
  Bar()->SetSecondsPerRecord(1);  // only Return filters
  Bar()->FilterText->selectAll();
  TypeKeys("lee");
  bool Shown = false;
  // Runs inside the pass, from the progress's own event processing.
  QTimer::singleShot(0, Form, [&] {
    auto* Progress = Form2->findChild<QProgressDialog*>(QStringLiteral("FilterProgress"));
    Shown = Progress && Progress->isVisible();
    if (Progress) QTest::keyClick(Progress, Qt::Key_Escape);
  });
  QTest::keyClick(Bar()->FilterText, Qt::Key_Return);
  ProcessEvents();
  EXPECT_TRUE(Shown);
  EXPECT_EQ(BarStatus(), "Stopped");
  EXPECT_EQ(Form->ShownRecords().Count(), 111);
  EXPECT_EQ(Form2->findChild<QProgressDialog*>(QStringLiteral("FilterProgress")), nullptr);
}

}  // namespace
