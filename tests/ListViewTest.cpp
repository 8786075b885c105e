// The list view: the page of records in the grid, its keys, the program's
// vertical scroll bar, title clicks that sort, the row marks, and editing and
// appending records in the grid.
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTest>

#include "support/TableFixture.h"

namespace {

std::vector<TNameRecord> People(int Count) {
  std::vector<TNameRecord> Records;
  // Last names in reverse order of the IDs, so that a sort by name reverses.
  for (int i = 0; i < Count; ++i) {
    char Last[16];
    std::snprintf(Last, sizeof Last, "N%03d", Count - 1 - i);
    Records.push_back({i, Last, "F" + std::to_string(i)});
  }
  return Records;
}

}  // namespace

class ListViewTest : public TTableTest {
 protected:
  // A form whose grid is 200 pixels high: 200 / 16 - 2 = 10 records a page.
  void Open(int Records, int Height = 200) {
    WriteTable(People(Records), Records);
    OpenNameForm();
    Form->resize(400, Height);
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
    Form->SetView(vmList);
    ProcessEvents();
    ASSERT_TRUE(Grid()->isVisible());
  }
  TDataGrid* Grid() const { return Form->Grid(); }
  QTableView* View() const { return Grid()->findChild<QTableView*>(); }
  QScrollBar* Bar() const {
    return Grid()->findChild<QScrollBar*>(QString(), Qt::FindDirectChildrenOnly);
  }
  // Keys go to whatever has the focus: the grid, or its open cell editor.
  void Key(Qt::Key Code, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QWidget* Target = QApplication::focusWidget() ? QApplication::focusWidget() : View();
    QTest::keyClick(Target, Code, Modifiers);
    ProcessEvents();
  }
  // Typing as a user does: the first key opens the cell editor, which then
  // has the focus for the rest.
  void Type(const QString& Text) {
    if (!Grid()->Editing()) View()->setFocus();
    for (QChar Ch : Text) {
      QTest::keyClick(QApplication::focusWidget(), Ch.toLatin1());
      ProcessEvents();
    }
  }
  void ClickTitle(int Col) {
    if (Col == 0) {
      QTest::mouseClick(View()->findChild<QAbstractButton*>(), Qt::LeftButton);
    } else {
      QHeaderView* Header = View()->horizontalHeader();
      const QPoint At(Header->sectionViewportPosition(Col - 1) + 20, Header->height() / 2);
      QTest::mouseClick(Header->viewport(), Qt::LeftButton, {}, At);
    }
    ProcessEvents();
  }
  std::string RowText(int Row) const {
    return (Grid()->Cell(1, Row) + "|" + Grid()->Cell(2, Row) + "|" + Grid()->Cell(3, Row))
        .toStdString();
  }
  void ExpectPage(int32_t Top, int32_t Bottom, int RowCount) {
    EXPECT_EQ(Form->TopRec(), Top);
    EXPECT_EQ(Form->BottomRec(), Bottom);
    EXPECT_EQ(Grid()->RowCount(), RowCount);
    EXPECT_EQ(Form->RowsFilled(), Bottom - Top);
    for (int32_t P = Top; P < Bottom; ++P)
      EXPECT_EQ(Grid()->Cell(1, P - Top + 1).toInt(), Form->RecordSlot(P)) << P;
  }
  void ExpectCursor(int32_t Position, int Col) {
    EXPECT_EQ(Form->Current(), Position);
    EXPECT_EQ(Grid()->Row(), Position - Form->TopRec() + 1);
    EXPECT_EQ(Grid()->Col(), Col);
  }
};

TEST_F(ListViewTest, PageHoldsTenRecordsOfATwoHundredPixelGrid) {
  Open(50);
  EXPECT_EQ(Grid()->ClientHeight(), 200);
  EXPECT_EQ(GridPageRows(Grid()), 10);
  ExpectPage(0, 10, 11);
  EXPECT_EQ(RowText(1), "0|N049|F0");
  EXPECT_EQ(Grid()->Cell(0, 1), "");
  ExpectCursor(0, 1);
  // The last page.
  Form->Last();
  ExpectPage(40, 50, 11);
  ExpectCursor(49, 1);
  Form->GoToRecord(35);
  ExpectPage(35, 45, 11);
  Form->GoToRecord(47);
  ExpectPage(38, 48, 11);
}

