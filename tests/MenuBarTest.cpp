// The main window's menu bar: File, Edit, View and Help with their mnemonics,
// each item a command that works and shows its key, no key claimed by two
// commands, the list of every key the program has, and About.
#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTableWidget>
#include <QToolBar>
#include <map>
#include <set>
#include <utility>

#include "app/uHelpDialogs.h"
#include "support/MainWindowFixture.h"

// Drives the main window by its menu bar and then checks the state of the record form inside it.
// Start opens the window with a given set of records and has to come first, since the helpers
// reach the actions through Form2. They look actions up by the text the user sees, so a renamed
// item fails the lookup before any behaviour is checked. Choose triggers an item, while Press
// sends its key; both routes have to end in the same state. Steps inside a test build on each
// other, so their order matters.
class MenuBarTest : public TMainWindowTest {
 protected:
  // Compares the raw title, ampersand included: "&File" finds a menu, "File" does not. A miss
  // records a failure without ending the test and returns null.
  QMenu* Menu(const QString& Title) const {
    for (QAction* Item : Form2->menuBar()->actions())
      if (Item->text() == Title) return Item->menu();
    ADD_FAILURE() << "no menu " << Title.toStdString();
    return nullptr;
  }
  // The item whose text, without its mnemonic, is Text, in any menu.
  QAction* Item(const QString& Text) const {
    // Every ampersand is removed before comparing, so "E&xit" would match "Exit". The search
    // covers one level below the titles, the first match wins, and each title must have a menu
    // because it is dereferenced unchecked.
    for (QAction* Title : Form2->menuBar()->actions())
      for (QAction* Item : Title->menu()->actions())
        if (QString(Item->text()).remove('&') == Text) return Item;
    ADD_FAILURE() << "no menu item " << Text.toStdString();
    return nullptr;
  }
  std::vector<QAction*> AllItems() const {
    std::vector<QAction*> Items;
    for (QAction* Title : Form2->menuBar()->actions())
      for (QAction* Item : Title->menu()->actions())
        if (!Item->isSeparator()) Items.push_back(Item);
    return Items;
  }
  void Choose(const QString& Text) {
    QAction* Command = Item(Text);
    // An ASSERT in a helper returns from the helper alone; the calling test records the failure
    // and goes on with its next line.
    ASSERT_NE(Command, nullptr);
    // Triggering a disabled action does nothing, so a greyed item is reported here by name rather
    // than as a puzzling wrong state later.
    ASSERT_TRUE(Command->isEnabled()) << Text.toStdString();
    Command->trigger();
    ProcessEvents();
  }
  static std::vector<TNameRecord> People(int Count) {
    std::vector<TNameRecord> Records;
    // Last names fall as the IDs rise: record 0 is L99 and record 29 is L70. Up to 90 records the
    // number keeps two digits, so text order and number order agree.
    for (int i = 0; i < Count; ++i) Records.push_back({i, "L" + std::to_string(99 - i), "F"});
    return Records;
  }
};

TEST_F(MenuBarTest, FileEditViewAndHelpCarryTheUsualMnemonics) {
  Start(Three());
  QStringList Titles;
  for (QAction* Title : Form2->menuBar()->actions()) Titles << Title->text();
  EXPECT_EQ(Titles, (QStringList{"&File", "&Edit", "&View", "&Help"}));
  for (const QString& Title : Titles) {
    QStringList Mnemonics;
    for (QAction* Item : Menu(Title)->actions()) {
      // The view commands are the window menu's own, whose texts stay as they are.
      if (Item->isSeparator() || Item == Form->MenuCommand(cmViewAsForm) ||
          Item == Form->MenuCommand(cmViewAsList))
        continue;
      // The position is -1 when the text has no ampersand, which the next check catches before the
      // letter after it is read.
      const qsizetype At = Item->text().indexOf('&');
      ASSERT_GE(At, 0) << Item->text().toStdString() << " has a mnemonic";
      // Lower case makes "&N" and "&n" count as the same mnemonic, as they do on the keyboard.
      Mnemonics << Item->text().mid(At + 1, 1).toLower();
    }
    // removeDuplicates returns how many entries it dropped, so 0 means that the letters within
    // this menu all differ. The same letter may appear in two different menus.
    EXPECT_EQ(Mnemonics.removeDuplicates(), 0)
        << Title.toStdString() << ": " << Mnemonics.join(' ').toStdString();
  }
}

