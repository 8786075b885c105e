/*
 * Supplies the Help menu's texts and windows: a hand-written key table, a dialog that measures and
 * shows it, the version string and the about box. KeyHelp builds its table on first use and hands
 * out the same one from then on; TKeysDialog turns each entry into a row with three cells. The
 * dialog's constructor runs in a fixed order, because row heights depend on the final column
 * widths and the window's size depends on both. ProgramVersion feeds the about box, which deletes
 * itself when closed.
 */
#include "app/uHelpDialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeySequence>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#ifndef NAMEFORM_VERSION
// Used when the build defines no version, so the about box then reads "nameform unknown".
#define NAMEFORM_VERSION "unknown"
#endif

namespace {

QString Native(const QKeySequence& Key) {
  return Key.toString(QKeySequence::NativeText);
}

// Takes one key combination at a time. Qt reads a comma followed by a space as the next chord of
// one sequence, so "Up, Down" would mean Up and then Down; alternatives are therefore converted
// singly and joined afterwards.
QString Native(const char* Key) {
  return Native(QKeySequence(QString::fromLatin1(Key)));
}

}  // namespace

const std::vector<TKeyHelp>& KeyHelp() {
  // Built by the first call and kept until the program ends, so references to it stay valid. The
  // tr() texts are fixed at that moment: a translator installed later does not change them.
  static const std::vector<TKeyHelp> Keys = [] {
    const QString Grid = QObject::tr("List view");
    const QString FormView = QObject::tr("Form view");
    const QString Editor = QObject::tr("List view's cell editor");
    const QString FindBar = QObject::tr("Find bar");
    const QString NotInEditBox =
        QObject::tr("Anywhere but the edit box, where it moves the text cursor");
    // The same key may stand in several rows, told apart by the third value: Esc closes the find
    // bar, stops a search or gives up a change depending on where it is pressed. An empty third
    // value means that the key has no special place.
    return std::vector<TKeyHelp>{
        {Native("Ctrl+N"), QObject::tr("New record (bInsert)"), {}},
        {Native("Alt+Right"), QObject::tr("Next record (Next)"), {}},
        {Native("Alt+Left"), QObject::tr("Previous record (Prev)"), {}},
        {Native("Ctrl+Home"), QObject::tr("First record"), NotInEditBox},
        {Native("Ctrl+End"), QObject::tr("Last record"), NotInEditBox},
        {Native("Alt+Home"), QObject::tr("First record"), {}},
        {Native("Alt+End"), QObject::tr("Last record"), {}},
        {Native("Ctrl+F"), QObject::tr("Find a record by name or ID (opens the find bar)"), {}},
        {Native("F3"), QObject::tr("Find the next match"), {}},
        {Native("Shift+F3"), QObject::tr("Find the previous match"), {}},
        {Native("Enter") + ", " + Native("Shift+Enter"),
         QObject::tr("Find the next or the previous match"), FindBar},
        {Native("Esc"), QObject::tr("Close the find bar"), FindBar},
        {Native("Esc"), QObject::tr("Stop the search"),
         QObject::tr("A long search's progress window")},
        {Native("Ctrl+Shift+L"),
         QObject::tr("Filter: show only the records whose name holds a text or whose ID it is "
                     "(opens the filter bar); again, show every record"),
         {}},
        {Native("Enter"), QObject::tr("Apply the filter"), QObject::tr("Filter bar")},
        {Native("Esc"), QObject::tr("Show every record and close the filter bar"),
         QObject::tr("Filter bar")},
        {Native("Ctrl+L"), QObject::tr("Show the records as a list (Sheetview)"), {}},
        {Native("Ctrl+1"), QObject::tr("View As Form"), {}},
        {Native("Ctrl+2"), QObject::tr("View As List"), {}},
        {Native("Ctrl+Shift+S"), QObject::tr("Sort by the current cell's column"), Grid},
        {Native("Ctrl+Shift+O"), QObject::tr("Back to file order"), Grid},
        {Native("Up") + ", " + Native("Down"), QObject::tr("Previous or next record"), Grid},
        {Native("PgUp") + ", " + Native("PgDown"), QObject::tr("A page of records back or on"),
         Grid},
        {Native("Tab") + ", " + Native("Shift+Tab"),
         QObject::tr("Next or previous cell, on into the next or previous record"), Grid},
        {Native("F2"), QObject::tr("Edit the current cell (typing starts an edit too)"), Grid},
        {Native("Ctrl+-"), QObject::tr("Delete the current record; a new one is given up"), {}},
        {Native("Ctrl+Z"),
         QObject::tr("Undo: the typing in a text field first, then the record's unsaved "
                     "changes, then the last delete or saved edit"),
         {}},
        {Native("Ctrl+Shift+Z"),
         QObject::tr("Redo the last step undone (not while a change is pending)"),
         {}},
        {Native("Esc"),
         QObject::tr("Give up the record's unsaved changes; a new record is given up"),
         QObject::tr("Form view, and the list view outside a cell editor")},
        {Native("Esc"), QObject::tr("Undo the changes to the cell"), Editor},
        {Native("Tab") + ", " + Native("Shift+Tab"),
         QObject::tr("Next or previous control, the toolbar's buttons included"), FormView},
        {Native("F6") + ", " + Native("Shift+F6"),
         QObject::tr("Move between the toolbar and the name form"),
         {}},
        {Native("Alt+-"), QObject::tr("Open the name form's window menu"), {}},
        {Native("Alt+F") + ", " + Native("Alt+E") + ", " + Native("Alt+V") + ", " + Native("Alt+H"),
         QObject::tr("Open the File, Edit, View or Help menu"),
         {}},
        {Native("Ctrl+P"), QObject::tr("Print the records as a list, in the order shown"), {}},
        {Native("F1"), QObject::tr("This list of keys"), {}},
        {Native("Ctrl+Q"), QObject::tr("Exit, saving the pending edit"), {}},
    };
  }();
  return Keys;
}