TEST_F(ListViewTest, ShortTablesAndTheEmptyTable) {
  const struct {
    int Records;
    int32_t Bottom;
    int RowCount;
    bool Bar;
  } Cases[] = {{0, 0, 2, false},
               {1, 1, 2, false},
               {5, 5, 6, false},
               {10, 10, 11, false},
               {11, 10, 11, true}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Records);
    Open(C.Records);
    ExpectPage(0, C.Bottom, C.RowCount);
    EXPECT_EQ(Bar()->isVisible(), C.Bar);
    if (C.Records == 0) {
      EXPECT_EQ(RowText(1), "||");
    }
    CloseForm();
  }
}

TEST_F(ListViewTest, ScrollBarRangeIsTheRecordCountAndItsPositionTheCursor) {
  Open(50);
  EXPECT_TRUE(Bar()->isVisible());
  EXPECT_EQ(Bar()->minimum(), 0);
  EXPECT_EQ(Bar()->maximum(), 50);
  EXPECT_EQ(Bar()->pageStep(), 1);
  const struct {
    QAbstractSlider::SliderAction Action;
    int32_t Position;
  } Steps[] = {
      {QAbstractSlider::SliderSingleStepAdd, 1},  {QAbstractSlider::SliderPageStepAdd, 11},
      {QAbstractSlider::SliderSingleStepSub, 10}, {QAbstractSlider::SliderPageStepSub, 0},
      {QAbstractSlider::SliderToMaximum, 49},     {QAbstractSlider::SliderSingleStepAdd, 49},
      {QAbstractSlider::SliderToMinimum, 0},      {QAbstractSlider::SliderSingleStepSub, 0}};
  for (const auto& Step : Steps) {
    Bar()->triggerAction(Step.Action);
    ProcessEvents();
    EXPECT_EQ(Form->Current(), Step.Position) << Step.Action;
    EXPECT_EQ(Bar()->value(), Step.Position) << Step.Action;
  }
  // The thumb dragged to its end asks for the record count: the last record.
  Bar()->setSliderDown(true);
  Bar()->setSliderPosition(50);
  Bar()->setSliderDown(false);
  ProcessEvents();
  EXPECT_EQ(Form->Current(), 49);
  Bar()->setSliderDown(true);
  Bar()->setSliderPosition(25);
  ProcessEvents();
  EXPECT_EQ(Form->Current(), 25);
  Bar()->setSliderDown(false);
}

TEST_F(ListViewTest, KeysMoveTheCursorAndAreSwallowedAtTheEnds) {
  Open(50);
  View()->setFocus();
  const struct {
    Qt::Key Code;
    Qt::KeyboardModifiers Modifiers;
    int32_t Position;
    int Col;
  } Steps[] = {
      {Qt::Key_Up, Qt::NoModifier, 0, 1},         // first record: nothing moves
      {Qt::Key_Tab, Qt::ShiftModifier, 0, 3},     // column 1: Prior, then the last column
      {Qt::Key_Tab, Qt::NoModifier, 1, 1},        // last column: Next
      {Qt::Key_Tab, Qt::NoModifier, 1, 2},        // an ordinary Tab
      {Qt::Key_Down, Qt::NoModifier, 2, 2},       // an ordinary Down
      {Qt::Key_PageDown, Qt::NoModifier, 12, 2},  // a page on, the column kept
      {Qt::Key_Up, Qt::NoModifier, 11, 2},       {Qt::Key_PageUp, Qt::NoModifier, 1, 2},
      {Qt::Key_PageUp, Qt::NoModifier, 0, 2},  // before the first: the first
      {Qt::Key_End, Qt::NoModifier, 0, 3},     // the grid's own keys still work
      {Qt::Key_PageDown, Qt::NoModifier, 10, 3}, {Qt::Key_PageDown, Qt::NoModifier, 20, 3},
      {Qt::Key_PageDown, Qt::NoModifier, 30, 3}, {Qt::Key_PageDown, Qt::NoModifier, 40, 3},
      {Qt::Key_PageDown, Qt::NoModifier, 49, 3},  // past the last: the last
      {Qt::Key_Down, Qt::NoModifier, 49, 3},      // last record: nothing moves
      {Qt::Key_Tab, Qt::NoModifier, 49, 3},       // last column of the last record
  };
  for (const auto& Step : Steps) {
    Key(Step.Code, Step.Modifiers);
    SCOPED_TRACE(testing::Message() << "key " << Step.Code << " to " << Step.Position);
    ExpectCursor(Step.Position, Step.Col);
  }
  // The page follows: Down on the last row scrolls by one record.
  Form->First();
  Form->GoToRecord(9);
  ExpectPage(0, 10, 11);
  Key(Qt::Key_Down);
  ExpectPage(1, 11, 11);
  ExpectCursor(10, 1);
}