TEST_F(MenuBarTest, EveryCommandWorksFromTheMenu) {
  Start(People(30));
  struct TStep {
    const char* Item;
    int32_t Current;
    bool List;
    int32_t SortField;
    bool Inserting;
  };
  // Each step starts where the one before ended: 0, 1, 29, 28, 0 and so on. The sorts stand
  // between the two view changes because they are enabled in list view only, and File Order needs
  // a sort to undo. New Record ends on 30, one past the last of records 0 to 29.
  const std::vector<TStep> Steps = {
      {"Next Record", 1, false, -1, false},      {"Last Record", 29, false, -1, false},
      {"Previous Record", 28, false, -1, false}, {"First Record", 0, false, -1, false},
      {"View As List", 0, true, -1, false},      {"Last Record", 29, true, -1, false},
      {"Sort by Column", 29, true, 0, false},    {"File Order", 29, true, -1, false},
      {"View As Form", 29, false, -1, false},    {"New Record", 30, false, -1, true},
  };
  for (const TStep& Step : Steps) {
    SCOPED_TRACE(Step.Item);
    Choose(Step.Item);
    EXPECT_EQ(Form->Current(), Step.Current);
    EXPECT_EQ(ListView(), Step.List);
    EXPECT_EQ(Form->SortField(), Step.SortField);
    EXPECT_EQ(Form->Inserting(), Step.Inserting);
  }
  // Exit comes last because it closes the window, here with the new record still being inserted.
  Choose("Exit");
  EXPECT_FALSE(Form2->isVisible());
}

// A key that two shortcuts claim in one window does nothing at all, so each
// key has one command; the menu shows the toolbar's keys without taking them.
TEST_F(MenuBarTest, MenuItemsShowTheirKeysAndNoKeyBelongsToTwoCommands) {
  Start(Three());
  // An empty sequence means that the item must show no key at all.
  const std::map<QString, QKeySequence> Shown = {{"New Record", kNewRecordKey},
                                                 {"Next Record", kNextKey},
                                                 {"Previous Record", kPrevKey},
                                                 {"First Record", kFirstAltKey},
                                                 {"Last Record", kLastAltKey},
                                                 {"View As Form", kViewAsFormKey},
                                                 {"View As List", kViewAsListKey},
                                                 {"Sort by Column", kSortByColumnKey},
                                                 {"File Order", kFileOrderKey},
                                                 {"Exit", kExitKey},
                                                 {"Keyboard Shortcuts", kKeysHelpKey},
                                                 {"Print…", kPrintKey},
                                                 {"Export as PDF…", {}},
                                                 {"Print Preview…", {}}};
  for (const auto& [Text, Key] : Shown) {
    QAction* Command = Item(Text);
    ASSERT_NE(Command, nullptr);
    EXPECT_EQ(Command->shortcut(), Key) << Text.toStdString();
  }
  // This compares pointers: the menu holds the very action of the form, not a second one with the
  // same text and key, so both share one enabled state.
  EXPECT_EQ(Item("View As Form"), Form->MenuCommand(cmViewAsForm)) << "one command, one key";
  EXPECT_EQ(Item("View As List"), Form->MenuCommand(cmViewAsList));

  // Counts the claims on each key, alternatives included. Actions with the widget context are left
  // out since they only display a key, and the buttons that really own those keys are added
  // instead. Next Record thus counts once, through bNext.
  std::map<QKeySequence, int> Claims;
  for (QAction* Command : AllItems())
    if (Command->shortcutContext() != Qt::WidgetShortcut)
      for (const QKeySequence& Key : Command->shortcuts()) ++Claims[Key];
  for (QPushButton* Button : {Form2->bInsert, Form2->Sheetview, Form2->bNext, Form2->bPrev})
    ++Claims[Button->shortcut()];
  for (const auto& [Key, Count] : Claims) EXPECT_EQ(Count, 1) << Key.toString().toStdString();

  // A shown-only key still works, through its button, from anywhere.
  Press(kNextKey);
  EXPECT_EQ(Form->Current(), 1);
  Press(kViewAsListKey);
  EXPECT_TRUE(ListView());
  Press(kViewAsFormKey);
  EXPECT_FALSE(ListView());
}

