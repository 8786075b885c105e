// The string grid as the list view drives it: a 10-pixel indicator column,
// 16-pixel rows in an 11-pixel font, cells written by the program, and the
// subclass hooks for keys, scroll commands and button releases.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolTip>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "widgets/Cp1252.h"
#include "widgets/TStringGrid.h"

namespace {

// The expected pixel positions below are computed from these three sizes, which SetUp gives the
// grid. The columns after the first keep the grid's own default width, so ColWidth has to match
// it.
constexpr int Col0Width = 10;
constexpr int ColWidth = 64;
constexpr int RowHeight = 16;

// Records what reaches the three subclass hooks and lets a test step in through a callback. The
// lists grow until a test clears them, so a loop over cases has to empty them between rounds.
class TProbeGrid : public TStringGrid {
 public:
  // Left empty, no key is swallowed: ChildKey then answers false and the grid handles the key
  // itself.
  std::function<bool(int Key)> SwallowKey;
  std::vector<int> KeysSeen;
  std::function<void(int Code, int Pos)> OnVScroll;
  std::vector<std::pair<int, int>> Scrolls;
  std::vector<QPoint> Releases;

  // The key is noted before the callback decides, so KeysSeen holds swallowed keys too.
  bool ChildKey(int Key, Qt::KeyboardModifiers) override {
    KeysSeen.push_back(Key);
    return SwallowKey && SwallowKey(Key);
  }
  // The command is noted before the callback runs, so a callback that sets the bar again does so
  // with its own report already in the list.
  void VScroll(int Code, int Pos) override {
    Scrolls.emplace_back(Code, Pos);
    if (OnVScroll) OnVScroll(Code, Pos);
  }
  void LButtonUp(QPoint Pos) override { Releases.push_back(Pos); }
};

// Middle of a cell in the grid's coordinates, from the sizes the list view sets.
QPoint CellCenter(int Col, int Row) {
  // Column 0 is narrower than the rest, so the others are counted from its right edge: cell (3, 5)
  // gives x = 10 + 2 * 64 + 32 = 170 and y = 5 * 16 + 8 = 88.
  const int X = Col == 0 ? Col0Width / 2 : Col0Width + (Col - 1) * ColWidth + ColWidth / 2;
  return QPoint(X, Row * RowHeight + RowHeight / 2);
}

struct TCellPos {
  int Col;
  int Row;
  bool operator==(const TCellPos&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show a cell as (col,row) in a
// failure message instead of as raw bytes.
void PrintTo(const TCellPos& P, std::ostream* Os) {
  *Os << "(" << P.Col << "," << P.Row << ")";
}

// GoogleTest builds a new fixture for each test, so handlers, cell texts and recorded lists do not
// carry over from one test to the next. Within a test that loops over cases they do, and the loop
// has to reset them.
class TGridFixture : public ::testing::Test {
 protected:
  // Builds a grid of 4 columns and 6 rows where row 0 holds titles and column 0 is the indicator,
  // leaving columns 1 to 3 and rows 1 to 5 for data. The cells take 202 by 96 pixels of the 300 by
  // 200, which leaves room for the vertical bar and a blank area to the right and below.
  void SetUp() override {
    Grid = std::make_unique<TProbeGrid>();
    // Cells that hold what a table holds: the Windows-1252 code page.
    Grid->SetTextRule({IsCp1252Text, QStringLiteral("Refused: \u201C%1\u201D (%2)")});
    Grid->SetColCount(4);
    Grid->SetRowCount(6);
    Grid->SetColWidth(0, Col0Width);
    Grid->SetDefaultRowHeight(RowHeight);
    // The form's font arrives after the sizes; rows must stay 16 pixels.
    QFont Font = Grid->font();
    Font.setPixelSize(11);
    Grid->setFont(Font);
    // Each text names its own place, such as F2 in the title of column 2 and c2r3 in the cell
    // below it at row 3. Column 0 gets no text.
    for (int R = 0; R < Grid->RowCount(); ++R)
      for (int C = 1; C < Grid->ColCount(); ++C)
        Grid->SetCell(C, R, R == 0 ? QString("F%1").arg(C) : QString("c%1r%2").arg(C).arg(R));
    Grid->ShowVertScrollBar(true);
    Grid->resize(300, 200);
    Grid->show();
    QApplication::setActiveWindow(Grid.get());
    // Key events go to the application's focus widget, and that is only dependable once the window
    // is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Grid.get()));
    Grid->setFocus();
    QApplication::processEvents();
  }

  TCellPos Current() const { return {Grid->Col(), Grid->Row()}; }

  // Looked up at each use because the focus moves into the editor when one opens and back when it
  // closes. With no focus widget the test is marked as failed, but the grid stands in so that the
  // caller has no null pointer to send events to.
  QWidget* Focus() const {
    QWidget* W = QApplication::focusWidget();
    EXPECT_NE(W, nullptr);
    return W ? W : Grid.get();
  }
  void Key(int K, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
    QTest::keyClick(Focus(), Qt::Key(K), Mods);
    QApplication::processEvents();
  }
  // Sends each character as its own key press, the way a keyboard would,
  // whatever the character (QTest's own helpers only carry Latin-1).
  void Type(const QString& Text) {
    // Focus() is asked again for each event: the first character may open an editor, and the
    // release and the characters after it then have to go there. The loop walks UTF-16 units, so a
    // character outside the basic plane arrives here as two presses. A letter carries its
    // capital's key code, anything else carries 0.
    for (QChar Ch : Text) {
      QKeyEvent Press(QEvent::KeyPress, Ch.isLetter() ? Ch.toUpper().unicode() : 0, Qt::NoModifier,
                      QString(Ch));
      QApplication::sendEvent(Focus(), &Press);
      QKeyEvent Release(QEvent::KeyRelease, Press.key(), Qt::NoModifier, QString(Ch));
      QApplication::sendEvent(Focus(), &Release);
    }
    QApplication::processEvents();
  }
  // A mouse action on whatever part of the grid lies under Pos.
  void Mouse(void (*Action)(QWidget*, Qt::MouseButton, Qt::KeyboardModifiers, QPoint, int),
             QPoint Pos) {
    // childAt gives the innermost visible child, so the event goes where a real mouse would
    // deliver it, with the point translated into that child's own coordinates. A failed ASSERT
    // here leaves this helper but not the test that called it.
    QWidget* Target = Grid->childAt(Pos);
    ASSERT_NE(Target, nullptr);
    Action(Target, Qt::LeftButton, Qt::NoModifier, Target->mapFrom(Grid.get(), Pos), -1);
    QApplication::processEvents();
  }
  void Click(QPoint Pos) { Mouse(&QTest::mouseClick, Pos); }
  // Null while the grid has no line edit among its descendants, so tests check it before reading
  // the text.
  QLineEdit* Editor() const { return Grid->findChild<QLineEdit*>(); }

  std::unique_ptr<TProbeGrid> Grid;
};

// One way of asking for the current cell to move, and where it should go.
struct TMove {
  // Shown through SCOPED_TRACE to tell which entry of the table failed.
  const char* Name;
  TCellPos From;
  TCellPos To;
  // Takes the base fixture because the class that fills the table is declared further down; the
  // entries cast to it.
  std::function<void(TGridFixture&)> Do;
};

// Reaches the fixture's helpers from the move table.
class TGridMovesFixture : public TGridFixture {
 public:
  // The helpers Key and Click are protected in TGridFixture, so the lambdas can reach them only
  // through a TGridMovesFixture. The static_cast holds because the tests run on a class derived
  // from it.
  static std::vector<TMove> Moves() {
    auto K = [](int Key, Qt::KeyboardModifiers M = Qt::NoModifier) {
      return [Key, M](TGridFixture& T) { static_cast<TGridMovesFixture&>(T).Key(Key, M); };
    };
    // From and To differ in each entry, so a move that did nothing cannot pass. The wrapping
    // entries skip the indicator column: Tab from (3, 2), the last column, lands on (1, 3), and
    // Shift+Tab from there goes back to (3, 2).
    return {
        {"SetRow",
         {2, 2},
         {2, 4},
         [](TGridFixture& T) { static_cast<TGridMovesFixture&>(T).SetRow(4); }},
        {"SetCol",
         {2, 2},
         {3, 2},
         [](TGridFixture& T) { static_cast<TGridMovesFixture&>(T).SetCol(3); }},
        {"Down", {2, 2}, {2, 3}, K(Qt::Key_Down)},
        {"Up", {2, 2}, {2, 1}, K(Qt::Key_Up)},
        {"Right", {2, 2}, {3, 2}, K(Qt::Key_Right)},
        {"Left", {2, 2}, {1, 2}, K(Qt::Key_Left)},
        {"Tab", {2, 2}, {3, 2}, K(Qt::Key_Tab)},
        {"ShiftTab", {2, 2}, {1, 2}, K(Qt::Key_Backtab, Qt::ShiftModifier)},
        {"TabWrapsToNextRow", {3, 2}, {1, 3}, K(Qt::Key_Tab)},
        {"ShiftTabWrapsToPreviousRow", {1, 3}, {3, 2}, K(Qt::Key_Backtab, Qt::ShiftModifier)},
        {"Home", {3, 2}, {1, 2}, K(Qt::Key_Home)},
        {"End", {1, 2}, {3, 2}, K(Qt::Key_End)},
        {"Click",
         {2, 2},
         {3, 5},
         [](TGridFixture& T) { static_cast<TGridMovesFixture&>(T).Click(CellCenter(3, 5)); }},
    };
  }
  void SetRow(int R) { Grid->SetRow(R); }
  void SetCol(int C) { Grid->SetCol(C); }
  // Puts the grid on a known cell before a move is tried. The handler goes first, since one left
  // over from the previous entry could record, redirect or refuse these two steps. SetCol and
  // SetRow then move one axis at a time, and the check at the end catches a start that did not
  // take.
  void Start(TCellPos P) {
    Grid->OnSelectCell = nullptr;
    Grid->SetCol(P.Col);
    Grid->SetRow(P.Row);
    ASSERT_EQ(Current(), P);
  }
};

// The scroll bar's parts, for clicks on them.
class TGridBarFixture : public TGridMovesFixture {
 protected:
  // Direct children only, so that a scroll bar belonging to a view nested inside the grid is not
  // picked up in its place.
  QScrollBar* Bar() const {
    return Grid->findChild<QScrollBar*>(QString(), Qt::FindDirectChildrenOnly);
  }
  // Asks the style where a part of the bar lies, with the bar's present range and position, so the
  // answer goes stale when those change. The rectangle is in the bar's own coordinates, as
  // ClickBar expects.
  QRect Part(QStyle::SubControl Which) const {
    // initStyleOption is protected in QScrollBar. The using declaration makes its name public
    // here, and the pointer taken through it still has the type of a QScrollBar member, so it can
    // be called on the plain bar without a cast.
    struct TAccess : QScrollBar {
      using QScrollBar::initStyleOption;
    };
    QStyleOptionSlider Opt;
    (Bar()->*(&TAccess::initStyleOption))(&Opt);
    return Bar()->style()->subControlRect(QStyle::CC_ScrollBar, &Opt, Which, Bar());
  }
  void ClickBar(QPoint Pos) {
    QTest::mouseClick(Bar(), Qt::LeftButton, Qt::NoModifier, Pos);
    QApplication::processEvents();
  }
};

// Every case of this file runs on the one shown grid.
using StringGridTest = TGridBarFixture;

// Holds each way of moving to one contract: the handler is asked once, with the target cell,
// before the move is made. For Down from (2, 2) the one entry recorded is target (2, 3) with (2,
// 2) still current.
TEST_F(StringGridTest, EveryMoveAsksOnSelectCellWhileTheOldCellIsCurrent) {
  for (const TMove& M : Moves()) {
    SCOPED_TRACE(M.Name);
    Start(M.From);
    std::vector<std::pair<TCellPos, TCellPos>> Asked;  // target, current while asked
    // Current() is read inside the handler, since after the move it would no longer show what the
    // handler could see. The handler leaves its third argument alone, and that lets the move go
    // ahead.
    Grid->OnSelectCell = [&](int C, int R, bool&) { Asked.push_back({{C, R}, Current()}); };
    M.Do(*this);
    ASSERT_FALSE(Asked.empty());
    EXPECT_EQ(Asked.front().first, M.To);
    EXPECT_EQ(Asked.front().second, M.From);
    EXPECT_EQ(Asked.size(), 1u) << "asked again for the same move";
    EXPECT_EQ(Current(), M.To);
  }
}

TEST_F(StringGridTest, ClearingCanSelectKeepsTheCurrentCell) {
  for (const TMove& M : Moves()) {
    SCOPED_TRACE(M.Name);
    Start(M.From);
    // The flag is passed by reference, and clearing it is how a handler refuses the move.
    Grid->OnSelectCell = [](int, int, bool& CanSelect) { CanSelect = false; };
    M.Do(*this);
    EXPECT_EQ(Current(), M.From);
    EXPECT_FALSE(Grid->Editing());
  }
}

// The list view's handler pages the table and moves the row itself; the cell
// the user or program asked for wins in the end.
TEST_F(StringGridTest, TargetWinsOverAMoveMadeInsideTheHandler) {
  // Traced for Down from (2, 2): the handler is asked for (2, 3), moves the row to 5 and then the
  // column to 3, each of which asks again, so the targets are (2, 3), (2, 5) and (3, 5). The grid
  // then still ends on (2, 3) without asking a fourth time.
  for (const TMove& M : Moves()) {
    SCOPED_TRACE(M.Name);
    Start(M.From);
    bool Inside = false;
    std::vector<TCellPos> Targets;
    Grid->OnSelectCell = [&](int C, int R, bool&) {
      Targets.push_back({C, R});
      // The two moves below call this handler again. The guard lets those inner calls be recorded
      // and stops them from moving further, which would recurse.
      if (Inside) return;
      Inside = true;
      // Row and column are picked to differ from the current ones, because a move to the current
      // cell is not asked about and the count of three would fall short. Row 4 serves when 5 is
      // itself the target, as in the Click entry.
      Grid->SetRow(R == 5 ? 4 : 5);
      Grid->SetCol(Grid->Col() == 3 ? 1 : 3);
      Inside = false;
    };
    M.Do(*this);
    ASSERT_EQ(Targets.size(), 3u);
    EXPECT_EQ(Targets.front(), M.To);
    EXPECT_EQ(Current(), M.To);
  }
}

TEST_F(StringGridTest, MovesOutsideTheDataCellsAreIgnored) {
  Grid->SetCol(2);
  Grid->SetRow(3);
  bool Asked = false;
  Grid->OnSelectCell = [&](int, int, bool&) { Asked = true; };
  // Index 0 is the fixed title row or indicator column, while row 6 and column 4 are the first
  // ones past the end. Each is dropped without asking the handler and without being pulled to the
  // nearest data cell.
  for (int R : {-1, 0, 6, 1000}) Grid->SetRow(R);
  for (int C : {-1, 0, 4}) Grid->SetCol(C);
  Grid->SetRow(3);  // already current
  EXPECT_FALSE(Asked);
  EXPECT_EQ(Current(), (TCellPos{2, 3}));
  // Tab from the last cell of the grid goes nowhere.
  Grid->OnSelectCell = nullptr;
  Grid->SetCol(3);
  Grid->SetRow(5);
  Key(Qt::Key_Tab);
  EXPECT_EQ(Current(), (TCellPos{3, 5}));
}

// The program pages by rewriting cells; the rows themselves never scroll,
// not even to bring a partly visible last row into full view.
TEST_F(StringGridTest, TheRowsNeverScroll) {
  Grid->SetRowCount(13);  // 13 rows of 16 pixels in 200: the last shows in part
  // Row 12 spans y 192 to 207, so its middle at 200 falls just outside the grid; the click goes to
  // y 198 instead, within the 8 pixels that show.
  const std::vector<std::pair<const char*, std::function<void()>>> Ways = {
      {"SetRow", [&] { Grid->SetRow(12); }},
      {"Click", [&] { Click(QPoint(CellCenter(1, 12).x(), 198)); }},
      {"Down", [&] { Key(Qt::Key_Down); }},
      {"CtrlEnd", [&] { Key(Qt::Key_End, Qt::ControlModifier); }},
      {"PageDown", [&] { Key(Qt::Key_PageDown); }},
  };
  for (const auto& [Name, Do] : Ways) {
    SCOPED_TRACE(Name);
    // Down moves a single row and so has to start next to the last one. The name is compared as a
    // std::string, since comparing two char pointers would compare addresses.
    Grid->SetRow(Name == std::string("Down") ? 11 : 1);
    Do();
    QApplication::processEvents();
    EXPECT_EQ(Grid->Row(), 12);
    // Had the rows scrolled, this point would lie over a later row than 1.
    EXPECT_EQ(Grid->MouseCoord(CellCenter(1, 1)), QPoint(1, 1));
  }
}

// The current cell is pulled in one axis at a time: from (3, 5) to (3, 2) when three rows are
// left, then to (2, 2) when three columns are left. These forced moves cannot be refused, so the
// handler is not asked.
TEST_F(StringGridTest, ShrinkingTheGridUnderTheCurrentCellMovesItToTheLastOne) {
  Grid->SetCol(3);
  Grid->SetRow(5);
  bool Asked = false;
  Grid->OnSelectCell = [&](int, int, bool&) { Asked = true; };
  Grid->SetRowCount(3);
  EXPECT_EQ(Current(), (TCellPos{3, 2}));
  Grid->SetColCount(3);
  EXPECT_EQ(Current(), (TCellPos{2, 2}));
  // A count of 0 is raised to 2, the title and one data row, so that there is still a data cell to
  // be current.
  Grid->SetRowCount(0);
  EXPECT_EQ(Grid->RowCount(), 2);
  EXPECT_EQ(Current(), (TCellPos{2, 1}));
  // Growing the grid again does not bring back the row the cell was on before.
  Grid->SetRowCount(8);
  EXPECT_EQ(Current(), (TCellPos{2, 1}));
  EXPECT_FALSE(Asked);
  // The view follows: the next key moves on from the new current cell.
  Key(Qt::Key_Down);
  EXPECT_EQ(Current(), (TCellPos{2, 2}));
}

TEST_F(StringGridTest, TypingReplacesTheCellAndReportsEveryChange) {
  Grid->SetCol(2);
  Grid->SetRow(3);
  std::vector<std::string> Reports;
  Grid->OnSetEditText = [&](int C, int R, const QString& Text) {
    EXPECT_EQ(C, 2);
    // By the time of the report, reading the cell gives the new text, so a handler may work from
    // either one.
    EXPECT_EQ(R, 3);
    EXPECT_EQ(Grid->Cell(C, R), Text) << "reported before it was stored";
    Reports.push_back(Text.toStdString());
  };
  // Four changes, four reports: a, ab, then a again after Backspace, then a€. The first character
  // has replaced the old text c2r3 instead of being added to it.
  Type("ab");
  EXPECT_TRUE(Grid->Editing());
  Key(Qt::Key_Backspace);
  Type("€");
  EXPECT_EQ(Reports, (std::vector<std::string>{"a", "ab", "a", "a€"}));
  EXPECT_EQ(Grid->Cell(2, 3), "a€");
}

// Both ways open the editor with the old text kept and the caret behind it, unselected, so typing
// x gives oldx. Typing without opening the editor first would have replaced the text.
TEST_F(StringGridTest, F2AndDoubleClickEditTheExistingText) {
  struct TCase {
    const char* Name;
    std::function<void()> Open;
  };
  const std::vector<TCase> Cases = {
      {"F2", [&] { Key(Qt::Key_F2); }},
      {"DoubleClick",
       [&] {
         Click(CellCenter(2, 3));
         Mouse(&QTest::mouseDClick, CellCenter(2, 3));
       }},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Grid->SetCol(2);
    Grid->SetRow(3);
    Grid->SetCell(2, 3, "old");
    Case.Open();
    ASSERT_TRUE(Grid->Editing());
    Type("x");
    EXPECT_EQ(Grid->Cell(2, 3), "oldx");
    // Closes the editor so that the next case starts without one.
    Key(Qt::Key_Escape);
    EXPECT_FALSE(Grid->Editing());
  }
}

// The double click lands on another cell than the current one, so it first needs a move. When the
// handler refuses that move, no editor may open, neither on the target nor on the old cell.
TEST_F(StringGridTest, DoubleClickOnARefusedCellOpensNoEditor) {
  Grid->SetCol(1);
  Grid->SetRow(1);
  Grid->OnSelectCell = [](int, int, bool& CanSelect) { CanSelect = false; };
  Mouse(&QTest::mouseDClick, CellCenter(2, 3));
  EXPECT_FALSE(Grid->Editing());
  EXPECT_EQ(Current(), (TCellPos{1, 1}));
}

TEST_F(StringGridTest, TypedTextSurvivesWhateverEndsTheEditButEscape) {
  struct TCase {
    const char* Name;
    std::function<void()> End;
  };
  // In the shrinking case 4 rows leave rows 0 to 3, so the edited cell in row 3 still exists and
  // its text can be checked.
  const std::vector<TCase> Cases = {
      {"Enter", [&] { Key(Qt::Key_Return); }},
      {"DownKey", [&] { Key(Qt::Key_Down); }},
      {"Tab", [&] { Key(Qt::Key_Tab); }},
      {"ClickElsewhere", [&] { Click(CellCenter(1, 1)); }},
      {"ProgramMovesRow", [&] { Grid->SetRow(1); }},
      {"ProgramShrinksRowCount", [&] { Grid->SetRowCount(4); }},
      {"ProgramWritesOtherCells", [&] { Grid->SetCell(1, 3, "other"); }},
      {"Hidden", [&] { Grid->hide(); }},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // The cases leave their marks: one hides the grid and one cuts its rows. The grid has to be
    // shown before it can take the focus, and row 3 needs the row count back where it was.
    Grid->show();
    Grid->SetRowCount(6);
    Grid->SetCol(2);
    Grid->SetRow(3);
    Grid->setFocus();
    Type("xy");
    ASSERT_TRUE(Grid->Editing());
    Case.End();
    QApplication::processEvents();
    EXPECT_EQ(Grid->Cell(2, 3), "xy");
    // Nothing left in an editor may come back over the cell later.
    Grid->SetCell(2, 3, "later");
    // Leaving the row closes an editor that is still open, as after a write to some other cell. If
    // it held on to xy, that text would be stored now, over later.
    Grid->SetRow(2);
    QApplication::processEvents();
    EXPECT_EQ(Grid->Cell(2, 3), "later");
    if (Grid->Editing()) Key(Qt::Key_Escape);
  }
}

TEST_F(StringGridTest, EscapePutsBackTheTextTheCellHadWhenTheEditorOpened) {
  struct TCase {
    const char* Name;
    std::function<void()> Edit;
  };
  // The text put back is the one from before the edit, however many changes came between. In the
  // last case the cell goes from old through x and an empty text to y, and Escape still gives old.
  const std::vector<TCase> Cases = {
      {"TypingReplaces", [&] { Type("xy"); }},
      {"F2Appends", [&] { Key(Qt::Key_F2), Type("z"); }},
      {"EditorOpenedUnchanged", [&] { Key(Qt::Key_F2); }},
      {"TypedThenErased", [&] { Type("x"), Key(Qt::Key_Backspace), Type("y"); }},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Grid->SetCell(2, 3, "old");
    Grid->SetCol(2);
    Grid->SetRow(3);
    std::vector<TCellPos> Cancels;
    std::vector<std::string> Reports;
    Grid->OnCancelEdit = [&](int C, int R) { Cancels.push_back({C, R}); };
    Case.Edit();
    ASSERT_TRUE(Grid->Editing());
    // Set after the edit has been made, so that the list can catch nothing but a report caused by
    // Escape itself. The cancel is announced through OnCancelEdit instead.
    Grid->OnSetEditText = [&](int, int, const QString& Text) {
      Reports.push_back(Text.toStdString());
    };
    Key(Qt::Key_Escape);
    EXPECT_FALSE(Grid->Editing());
    EXPECT_EQ(Grid->Cell(2, 3), "old");
    EXPECT_EQ(Cancels, (std::vector<TCellPos>{{2, 3}}));
    EXPECT_TRUE(Reports.empty()) << "putting back is no edit";
    // The next edit starts from the text put back.
    Key(Qt::Key_F2);
    Type("!");
    Key(Qt::Key_Return);
    EXPECT_EQ(Grid->Cell(2, 3), "old!");
    // Both handlers capture lists local to this round of the loop by reference, so they must be
    // gone before the next round writes to the grid.
    Grid->OnSetEditText = nullptr;
    Grid->OnCancelEdit = nullptr;
  }
}

TEST_F(StringGridTest, HideEditorClosesItKeepingTheText) {
  Grid->SetCol(3);
  Grid->SetRow(2);
  Type("kept");
  ASSERT_TRUE(Grid->Editing());
  // Unlike Escape, this closes the editor and keeps what was typed.
  Grid->HideEditor();
  QApplication::processEvents();
  EXPECT_FALSE(Grid->Editing());
  EXPECT_EQ(Grid->Cell(3, 2), "kept");
  Grid->HideEditor();  // nothing open: nothing happens
  EXPECT_EQ(Grid->Cell(3, 2), "kept");
}

TEST_F(StringGridTest, RefusedCharacterBeepsAndNamesItInATooltip) {
  struct TCase {
    const char* Name;
    bool Editing;
    QString Text;
    QString Named;
  };
  // The tooltip quotes the character and gives its code point in hex. The last entry is two UTF-16
  // units but has to be named as the one code point U+1F600, not as two halves.
  const std::vector<TCase> Cases = {
      {"FirstKeyOfAnEdit", false, "Ł", "“Ł” (U+0141)"},
      {"InsideAnEdit", true, "Ω", "“Ω” (U+03A9)"},
      {"OutsideTheBasicPlane", true, "😀", "“😀” (U+1F600)"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    QToolTip::hideText();
    Grid->SetCol(2);
    Grid->SetRow(3);
    if (Case.Editing) Key(Qt::Key_F2);
    // One key press, as a keyboard sends a character outside the basic plane.
    QKeyEvent Press(QEvent::KeyPress, 0, Qt::NoModifier, Case.Text);
    QApplication::sendEvent(Focus(), &Press);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_TRUE(QToolTip::text().contains(Case.Named)) << QToolTip::text().toStdString();
    // A refused first key may leave no editor open, so Escape is sent just when there is one to
    // close.
    if (Grid->Editing()) Key(Qt::Key_Escape);
  }
  QToolTip::hideText();
  Type("é");
  EXPECT_FALSE(QToolTip::isVisible()) << "a character the table stores gives no sign";
  Key(Qt::Key_Escape);
}

// An empty rule replaces the one from SetUp, and the two characters that the Windows-1252 rule
// turns away are then stored.
TEST_F(StringGridTest, WithoutARuleFromItsOwnerAnyTextIsTaken) {
  Grid->SetTextRule({});
  Grid->SetCol(2);
  Grid->SetRow(3);
  Type("\u0141\u03A9");
  Key(Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(Grid->Cell(2, 3), QString::fromUtf8("\u0141\u03A9"));
}

TEST_F(StringGridTest, ComposedCharactersStartAnEditToo) {
  Grid->SetCol(3);
  Grid->SetRow(2);
  std::vector<std::string> Reports;
  Grid->OnSetEditText = [&](int, int, const QString& Text) {
    Reports.push_back(Text.toStdString());
  };
  // Text from an input method comes as a commit event without a key press, so it takes another way
  // into the grid and has to pass the same rule. The first commit is refused and gives no report;
  // the second opens the edit and gives the only one.
  for (const QString& Commit : {QString("Ω"), QString("é")}) {
    QInputMethodEvent Event;
    Event.setCommitString(Commit);
    QApplication::sendEvent(Focus(), &Event);
  }
  EXPECT_EQ(Reports, std::vector<std::string>{"é"});
  EXPECT_EQ(Grid->Cell(3, 2), "é");
}

TEST_F(StringGridTest, DestroyingTheGridWhileEditingIsSafe) {
  std::vector<std::string> Reports;
  Grid->OnSetEditText = [&](int, int, const QString& Text) {
    Reports.push_back(Text.toStdString());
  };
  Type("gone");
  ASSERT_TRUE(Grid->Editing());
  // The editor is destroyed with its grid in mid-edit. The handler may still be called while that
  // happens, so the list it writes to is declared before this point and outlives the grid.
  Grid.reset();
  // Runs whatever was queued for the grid or its editor, which would otherwise touch destroyed
  // objects only after the test had passed.
  QApplication::processEvents();
  EXPECT_EQ(Reports.back(), "gone");
}

TEST_F(StringGridTest, ProgramWritingTheEditedCellUpdatesTheEditor) {
  Grid->SetCol(2);
  Grid->SetRow(3);
  Type("ab");
  // A write to the cell being edited replaces the editor's text too, and the edit goes on from
  // there: typing z gives newz. If the editor kept ab, the next key would overwrite the program's
  // text.
  Grid->SetCell(2, 3, "new");
  ASSERT_NE(Editor(), nullptr);
  EXPECT_EQ(Editor()->text(), "new");
  Type("z");
  EXPECT_EQ(Grid->Cell(2, 3), "newz");
  // A handler that rewrites the text as it is typed wins too.
  Grid->OnSetEditText = [&](int C, int R, const QString& Text) {
    Grid->SetCell(C, R, Text.toUpper());
  };
  Type("q");
  EXPECT_EQ(Editor()->text(), "NEWZQ");
  // Moving away ends the edit, which must store the rewritten text and not the one typed.
  Key(Qt::Key_Up);
  EXPECT_EQ(Grid->Cell(2, 3), "NEWZQ");
}

TEST_F(StringGridTest, EditorRefusesCharactersOutsideWindows1252) {
  struct TCase {
    const char* Name;
    QString Text;
    bool Kept;
  };
  // A case that is kept runs through €, then €a€ after typing, then €a€p€ after pasting. A refused
  // one stays at old, becomes olda since the plain a is accepted, and stays at olda after the
  // paste.
  const std::vector<TCase> Cases = {
      {"Euro", "€", true},      {"Umlaut", "ü", true}, {"Omega", "Ω", false},
      {"Cyrillic", "Ж", false}, {"Emoji", "😀", false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // As the first character of an edit and as a later one.
    Grid->SetCell(2, 3, "old");
    Grid->SetCol(2);
    Grid->SetRow(3);
    Type(Case.Text);
    EXPECT_EQ(Grid->Cell(2, 3), Case.Kept ? Case.Text : QString("old"));
    // After a refused first character there is no editor yet, so one is opened over the old text;
    // that is why the refused cases build on old and the kept ones do not.
    if (!Grid->Editing()) Key(Qt::Key_F2);
    Type("a" + Case.Text);
    EXPECT_EQ(Grid->Cell(2, 3), (Case.Kept ? Case.Text + "a" + Case.Text : QString("olda")));
    // Pasted text is held to the same rule.
    QApplication::clipboard()->setText("p" + Case.Text);
    Key(Qt::Key_V, Qt::ControlModifier);
    // A paste holding one refused character is turned away whole: its p does not get in either.
    EXPECT_EQ(Grid->Cell(2, 3),
              (Case.Kept ? Case.Text + "a" + Case.Text + "p" + Case.Text : QString("olda")));
    Key(Qt::Key_Escape);
  }
}

// With an editor open, a key could pass through both the editor and the grid, so the exact list
// matters: one press is one entry, whichever of them has the focus.
TEST_F(StringGridTest, ChildKeySeesEachKeyOnceAndCanSwallowIt) {
  for (bool Editing : {false, true}) {
    for (int K : {Qt::Key_Tab, Qt::Key_Down, Qt::Key_PageDown}) {
      SCOPED_TRACE(std::string(Editing ? "editing, key " : "key ") + std::to_string(K));
      Grid->SetCol(2);
      Grid->SetRow(2);
      if (Editing) Type("e");
      ASSERT_EQ(Grid->Editing(), Editing);
      // The swallowing round goes first because it must leave the cell and the editor untouched,
      // and the second round then starts from that same state.
      for (bool Swallow : {true, false}) {
        // Also drops the E recorded when the editor was opened by typing.
        Grid->KeysSeen.clear();
        Grid->SwallowKey = [=](int Seen) { return Swallow && Seen == K; };
        Key(K);
        EXPECT_EQ(Grid->KeysSeen, std::vector<int>{K}) << "swallow " << Swallow;
        if (Swallow) {
          EXPECT_EQ(Current(), (TCellPos{2, 2}));
          EXPECT_EQ(Grid->Editing(), Editing);
          if (Editing) {
            EXPECT_EQ(Editor()->text(), "e");
          }
        } else {
          // The three keys lead to different cells, so the check is just that the cell was left
          // and the edit ended.
          EXPECT_NE(Current(), (TCellPos{2, 2}));
          EXPECT_FALSE(Grid->Editing());
        }
      }
      Grid->SwallowKey = nullptr;
    }
  }
}

// A swallowed first character must not open the editor. In the second part y opens it and x is
// swallowed inside it, so the cell ends as y although both keys were seen.
TEST_F(StringGridTest, ChildKeySeesTypingBeforeTheEditorOpens) {
  Grid->SwallowKey = [](int K) { return K == Qt::Key_X; };
  Type("x");
  EXPECT_FALSE(Grid->Editing());
  EXPECT_EQ(Grid->KeysSeen, std::vector<int>{Qt::Key_X});
  Grid->KeysSeen.clear();
  Type("yx");
  EXPECT_EQ(Grid->Cell(Grid->Col(), Grid->Row()), "y");
  EXPECT_EQ(Grid->KeysSeen, (std::vector<int>{Qt::Key_Y, Qt::Key_X}));
}

TEST_F(StringGridTest, ClicksReportTheirCommandWithTheNewPosition) {
  struct TCase {
    const char* Name;
    QStyle::SubControl Part;
    int Code;
    int Pos;
  };
  // From position 50, a line is one step and a page is the page size of 10, which gives 51, 49, 60
  // and 40.
  const std::vector<TCase> Cases = {
      {"LineDown", QStyle::SC_ScrollBarAddLine, SB_LINEDOWN, 51},
      {"LineUp", QStyle::SC_ScrollBarSubLine, SB_LINEUP, 49},
      {"PageDown", QStyle::SC_ScrollBarAddPage, SB_PAGEDOWN, 60},
      {"PageUp", QStyle::SC_ScrollBarSubPage, SB_PAGEUP, 40},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // A maximum of 109 with a page of 10 lets the position run from 0 to 100.
    Grid->SetVertScrollInfo(0, 109, 10, 50);
    EXPECT_TRUE(Grid->Scrolls.empty()) << "the program's own setting was reported";
    std::vector<int> BarValueSeen;
    // Reads the bar while the report is being made, which shows whether the bar had moved by then.
    Grid->OnVScroll = [&](int, int) { BarValueSeen.push_back(Bar()->value()); };
    ClickBar(Part(Case.Part).center());
    ASSERT_FALSE(Grid->Scrolls.empty());
    EXPECT_EQ(Grid->Scrolls.front(), std::make_pair(Case.Code, Case.Pos));
    EXPECT_EQ(BarValueSeen.front(), Case.Pos) << "reported before the bar moved";
    Grid->Scrolls.clear();
    Grid->OnVScroll = nullptr;
  }
}

// Each click would take the bar from 50 to 51 or 60, but the handler puts it at 7. Whatever the
// bar does after the report must not write the clicked position back over that.
TEST_F(StringGridTest, PositionSetFromVScrollStays) {
  for (QStyle::SubControl Which : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarAddPage}) {
    Grid->SetVertScrollInfo(0, 109, 10, 50);
    Grid->OnVScroll = [&](int, int) { Grid->SetVertScrollInfo(0, 109, 10, 7); };
    ClickBar(Part(Which).center());
    EXPECT_EQ(Bar()->value(), 7);
    // A slider keeps the thumb's position apart from its value, so the two are checked separately.
    EXPECT_EQ(Bar()->sliderPosition(), 7);
  }
}

TEST_F(StringGridTest, DraggingTheThumbTracksAndReleasingReportsTheFinalPosition) {
  Grid->SetVertScrollInfo(0, 100, 1, 0);
  const QPoint Start = Part(QStyle::SC_ScrollBarSlider).center();
  // The thumb's own length takes part of the trough, so half its height moves the thumb to around
  // the middle of 0 to 100 and not exactly to 50. Hence the wide limits of 30 and 70 below.
  const int Travel = Part(QStyle::SC_ScrollBarGroove).height() / 2;
  QTest::mousePress(Bar(), Qt::LeftButton, Qt::NoModifier, Start);
  QTest::mouseMove(Bar(), Start + QPoint(0, Travel / 2));
  QTest::mouseMove(Bar(), Start + QPoint(0, Travel));
  QTest::mouseRelease(Bar(), Qt::LeftButton, Qt::NoModifier, Start + QPoint(0, Travel));
  QApplication::processEvents();
  // The two mouse moves and the release give one report each at the least.
  ASSERT_GE(Grid->Scrolls.size(), 3u);
  const auto Last = Grid->Scrolls.back();
  EXPECT_EQ(Last.first, SB_THUMBPOSITION);
  EXPECT_GT(Last.second, 30);
  EXPECT_LT(Last.second, 70);
  EXPECT_EQ(Bar()->value(), Last.second);
  int Previous = 0;
  // Before the release there are just tracking reports, and their positions rise with the mouse.
  // The release then repeats the last tracked position under its own code.
  for (size_t I = 0; I + 1 < Grid->Scrolls.size(); ++I) {
    EXPECT_EQ(Grid->Scrolls[I].first, SB_THUMBTRACK);
    EXPECT_GT(Grid->Scrolls[I].second, Previous);
    Previous = Grid->Scrolls[I].second;
  }
  EXPECT_EQ(Previous, Last.second);
}

TEST_F(StringGridTest, ContextMenuOffersQtsCommandsThroughTheScrollCodes) {
  struct TCase {
    const char* Item;
    int Code;
    int Pos;
  };
  const std::vector<TCase> Cases = {
      {"Top", SB_TOP, 0},           {"Bottom", SB_BOTTOM, 100},
      {"Page up", SB_PAGEUP, 40},   {"Page down", SB_PAGEDOWN, 60},
      {"Scroll up", SB_LINEUP, 49}, {"Scroll down", SB_LINEDOWN, 51},
  };
  // The menu is fetched as the active popup, which works because the event returns while the menu
  // is still open. Null is returned when none came up, and callers have to cope with that.
  const auto OpenMenu = [&](QPoint At) {
    QContextMenuEvent Event(QContextMenuEvent::Mouse, At, Bar()->mapToGlobal(At));
    QApplication::sendEvent(Bar(), &Event);
    auto* Menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    EXPECT_NE(Menu, nullptr);
    return Menu;
  };
  // Triggers the item directly, without a click, then closes the menu so that the next call to
  // OpenMenu finds its own. An item that is not there is reported as a failure instead of being
  // passed over.
  const auto Choose = [](QMenu* Menu, const QString& Text) {
    for (QAction* Item : Menu->actions())
      if (Item->text() == Text) {
        Item->trigger();
        Menu->close();
        QApplication::processEvents();
        return;
      }
    ADD_FAILURE() << "no item " << Text.toStdString();
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Item);
    Grid->SetVertScrollInfo(0, 109, 10, 50);
    // The bar starts from 50 again for each item, and Bottom goes to 100, which is 109 - 10 + 1.
    QMenu* Menu = OpenMenu(Part(QStyle::SC_ScrollBarGroove).center());
    ASSERT_NE(Menu, nullptr);
    QStringList Texts;
    for (QAction* Item : Menu->actions()) Texts << (Item->isSeparator() ? "-" : Item->text());
    EXPECT_EQ(Texts, (QStringList{"Scroll here", "-", "Top", "Bottom", "-", "Page up", "Page down",
                                  "-", "Scroll up", "Scroll down"}));
    Choose(Menu, Case.Item);
    ASSERT_EQ(Grid->Scrolls.size(), 1u);
    EXPECT_EQ(Grid->Scrolls.front(), std::make_pair(Case.Code, Case.Pos));
    Grid->Scrolls.clear();
  }
  // "Scroll here" is a thumb released at that point of the trough.
  Grid->SetVertScrollInfo(0, 100, 1, 0);
  const QRect Groove = Part(QStyle::SC_ScrollBarGroove);
  Choose(OpenMenu(QPoint(Groove.center().x(), Groove.bottom())), "Scroll here");
  ASSERT_EQ(Grid->Scrolls.size(), 1u);
  EXPECT_EQ(Grid->Scrolls.front().first, SB_THUMBPOSITION);
  // The last pixel of the trough lands near the end of the range; the limit leaves room for how
  // the thumb's length is counted.
  EXPECT_GT(Grid->Scrolls.front().second, 90);
  EXPECT_EQ(Bar()->value(), Grid->Scrolls.front().second);
}

TEST_F(StringGridTest, RangeAndPageFollowTheNativeBarRules) {
  struct TCase {
    int Min, Max, Page, Pos;
    int Value, Maximum;
  };
  // The highest position is Max - Page + 1, kept from falling below Min, and a page of 0 counts as
  // 1. In the last entry the requested 2 lies under Min and is raised to 5; in the second, 10 is
  // brought down to 8.
  const std::vector<TCase> Cases = {
      {0, 10, 1, 10, 10, 10},  // page 1: the thumb reaches Max
      {0, 10, 3, 10, 8, 8},    // a page of 3 stops at Max - 2
      {0, 10, 20, 5, 0, 0},    // everything fits
      {5, 10, 0, 2, 5, 10},
  };
  for (const TCase& C : Cases) {
    Grid->SetVertScrollInfo(C.Min, C.Max, C.Page, C.Pos);
    EXPECT_EQ(Bar()->value(), C.Value);
    EXPECT_EQ(Bar()->maximum(), C.Maximum);
  }
  // The range is still 5 to 10 from the last entry. The exact list below also shows that none of
  // the settings made in the loop was reported as a scroll.
  Bar()->triggerAction(QAbstractSlider::SliderToMinimum);
  Bar()->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(Grid->Scrolls, (std::vector<std::pair<int, int>>{{SB_TOP, 5}, {SB_BOTTOM, 10}}));
  Grid->ShowVertScrollBar(false);
  EXPECT_FALSE(Grid->VertScrollBarVisible());
  EXPECT_FALSE(Bar()->isVisible());
}

TEST_F(StringGridTest, ClientHeightIsTheCellAreaWithTheTitleRow) {
  // 200 pixels of 16-pixel rows: the title, ten full rows and a partial one.
  EXPECT_EQ(Grid->ClientHeight(), 200);
  EXPECT_EQ(Grid->ClientHeight() / RowHeight - 2, 10);
  // A horizontal bar takes its height off the cells, as soon as it is needed.
  Grid->SetRowCount(20);
  // The columns now need 10 + 64 + 64 + 400 = 538 pixels of the 300 there are, which calls for the
  // horizontal bar.
  Grid->SetColWidth(3, 400);
  const int WithBar = Grid->ClientHeight();
  EXPECT_LT(WithBar, 200);
  EXPECT_GT(WithBar, 180);
  // ClientHeight has already answered for the coming layout, while the cells themselves may take a
  // few events to follow; so this waits until the first line below the cells is no longer one of
  // them.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Grid->MouseCoord(QPoint(20, WithBar)).y() == -1; }));
  EXPECT_EQ(Grid->MouseCoord(QPoint(20, WithBar - 1)), QPoint(1, (WithBar - 1) / RowHeight));
  // Hidden, it keeps the height it was last laid out with.
  Grid->hide();
  Grid->resize(300, 400);
  EXPECT_EQ(Grid->ClientHeight(), WithBar);
  Grid->show();
  // 200 - WithBar is the height of the horizontal bar, which comes off the new 400 once the shown
  // grid is laid out again.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Grid->ClientHeight() == 400 - (200 - WithBar); }));
}

TEST_F(StringGridTest, ClientHeightBeforeTheFirstShowingFollowsResize) {
  // Hides the fixture's grid of the same name: this one has not been shown yet, so it has no
  // finished layout to read a height from.
  TStringGrid Grid;
  Grid.SetDefaultRowHeight(RowHeight);
  Grid.SetColWidth(0, Col0Width);
  Grid.resize(400, 200);
  EXPECT_EQ(Grid.ClientHeight(), 200);
  Grid.resize(400, 120);
  EXPECT_EQ(Grid.ClientHeight(), 120);
  Grid.show();
  QApplication::processEvents();
  EXPECT_EQ(Grid.ClientHeight(), 120);
}

TEST_F(StringGridTest, MouseCoordNamesTheCellUnderAPoint) {
  struct TCase {
    QPoint Pos;
    QPoint Cell;
  };
  // The pairs sit on either side of each border. Column 1 starts at x 10 and row 1 at y 16; the
  // last cell ends at x 201 and y 95, and one pixel further there is no cell. That is answered
  // with -1 for both column and row, even when one of them would have matched.
  const std::vector<TCase> Cases = {
      {{0, 0}, {0, 0}},
      {{Col0Width - 1, RowHeight - 1}, {0, 0}},
      {{Col0Width, RowHeight - 1}, {1, 0}},
      {{Col0Width - 1, RowHeight}, {0, 1}},
      {{Col0Width, RowHeight}, {1, 1}},
      {CellCenter(3, 0), {3, 0}},
      {CellCenter(0, 5), {0, 5}},
      {CellCenter(2, 4), {2, 4}},
      {{Col0Width + 3 * ColWidth - 1, 6 * RowHeight - 1}, {3, 5}},
      {{Col0Width + 3 * ColWidth, RowHeight}, {-1, -1}},  // right of the last column
      {{20, 6 * RowHeight}, {-1, -1}},                    // below the last row
      {{-1, 5}, {-1, -1}},
      {{5, -1}, {-1, -1}},
      {{299, 5}, {-1, -1}},  // on the vertical scroll bar
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(Grid->MouseCoord(Case.Pos), Case.Cell) << Case.Pos.x() << "," << Case.Pos.y();
}

// The press and release go to whichever child lies under the point, title, indicator or cells, yet
// the hook gets the point in the grid's coordinates. MouseCoord can therefore turn it straight
// back into the cell.
TEST_F(StringGridTest, EveryLeftButtonReleaseIsReportedWhereItHappened) {
  struct TCase {
    const char* Name;
    QPoint Cell;
  };
  const std::vector<TCase> Cases = {
      {"Corner", {0, 0}}, {"Title", {2, 0}}, {"Indicator", {0, 3}}, {"Data", {3, 4}}};
  Grid->SetCol(1);
  Grid->SetRow(1);
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Grid->Releases.clear();
    Click(CellCenter(Case.Cell.x(), Case.Cell.y()));
    ASSERT_EQ(Grid->Releases.size(), 1u);
    EXPECT_EQ(Grid->Releases.front(), CellCenter(Case.Cell.x(), Case.Cell.y()));
    EXPECT_EQ(Grid->MouseCoord(Grid->Releases.front()), Case.Cell);
  }
  // Clicking fixed cells neither moves the current cell nor selects anything.
  EXPECT_EQ(Current(), (TCellPos{3, 4}));
}

TEST_F(StringGridTest, AReleaseInsideTheOpenEditorIsReportedOnce) {
  Grid->SetCol(2);
  Grid->SetRow(3);
  Type("abc");
  ASSERT_NE(Editor(), nullptr);
  // Cell (2, 3) spans x 74 to 137, so 20 pixels left of its middle at 106 is x 86, still inside
  // the editor. The check below makes sure the click meets the editor and not the cells behind it.
  const QPoint Pos = CellCenter(2, 3) + QPoint(-20, 0);
  ASSERT_EQ(Grid->childAt(Pos), Editor());
  Click(Pos);
  // The editor handles the release itself, and the grid must pass it on once and in its own
  // coordinates, without ending the edit.
  EXPECT_EQ(Grid->Releases, std::vector<QPoint>{Pos});
  EXPECT_TRUE(Grid->Editing());
  EXPECT_EQ(Grid->Cell(2, 3), "abc");
}

TEST_F(StringGridTest, DraggingAColumnBorderResizesAndStillReportsTheRelease) {
  bool Asked = false;
  Grid->OnSelectCell = [&](int, int, bool&) { Asked = true; };
  // The last pixel of column 1 in the title row: x = 10 + 64 - 1 = 73.
  const QPoint Border(Col0Width + ColWidth - 1, RowHeight / 2);
  const QPoint End = Border + QPoint(30, 0);
  QWidget* Title = Grid->childAt(Border);
  ASSERT_NE(Title, nullptr);
  // The press, the moves and the release are all sent to the widget the press met, as the window
  // system does while a button is held, even where the pointer is past the old border.
  QTest::mousePress(Title, Qt::LeftButton, Qt::NoModifier, Title->mapFrom(Grid.get(), Border));
  QTest::mouseMove(Title, Title->mapFrom(Grid.get(), Border + QPoint(10, 0)));
  QTest::mouseMove(Title, Title->mapFrom(Grid.get(), End));
  QTest::mouseRelease(Title, Qt::LeftButton, Qt::NoModifier, Title->mapFrom(Grid.get(), End));
  QApplication::processEvents();
  EXPECT_EQ(Grid->ColWidth(1), ColWidth + 30);
  ASSERT_EQ(Grid->Releases.size(), 1u);
  EXPECT_EQ(Grid->Releases.front(), End);
  // The column has grown to 94 pixels and now reaches from x 10 to 103, so the release at x 103 is
  // still on its title.
  EXPECT_EQ(Grid->MouseCoord(End), QPoint(1, 0));
  EXPECT_FALSE(Asked);
}

TEST_F(StringGridTest, OwnerDrawingSeesEveryKindOfCellAfterTheGrid) {
  std::map<std::pair<int, int>, QRect> Drawn;
  QColor Under;
  // A cell may be drawn more than once, and the map keeps the last rectangle given for it.
  Grid->OnDrawCell = [&](QPainter& P, int C, int R, const QRect& Rect) {
    Drawn[{C, R}] = Rect;
    if (C == 0 && R == 2) P.fillRect(Rect, Qt::red);  // must not be painted over afterwards
  };
  Grid->Repaint();
  const QImage Shot = Grid->grab().toImage();
  // One or two of each kind: corner, title, indicator and data cells.
  for (auto Cell : {std::pair{0, 0}, {2, 0}, {0, 1}, {0, 5}, {1, 1}, {3, 5}})
    EXPECT_TRUE(Drawn.count(Cell)) << Cell.first << "," << Cell.second;
  const QRect Indicator = Drawn[std::pair{0, 2}];
  const QRect Title = Drawn[std::pair{2, 0}];
  const QRect Data = Drawn[std::pair{1, 1}];
  // The rectangle of row 2 starts at y 16 and not 32, because for the indicator column it is
  // measured from below the title row. The grabbed picture counts from the top of the grid, so the
  // same cell is looked up there at y 40.
  EXPECT_EQ(Indicator, QRect(0, RowHeight, Col0Width, RowHeight));
  EXPECT_EQ(Shot.pixelColor(CellCenter(0, 2)), QColor(Qt::red));
  EXPECT_EQ(Title.height(), RowHeight);
  // A data cell may come out one pixel shorter than its row, the rest going to the grid line.
  EXPECT_LE(Data.height(), RowHeight);
  EXPECT_GE(Data.height(), RowHeight - 1);
}

TEST_F(StringGridTest, WheelOverTheCellsDrivesTheProgramsBar) {
  Grid->SetVertScrollInfo(0, 100, 10, 50);
  // The wheel event is sent to the part of the grid that shows the cells, not to the bar, since a
  // wheel turned there is what has to reach the program's bar.
  QWidget* Cells = Grid->childAt(CellCenter(2, 2));
  QWheelEvent Down(QPointF(CellCenter(2, 2)), QPointF(Grid->mapToGlobal(CellCenter(2, 2))),
                   QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                   false);
  QApplication::sendEvent(Cells, &Down);
  ASSERT_FALSE(Grid->Scrolls.empty());
  // One notch down may be reported as several line steps, so their number is left open and just
  // the command is checked.
  for (const auto& S : Grid->Scrolls) EXPECT_EQ(S.first, SB_LINEDOWN);
  EXPECT_EQ(Grid->Row(), 1) << "the wheel moved the current row";
}

}  // namespace