TEST_F(ListViewTest, CellEditIsSavedWhenTheRowIsLeft) {
  Open(20);
  View()->setFocus();
  Grid()->SetCol(2);
  Type("Zed");
  EXPECT_TRUE(Form->Modified());
  EXPECT_EQ(Grid()->Cell(2, 1), "Zed");
  Key(Qt::Key_Down);
  EXPECT_EQ(Slot(0), (TNameRecord{0, "Zed", "F0"}));
  EXPECT_EQ(Form->Current(), 1);
  // An integer cell: a number is stored; what is not part of a whole number
  // is refused as it is typed, while the rest of the record is still stored.
  const struct {
    const char* Typed;
    int32_t Id;
  } Cases[] = {{"42", 42}, {"  -7", -7}, {"$1F", 1}, {"abc", 1}};
  for (const auto& C : Cases) {
    Grid()->SetCol(1);
    Type(C.Typed);
    Grid()->SetCol(3);
    Type("First");
    Key(Qt::Key_Up);
    Key(Qt::Key_Down);
    EXPECT_EQ(Slot(1), (TNameRecord{C.Id, "N018", "First"})) << C.Typed;
  }
}

TEST_F(ListViewTest, ScrollBarMenuCommandsMoveTheCursorAsTheBarDoes) {
  Open(50);
  struct TCase {
    const char* Item;
    int32_t Position;
  };
  const std::vector<TCase> Cases = {
      {"Bottom", 49}, {"Scroll up", 48},  {"Page up", 38},
      {"Top", 0},     {"Scroll down", 1}, {"Page down", 11},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Item);
    const QPoint At = Bar()->rect().center();
    QContextMenuEvent Event(QContextMenuEvent::Mouse, At, Bar()->mapToGlobal(At));
    QApplication::sendEvent(Bar(), &Event);
    auto* Menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(Menu, nullptr);
    for (QAction* Item : Menu->actions())
      if (Item->text() == Case.Item) Item->trigger();
    Menu->close();
    ProcessEvents();
    EXPECT_EQ(Form->Current(), Case.Position);
    EXPECT_EQ(Bar()->value(), Case.Position);
  }
}

TEST_F(ListViewTest, ASwallowedKeyNeverLeavesAnEditorOnAnotherRecordsCell) {
  struct TCase {
    const char* Name;
    int Col;
    int32_t From;  // the record on the page's edge row
    Qt::Key Code;
    int32_t To;
  };
  // A page of ten: record 9 stands on the bottom row of the first page, and
  // record 16 on the top row once record 25 has moved the page on.
  const std::vector<TCase> Cases = {
      {"IdDownOnTheBottomRow", 1, 9, Qt::Key_Down, 10},
      {"IdUpOnTheTopRow", 1, 16, Qt::Key_Up, 15},
      {"TextDownOnTheBottomRow", 2, 9, Qt::Key_Down, 10},
      {"TextUpOnTheTopRow", 2, 16, Qt::Key_Up, 15},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Open(30);
    if (Case.From == 16) Form->GoToRecord(25);
    Form->GoToRecord(Case.From);
    Grid()->SetCol(Case.Col);
    View()->setFocus();
    Type("77");
    Key(Case.Code);
    ExpectCursor(Case.To, Case.Col);
    EXPECT_FALSE(Grid()->Editing());
    // The next digits replace the new record's text, as they would in any cell.
    Type("88");
    EXPECT_EQ(Grid()->Cell(Case.Col, Grid()->Row()), "88");
    Key(Qt::Key_Escape);
    const TNameRecord Saved = Slot(Case.From);
    EXPECT_EQ(Case.Col == 1 ? std::to_string(Saved.Id) : Saved.LastName, "77");
    CloseForm();
  }
}

