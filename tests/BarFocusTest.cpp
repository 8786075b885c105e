// Record commands started while the find or the filter bar has the focus:
// each moves the focus to the record it acts on, in the view shown, so that
// what is typed next lands in the record and never in the bar's text.
#include <QLineEdit>
#include <QTableView>

#include "support/MainWindowFixture.h"
#include "commands/uFilterBar.h"
#include "commands/uFindBar.h"

namespace {

class BarFocusTest : public TMainWindowTest {
 protected:
  // Whether the focus is where the shown view takes input.
  bool FocusInView() const {
    if (!Focus()) return false;
    return ListView() ? Form->Grid()->isAncestorOf(Focus()) : Focus() == Form->Edit1;
  }
  static std::vector<TNameRecord> People() {
    return {
        {0, "Moore", "Ann"}, {1, "Bob", "B"}, {2, "Cid", "C"}, {3, "Dee", "D"}, {4, "Eve", "E"}};
  }
  struct TView {
    const char* Name;
    bool List;
  };
  static constexpr TView kViews[] = {{"form view", false}, {"list view", true}};
};

}  // namespace

// Ctrl+Shift+L, "o", Ctrl+N, "Zed": the new record is "Zed", the filter
// stays "o", and no record that matched it changes.
TEST_F(BarFocusTest, TypingAfterCtrlNInTheFilterBarLandsInTheNewRecord) {
  for (const TView& View : kViews) {
    SCOPED_TRACE(View.Name);
    Start(People());
    if (View.List) ShowList();
    Press(kFilterKey);
    TypeKeysInto(Form2->FilterBar->FilterText, QStringLiteral("o"));
    ASSERT_EQ(Focus(), Form2->FilterBar->FilterText);
    Press(kNewRecordKey);
    EXPECT_TRUE(Form->Inserting());
    EXPECT_TRUE(FocusInView());
    TypeAtFocus(QStringLiteral("Zed"));
    if (View.List) Press(Qt::Key_Return);
    Press(kFirstAltKey);  // the move saves the new record
    EXPECT_EQ(Form2->FilterBar->FilterText->text(), "o");
    std::vector<TNameRecord> Expected = People();
    Expected.push_back({5, "Zed", ""});
    EXPECT_EQ(AllSlots(), Expected);
    TearDown();
  }
}

TEST_F(BarFocusTest, EveryRecordCommandFromABarMovesTheFocusToItsRecord) {
  const struct {
    const char* Name;
    QKeySequence Key;
    int32_t Current;  // from record 2
  } Commands[] = {{"New", kNewRecordKey, 5},     {"Delete", kDeleteRecordKey, 2},
                  {"Next", kNextKey, 3},         {"Prev", kPrevKey, 1},
                  {"First", kFirstAltKey, 0},    {"Last", kLastAltKey, 4},
                  {"Undo a delete", kUndoKey, 2}};
  const struct {
    const char* Name;
    QKeySequence Opens;
  } Bars[] = {{"find bar", kFindKey}, {"filter bar", kFilterKey}};
  for (const TView& View : kViews)
    for (const auto& Bar : Bars)
      for (const auto& C : Commands) {
        SCOPED_TRACE(std::string(C.Name) + " from the " + Bar.Name + " in " + View.Name);
        Start(People());
        if (View.List) ShowList();
        Form->GoToRecord(2);
        if (C.Key == kUndoKey) Press(kDeleteRecordKey);
        Press(Bar.Opens);
        ASSERT_FALSE(FocusInView());
        Press(C.Key);
        EXPECT_EQ(Form->Current(), C.Current);
        EXPECT_TRUE(FocusInView()) << (Focus() ? Focus()->metaObject()->className() : "none");
        EXPECT_EQ(SlotCount(), C.Key == kDeleteRecordKey ? 4 : 5);
        TearDown();
      }
}