// The key a menu item shows works in either view, also with the focus in the
// edit box, which keeps Ctrl+Home and Ctrl+End for its text cursor.
TEST_F(MenuBarTest, TheFirstAndLastRecordKeysTheMenuShowsWorkInTheEditBox) {
  Start(Three());
  for (const bool List : {false, true}) {
    SCOPED_TRACE(List ? "list view" : "form view");
    if (List) Press(kViewAsListKey);
    ASSERT_EQ(ListView(), List);
    // The middle one of three records lets both moves show: Last goes from 1 to 2, First from 2 to
    // 0.
    Form->GoToRecord(1);
    if (!List) Form->Edit1->setFocus();
    // The key is read from the item itself, so what is tested is the key the user sees there.
    Press(Item("Last Record")->shortcut());
    EXPECT_EQ(Form->Current(), 2);
    Press(Item("First Record")->shortcut());
    EXPECT_EQ(Form->Current(), 0);
  }
}

TEST_F(MenuBarTest, TheListViewsSortsAreGreyedInFormView) {
  Start(Three());
  EXPECT_FALSE(Item("Sort by Column")->isEnabled());
  EXPECT_FALSE(Item("File Order")->isEnabled());
  EXPECT_FALSE(Item("View As Form")->isEnabled());
  Press(kViewAsListKey);
  EXPECT_TRUE(Item("Sort by Column")->isEnabled());
  EXPECT_FALSE(Item("File Order")->isEnabled()) << "the form is in file order";
  EXPECT_FALSE(Item("View As List")->isEnabled());
  // The check follows with no ProcessEvents between, so the item has to be enabled by the time
  // this call returns.
  Form->SetSortField(1);
  EXPECT_TRUE(Item("File Order")->isEnabled());
}

TEST_F(MenuBarTest, TheKeysListNamesEveryKeyOfTheProgram) {
  Start(Three());
  Press(kKeysHelpKey);
  auto* Dialog = Form2->findChild<TKeysDialog*>();
  ASSERT_NE(Dialog, nullptr);
  EXPECT_TRUE(Dialog->isVisible());
  auto* Table = Dialog->findChild<QTableWidget*>();
  ASSERT_NE(Table, nullptr);
  QStringList Listed;
  // One cell can hold several keys, so "Up, Down" becomes two entries and each key is then looked
  // up whole.
  for (int Row = 0; Row < Table->rowCount(); ++Row)
    Listed << Table->item(Row, 0)->text().split(QStringLiteral(", "));
  const auto ExpectListed = [&](const QKeySequence& Key, const std::string& Whose) {
    // The table is compared in the platform's own key notation; the failure message uses the
    // portable one.
    EXPECT_TRUE(Listed.contains(Key.toString(QKeySequence::NativeText)))
        << Key.toString().toStdString() << " of " << Whose;
  };
  for (QAction* Command : AllItems())
    for (const QKeySequence& Key : Command->shortcuts())
      ExpectListed(Key, Command->text().toStdString());
  for (QPushButton* Button : {Form2->bInsert, Form2->Sheetview, Form2->bNext, Form2->bPrev})
    ExpectListed(Button->shortcut(), Button->text().toStdString());
  // Keys that belong to no menu item: the grid's, the panes', the window menu's.
  for (const char* Key : {"Up", "Down", "PgUp", "PgDown", "Tab", "Shift+Tab", "F2", "Esc", "F6",
                          "Shift+F6", "Alt+-", "Ctrl+Home", "Ctrl+End", "Alt+Home", "Alt+End"})
    ExpectListed(QKeySequence(QString::fromLatin1(Key)), "the program");

  Choose("Keyboard Shortcuts");
  // The first dialog is still open at this point, so a second request must not create another.
  EXPECT_EQ(Form2->findChildren<TKeysDialog*>().size(), 1) << "asked again, the open list shows";
}