TEST_F(ListViewTest, EscapeInACellEditorUndoesItsEditAndOnlyItsEdit) {
  struct TCase {
    const char* Name;
    bool EarlierEditOfTheCell;  // typed and closed with Enter before
    bool NewRecord;
  };
  const std::vector<TCase> Cases = {
      {"TheOnlyEdit", false, false},
      {"AfterAnEarlierEditorsEdit", true, false},
      {"OnANewRecord", false, true},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Open(3);
    const std::string Before = FileBytes();
    if (Case.NewRecord) Form->Append();
    View()->setFocus();
    Grid()->SetCol(2);
    if (Case.EarlierEditOfTheCell) {
      Type("First");
      Key(Qt::Key_Return);
      Key(Qt::Key_F2);
    }
    const QString Shown = Grid()->Cell(2, Grid()->Row());
    Type("Zed");
    ASSERT_TRUE(Form->Modified());
    Key(Qt::Key_Escape);
    EXPECT_FALSE(Grid()->Editing());
    EXPECT_EQ(Grid()->Cell(2, Grid()->Row()), Shown);
    EXPECT_EQ(Form->Modified(), Case.EarlierEditOfTheCell);
    Key(Case.NewRecord ? Qt::Key_Up : Qt::Key_Down);  // leaving the row saves what is left
    if (Case.EarlierEditOfTheCell)
      EXPECT_EQ(Slot(0), (TNameRecord{0, "First", "F0"}));
    else
      EXPECT_EQ(FileBytes(), Before) << "nothing was written";
    CloseForm();
  }
}

TEST_F(ListViewTest, TitleClicksSortAndReturnToFileOrder) {
  Open(20);
  Form->GoToRecord(3);
  ClickTitle(2);  // LastName: the names run opposite to the IDs
  EXPECT_EQ(Form->SortField(), 1);
  EXPECT_EQ(Form->Current(), 3);
  EXPECT_EQ(RowText(1), "19|N000|F19");
  EXPECT_EQ(Grid()->Cell(1, Grid()->Row()), "16");
  ClickTitle(0);
  EXPECT_EQ(Form->SortField(), -1);
  EXPECT_EQ(Form->Current(), 3);
  EXPECT_EQ(RowText(1), "0|N019|F0");
  ClickTitle(3);
  EXPECT_EQ(Form->SortField(), 2);
  ClickTitle(1);
  EXPECT_EQ(Form->SortField(), 0);
  EXPECT_EQ(RowText(1), "0|N019|F0");
  // A release in the title row after dragging a column border sorts too.
  QHeaderView* Header = View()->horizontalHeader();
  const int Border = Header->sectionViewportPosition(1) + Header->sectionSize(1) - 1;
  const int Y = Header->height() / 2;
  QTest::mousePress(Header->viewport(), Qt::LeftButton, {}, QPoint(Border, Y));
  QTest::mouseMove(Header->viewport(), QPoint(Border + 30, Y));
  QTest::mouseRelease(Header->viewport(), Qt::LeftButton, {}, QPoint(Border + 30, Y));
  ProcessEvents();
  EXPECT_GT(Grid()->ColWidth(2), 64);
  EXPECT_EQ(Form->SortField(), 1);  // the widened LastName column lies under the pointer
}

