// When no record is left to show (the last record deleted, an undo that
// empties the table, a filter that matches nothing), the form and the grid
// show an empty record, as an empty table shows at start: nothing of the
// record that went stays on the screen, and an edit there saves only what was
// typed.
#include <QLineEdit>
#include <QTableView>

#include "support/MainWindowFixture.h"
#include "commands/uFilterBar.h"

namespace {

class GoneRecordTest : public TMainWindowTest {
 protected:
  // The record's cells in the list view, or the edit box in form view.
  std::string ShownRow() const {
    if (!ListView()) return Form->Edit1->text().toStdString();
    const int Row = Form->Grid()->Row();
    return (Form->Grid()->Cell(1, Row) + u'|' + Form->Grid()->Cell(2, Row) + u'|' +
            Form->Grid()->Cell(3, Row))
        .toStdString();
  }
  // Adds Text to the LastName the view shows, as F2 (or End in the edit
  // box) and typing do.
  void AddToLastName(const QString& Text) {
    if (ListView()) {
      Form->Grid()->SetCol(2);
      Form->FocusView();
      Press(Qt::Key_F2);
    } else {
      Form->FocusView();
      Form->Edit1->end(false);
    }
    TypeAtFocus(Text);
    if (ListView()) Press(Qt::Key_Return);
  }
};

enum class TGone { LastDeleted, ImportUndone, FilterMatchesNone };

}  // namespace

TEST_F(GoneRecordTest, NoRecordLeftShowsAnEmptyRecordAndAnEditSavesOnlyWhatWasTyped) {
  const struct {
    const char* Name;
    TGone Gone;
  } Cases[] = {{"last record deleted", TGone::LastDeleted},
               {"import into an empty table undone", TGone::ImportUndone},
               {"filter that matches nothing", TGone::FilterMatchesNone}};
  for (const bool List : {true, false})
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (List ? " in list view" : " in form view"));
      std::vector<TNameRecord> Left;
      switch (C.Gone) {
        case TGone::LastDeleted:
          Start({{7, "Solo", "Sam"}}, 8);
          if (List) ShowList();
          Press(kDeleteRecordKey);
          break;
        case TGone::ImportUndone:
          Start({});
          if (List) ShowList();
          Import({"Solo,Sam"});
          ASSERT_EQ(SlotCount(), 1);
          Press(kUndoKey);
          break;
        case TGone::FilterMatchesNone:
          Start({{11, "Miller", "Max"}}, 12);
          Left = AllSlots();
          if (List) ShowList();
          Press(kFilterKey);
          TypeKeysInto(Form2->FilterBar->FilterText, QStringLiteral("zzz"));
          QTest::keyClick(Form2->FilterBar->FilterText, Qt::Key_Return);
          ProcessEvents();
          ASSERT_EQ(Form->ShownRecords().Count(), 0);
          break;
      }
      ASSERT_EQ(SlotCount(), static_cast<int32_t>(Left.size()));
      EXPECT_EQ(ShownRow(), List ? "||" : "") << "nothing of the record that went";
      AddToLastName(QStringLiteral("x"));
      EXPECT_EQ(ShownRow(), List ? "|x|" : "x");
      Press(kFirstAltKey);  // the move saves what was typed
      EXPECT_FALSE(Form->Modified());
      std::vector<TNameRecord> Now = AllSlots();
      ASSERT_EQ(Now.size(), Left.size() + 1);
      EXPECT_EQ(Now.back().LastName, "x");
      EXPECT_EQ(Now.back().FirstName, "") << "nothing the user did not type";
      Now.pop_back();
      EXPECT_EQ(Now, Left) << "the other records as they were";
      TearDown();
    }
}