// The list fits its dialog: no column off to the right, no text cut; long
// texts wrap onto more lines of a higher row.
TEST_F(MenuBarTest, TheKeysListShowsEveryTextWholeWithinItsDialog) {
  Start(Three());
  Press(kKeysHelpKey);
  auto* Dialog = Form2->findChild<TKeysDialog*>();
  ASSERT_NE(Dialog, nullptr);
  // Column widths and row heights are measured below, so the dialog has to be laid out and on
  // screen first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Dialog));
  auto* Table = Dialog->findChild<QTableWidget*>();
  ASSERT_NE(Table, nullptr);
  EXPECT_LE(Table->horizontalHeader()->length(), Table->viewport()->width());
  EXPECT_LE(Dialog->width(), Dialog->screen()->availableGeometry().width());
  // Item views inset their text by this margin on both sides, so the room for text is the column
  // width less twice the margin.
  const int Margin = Table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1;
  int Wrapped = 0;
  for (int Row = 0; Row < Table->rowCount(); ++Row)
    for (int Col = 0; Col < Table->columnCount(); ++Col) {
      const QString Text = Table->item(Row, Col)->text();
      const QRect Cell(0, 0, Table->columnWidth(Col), Table->rowHeight(Row));
      // The text is laid out again in the cell's inner width. Lines that do not fit make the
      // result higher than the cell, and a word too long to break makes it wider, so the two
      // checks below catch both kinds of cut.
      const QRect Needed = Table->fontMetrics().boundingRect(
          Cell.adjusted(Margin, 0, -Margin, 0), Qt::TextWordWrap | Qt::AlignLeft, Text);
      EXPECT_LE(Needed.width(), Cell.width() - 2 * Margin) << Text.toStdString();
      EXPECT_LE(Needed.height(), Cell.height()) << Text.toStdString();
      if (Needed.height() > Table->fontMetrics().height()) ++Wrapped;
    }
  EXPECT_GT(Wrapped, 0) << "the longest texts wrap rather than widen the dialog";
  // Rows with the same keys tell where each one works.
  std::set<std::pair<QString, QString>> KeysAndPlace;
  // insert reports false in its second member when the pair is already there, so two rows may
  // share their keys only if their third column differs.
  for (int Row = 0; Row < Table->rowCount(); ++Row)
    EXPECT_TRUE(
        KeysAndPlace.insert({Table->item(Row, 0)->text(), Table->item(Row, 2)->text()}).second)
        << Table->item(Row, 0)->text().toStdString();
  Dialog->close();
}

TEST_F(MenuBarTest, AboutShowsTheProgramsNameVersionAndLicence) {
  Start(Three());
  Choose("About nameform");
  // The box is looked up after Choose has returned and must still be visible, so the command has
  // to open it without waiting for it to close.
  auto* Box = Form2->findChild<QMessageBox*>(QStringLiteral("About"));
  ASSERT_NE(Box, nullptr);
  EXPECT_TRUE(Box->isVisible());
  const QString Text = Box->text() + Box->informativeText();
  EXPECT_TRUE(Text.contains(QStringLiteral("nameform"))) << Text.toStdString();
  // The anchors demand exactly three groups of digits: "1.2.3" passes, "1.2" does not.
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(ProgramVersion()).hasMatch())
      << ProgramVersion().toStdString();
  EXPECT_TRUE(Text.contains(ProgramVersion()));
  EXPECT_TRUE(Text.contains(QStringLiteral("Licence"))) << Text.toStdString();
  Box->close();
}

TEST_F(MenuBarTest, ExitSavesThePendingEditAndCloses) {
  Start(Three());
  Form->Edit1->setFocus();
  // With the old name selected, the typed letters replace it instead of being added to it.
  Form->Edit1->selectAll();
  QTest::keyClicks(Form->Edit1, "Zoe");
  // The cursor never leaves the record after the typing, so the save checked below has to come
  // from closing.
  Press(kExitKey);
  EXPECT_FALSE(Form2->isVisible());
  EXPECT_EQ(Slot(0).LastName, "Zoe");
}