TEST_F(ListViewTest, MarksShowTheCurrentAndTheNewRecord) {
  Open(20);
  Form->GoToRecord(4);
  auto DrawnRows = [this] {
    std::vector<int> Rows;
    for (int Row = 0; Row < Grid()->RowCount(); ++Row) {
      QImage Cell(10, 16, QImage::Format_RGB32);
      Cell.fill(Qt::white);
      QPainter Canvas(&Cell);
      Form->DrawGridCell(Grid(), Canvas, 0, Row, QRect(0, 0, 10, 16));
      Form->DrawGridCell(Grid(), Canvas, 1, Row, QRect(0, 0, 10, 16));  // no marks here
      Canvas.end();
      if (Cell.pixel(5, 8) != QColor(Qt::white).rgb() ||
          Cell.pixel(2, 1) != QColor(Qt::white).rgb())
        Rows.push_back(Row);
    }
    return Rows;
  };
  EXPECT_EQ(DrawnRows(), (std::vector<int>{5}));
  Form->Append();
  EXPECT_EQ(DrawnRows(), (std::vector<int>{Grid()->RowCount() - 1}));
}

TEST_F(ListViewTest, AppendAddsAnEmptyRowAndItsRecordTakesTheAutoNumber) {
  Open(5);
  Form->GoToRecord(1);
  Form->Append();
  EXPECT_TRUE(Form->Inserting());
  EXPECT_EQ(Form->Current(), 5);
  EXPECT_EQ(Grid()->RowCount(), 7);
  EXPECT_EQ(Grid()->Row(), 6);
  EXPECT_EQ(RowText(6), "||");
  EXPECT_TRUE(Form->Eof());
  EXPECT_EQ(Grid()->Col(), 2) << "the new row starts on LastName";
  View()->setFocus();
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  Type("999");  // the ID cell of a new record takes no typing
  EXPECT_EQ(RowText(6), "||");
  Key(Qt::Key_Tab);
  Type("Neu");
  Key(Qt::Key_Tab);
  Type("Anna");
  // Down on the new record's row does nothing: the cursor stands at the end.
  Key(Qt::Key_Down);
  EXPECT_EQ(SlotCount(), 5);
  Key(Qt::Key_Up);
  EXPECT_EQ(Slot(5), (TNameRecord{5, "Neu", "Anna"}));
  EXPECT_EQ(HeaderCounter(), 6);
  EXPECT_EQ(Form->Current(), 4);
  ExpectPage(0, 6, 7);
  EXPECT_EQ(RowText(6), "5|Neu|Anna");
}

TEST_F(ListViewTest, AppendOnAFullPageKeepsTheNewRowOnThePage) {
  Open(30);
  Form->GoToRecord(5);
  Form->Append();
  EXPECT_EQ(Form->TopRec(), 21);
  EXPECT_EQ(Grid()->RowCount(), 11);
  EXPECT_EQ(Grid()->Row(), 10);
  EXPECT_EQ(Grid()->Cell(1, 9), "29");
}

TEST_F(ListViewTest, RefreshWhileInsertingKeepsTheNewRowAndItsText) {
  Open(30);
  Form->Append();
  View()->setFocus();
  Grid()->SetCol(2);
  Type("Kept");
  Form->resize(400, 120);  // a smaller page
  ProcessEvents();
  EXPECT_EQ(GridPageRows(Grid()), 5);
  EXPECT_TRUE(Form->Inserting());
  EXPECT_EQ(Grid()->Cell(2, Grid()->RowCount() - 1), "Kept");
  EXPECT_EQ(Grid()->Row(), Grid()->RowCount() - 1);
  Form->resize(400, 300);
  ProcessEvents();
  EXPECT_EQ(Grid()->Cell(2, Grid()->RowCount() - 1), "Kept");
  Form->First();
  EXPECT_EQ(Slot(30), (TNameRecord{30, "Kept", ""}));
}

TEST_F(ListViewTest, RefreshOfAnEditedRowKeepsTheTypedText) {
  Open(30);
  View()->setFocus();
  Grid()->SetCol(3);
  Type("Typed");
  Form->resize(400, 250);
  ProcessEvents();
  EXPECT_EQ(Grid()->Cell(3, 1), "Typed");
  Form->Next();
  EXPECT_EQ(Slot(0).FirstName, "Typed");
}