namespace {

// The widest the two text columns grow before their texts wrap, in average
// character widths: a line that still reads at a glance.
constexpr int kDoesColumnChars = 44;
constexpr int kWhereColumnChars = 28;

// The width Text needs on one line in Table's cells, padding included.
int CellTextWidth(const QTableWidget* Table, const QString& Text) {
  // The style's focus margin counts twice, once for each side of the text. With a text of 100
  // pixels and a margin of 3, the result is 100 + 6 + 12 = 118.
  return Table->fontMetrics().horizontalAdvance(Text) +
         2 * Table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 12;
}

}  // namespace

// The table is laid out to its texts: the keys on one line, the two text
// columns as wide as their longest text up to a readable measure, wrapped
// beyond it, every row as high as its texts; the dialog then takes the
// table's size, up to most of the screen, so that nothing is cut.
TKeysDialog::TKeysDialog(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(tr("Keyboard Shortcuts"));
  const std::vector<TKeyHelp>& Keys = KeyHelp();
  auto* Table = new QTableWidget(static_cast<int>(Keys.size()), 3, this);
  Table->setObjectName(QStringLiteral("Keys"));
  Table->setAccessibleName(tr("Keyboard shortcuts"));
  Table->setHorizontalHeaderLabels({tr("Keys"), tr("Does"), tr("Where")});
  Table->verticalHeader()->hide();
  Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Table->setSelectionBehavior(QAbstractItemView::SelectRows);
  Table->setWordWrap(true);
  Table->setTextElideMode(Qt::ElideNone);
  // With no horizontal scroll bar, a column beyond the right edge could not be reached; the
  // minimum width set further down keeps all three in view.
  Table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  int Widths[3] = {};
  for (int Row = 0; Row < static_cast<int>(Keys.size()); ++Row) {
    const TKeyHelp& Key = Keys[static_cast<size_t>(Row)];
    // The empty place is put into words only here, so KeyHelp's own entries keep it empty.
    const QString Texts[3] = {Key.Keys, Key.Does, Key.Where.isEmpty() ? tr("Anywhere") : Key.Where};
    for (int Col = 0; Col < 3; ++Col) {
      auto* Item = new QTableWidgetItem(Texts[Col]);
      Item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
      Table->setItem(Row, Col, Item);
      // Each column keeps the widest need met so far, starting from zero.
      Widths[Col] = std::max(Widths[Col], CellTextWidth(Table, Texts[Col]));
    }
  }
  const int Char = Table->fontMetrics().averageCharWidth();
  // The key column has no such limit, so its alternatives stay on one line. With an average
  // character of 6 pixels this column stops at 44 * 6 = 264, and a text needing 400 wraps.
  Widths[1] = std::min(Widths[1], kDoesColumnChars * Char);
  Widths[2] = std::min(Widths[2], kWhereColumnChars * Char);
  for (int Col = 0; Col < 3; ++Col) {
    // Comes after the limits, so that a heading wider than its column's texts, or than the limit,
    // still fits.
    Widths[Col] = std::max(Widths[Col], Table->horizontalHeader()->sectionSizeHint(Col));
    Table->setColumnWidth(Col, Widths[Col]);
  }
  // Wrapping decides the heights, so this must follow the last setColumnWidth.
  Table->resizeRowsToContents();

  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // The Close button has the reject role, so pressing it emits rejected, not accepted.
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(Table);
  Layout->addWidget(Buttons);

  const int Frame = 2 * Table->frameWidth();
  // Room for the vertical scroll bar is always included; otherwise its appearance on a low screen
  // would cover part of the last column.
  const int TableWidth = Widths[0] + Widths[1] + Widths[2] + Frame +
                         Table->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // The hidden vertical header still knows the rows, and its length is the sum of their heights.
  const int TableHeight =
      Table->horizontalHeader()->height() + Frame + Table->verticalHeader()->length();
  // Only the width gets a minimum. The height may shrink, and the table then scrolls.
  Table->setMinimumWidth(TableWidth);
  const QMargins Margins = Layout->contentsMargins();
  int Height = TableHeight + Layout->spacing() + Buttons->sizeHint().height() + Margins.top() +
               Margins.bottom();
  // Without a screen the full height stands. Multiplying before dividing keeps the integer result
  // close: 1080 available pixels give 4320 / 5 = 864.
  if (const QScreen* Screen = screen())
    Height = std::min(Height, Screen->availableGeometry().height() * 4 / 5);
  resize(TableWidth + Margins.left() + Margins.right(), Height);
}

QString ProgramVersion() {
  // The macro has to be a string literal, since QStringLiteral builds its data at compile time and
  // takes no variable.
  return QStringLiteral(NAMEFORM_VERSION);
}

// Window-modal, and the caller goes on at once.
void ShowAbout(QWidget* Parent) {
  // Lives on the heap because open() returns while the box is still showing; a local one would
  // vanish at the end of this function. WA_DeleteOnClose frees it later.
  auto* Box = new QMessageBox(Parent);
  Box->setObjectName(QStringLiteral("About"));
  Box->setAttribute(Qt::WA_DeleteOnClose);
  Box->setWindowTitle(QObject::tr("About nameform"));
  Box->setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
  Box->setText(QObject::tr("<h3>nameform %1</h3>").arg(ProgramVersion()));
  Box->setInformativeText(
      QObject::tr("<p>Keeps a table of names: an automatic number, a last name and a first "
                  "name for each record, in the file MyInfo.dat beside the program.</p>"
                  "<p>Licence: proprietary, all rights reserved.</p>"
                  "<p>Built with Qt %1.</p>")
          .arg(QString::fromLatin1(qVersion())));
  Box->setStandardButtons(QMessageBox::Ok);
  Box->open();
}