TEST_F(ListViewTest, SwitchingViewsCarriesTheEdit) {
  Open(5);
  View()->setFocus();
  Grid()->SetCol(2);
  Type("FromGrid");
  Form->SetView(vmForm);
  ProcessEvents();
  EXPECT_EQ(Slot(0).LastName, "FromGrid");
  EXPECT_EQ(Form->Edit1->text(), "FromGrid");
  Form->Edit1->setText("FromForm");
  Form->SetView(vmList);
  ProcessEvents();
  EXPECT_EQ(Slot(0).LastName, "FromForm");
  EXPECT_EQ(Grid()->Cell(2, 1), "FromForm");
}

TEST_F(ListViewTest, GridTooLowForAPageStaysConsistent) {
  Open(20, 30);
  EXPECT_LE(GridPageRows(Grid()), 0);
  EXPECT_EQ(Form->BottomRec(), Form->TopRec());
  EXPECT_EQ(Grid()->RowCount(), 2);
  View()->setFocus();
  for (Qt::Key Code : {Qt::Key_PageDown, Qt::Key_Down, Qt::Key_Tab, Qt::Key_PageDown}) Key(Code);
  EXPECT_GT(Form->Current(), 0);
  EXPECT_LE(Form->TopRec(), Form->Current());
  EXPECT_TRUE(Bar()->isVisible());
  EXPECT_EQ(Bar()->value(), Form->Current());
  // The empty row stands for no record: typing there changes nothing.
  const std::string Before = FileBytes();
  Grid()->SetCol(3);
  Type("X");
  EXPECT_FALSE(Form->Modified());
  EXPECT_EQ(Grid()->Cell(3, 1), "");
  Key(Qt::Key_PageUp);
  EXPECT_EQ(FileBytes(), Before);
  Form->Append();
  Form->resize(400, 200);
  ProcessEvents();
  EXPECT_EQ(Grid()->Row(), Grid()->RowCount() - 1);
}

// The current record's row stays on the page whatever changes the page: a
// resize that makes it smaller, with a new record or an edited one pending.
TEST_F(ListViewTest, ResizeKeepsThePendingRecordsRowOnThePageWithItsText) {
  struct TCase {
    const char* Name;
    bool NewRecord;
    int32_t At;  // the edited record, on the first page's bottom row
  };
  const std::vector<TCase> Cases = {{"NewRecord", true, 0}, {"EditedRecord", false, 9}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Open(30);
    Form->GoToRecord(Case.At);
    if (Case.NewRecord) Form->Append();
    View()->setFocus();
    Grid()->SetCol(2);
    Type("Kept");
    Form->resize(400, 120);  // five records a page
    ProcessEvents();
    ASSERT_EQ(GridPageRows(Grid()), 5);
    EXPECT_LE(Form->TopRec(), Form->Current());
    EXPECT_LT(Form->Current(), Form->TopRec() + 5);
    EXPECT_EQ(Grid()->Row(), Form->Current() - Form->TopRec() + 1);
    EXPECT_EQ(Grid()->Cell(2, Grid()->Row()), "Kept");
    Form->First();
    EXPECT_EQ(Slot(Case.NewRecord ? 30 : Case.At).LastName, "Kept");
    CloseForm();
  }
}

// Another program puts a much shorter table in place of the one a copy shows
// scrolled far down. The page comes back inside the new table at the first
// save that finds it, and every record typed from then on is saved with what
// was typed.
TEST_F(ListViewTest, ShorterTableUnderAScrolledPageBringsThePageBackAndKeepsWhatIsTyped) {
  Open(1000);
  Form->GoToRecord(990);
  ReplaceTable(People(10), 10);
  View()->setFocus();
  const std::vector<std::string> Names = {"Vera", "Quinn", "Rosa"};
  for (const std::string& Name : Names) {
    SCOPED_TRACE(Name);
    Form->Append();
    Grid()->SetCol(2);
    Type(QString::fromStdString(Name));
    Key(Qt::Key_Up);
    EXPECT_FALSE(Form->Modified());
    const int32_t Count = Form->GetRecordCount();
    EXPECT_LT(Form->TopRec(), Count);
    EXPECT_LE(Form->TopRec(), Form->Current());
    EXPECT_LT(Form->Current(), Form->TopRec() + GridPageRows(Grid()));
    EXPECT_EQ(Grid()->Row(), Form->Current() - Form->TopRec() + 1);
  }
  const std::vector<TNameRecord> Slots = AllSlots();
  ASSERT_EQ(Slots.size(), 13u);
  for (size_t i = 0; i < Names.size(); ++i) EXPECT_EQ(Slots[10 + i].LastName, Names[i]);
}

// The cell editors and the edit box take no more than the field holds: a
// longer paste is cut in the editor itself, and what is saved is what was shown.
TEST_F(ListViewTest, APasteLongerThanTheFieldIsCutWhereTheUserSeesIt) {
  const QString Long = QString(90, QLatin1Char('x')) + QStringLiteral("END");
  QApplication::clipboard()->setText(Long);
  Open(3);
  View()->setFocus();
  Grid()->SetCol(2);
  Key(Qt::Key_F2);
  ASSERT_TRUE(Grid()->Editing());
  auto* Editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(Editor, nullptr);
  Editor->selectAll();
  Key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Editor->text(), Long.left(80));
  EXPECT_EQ(Grid()->Cell(2, Grid()->Row()), Long.left(80));
  Key(Qt::Key_Down);
  EXPECT_EQ(Slot(0).LastName, std::string(80, 'x'));

  Form->SetView(vmForm);
  ProcessEvents();
  Form->Edit1->setFocus();
  Form->Edit1->selectAll();
  QTest::keyClick(Form->Edit1, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Form->Edit1->text(), Long.left(80));
}

TEST_F(ListViewTest, ATextWiderThanItsColumnEndsInAnEllipsisAndStaysWhole) {
  Open(3);
  EXPECT_EQ(View()->textElideMode(), Qt::ElideRight);
  Form->SetView(vmForm);
  ProcessEvents();
  const std::string Wide = "Abernathy-Montgomery-Featherstonehaugh";
  TypeLastName(QString::fromStdString(Wide));
  Form->SetView(vmList);
  ProcessEvents();
  EXPECT_EQ(Grid()->Cell(2, 1).toStdString(), Wide) << "the cell keeps the whole text";
  // The column is too narrow for the text, so the view draws it cut, ending
  // in an ellipsis.
  const QRect Cell = View()->visualRect(View()->model()->index(0, 1));
  ASSERT_GT(QFontMetrics(View()->font()).horizontalAdvance(QString::fromStdString(Wide)),
            Cell.width());
  Form->Next();
  EXPECT_EQ(Slot(0).LastName, Wide) << "the stored text is unchanged";
}

TEST_F(ListViewTest, TheSortedColumnsTitleCarriesTheSortMark) {
  Open(5);
  QHeaderView* Header = View()->horizontalHeader();
  // Whether a title shows the mark: dark pixels in its top right corner,
  // where the title's text does not reach.
  const auto Marked = [&](int Col) {
    const QImage Shown = Header->viewport()->grab().toImage();
    const int Right = Header->sectionViewportPosition(Col - 1) + Header->sectionSize(Col - 1);
    return qGray(Shown.pixel(Right - 5, 3)) < 64;
  };
  for (const int Sorted : {2, 3, 1, 0}) {
    SCOPED_TRACE(Sorted);
    ClickTitle(Sorted);
    for (int Col = 1; Col <= 3; ++Col) EXPECT_EQ(Marked(Col), Col == Sorted) << Col;
    EXPECT_EQ(Grid()->Cell(2, 0), "LastName") << "the title text stays as it is";
    // The title's text ends clear of the mark, with a gap between them.
    if (Sorted > 0) {
      const int Margin = Header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, Header);
      const int TextEnd = Margin + Header->fontMetrics().horizontalAdvance(Grid()->Cell(Sorted, 0));
      EXPECT_LE(TextEnd + 3, Header->sectionSize(Sorted - 1) - 8)
          << Grid()->Cell(Sorted, 0).toStdString();
    }
  }
}
