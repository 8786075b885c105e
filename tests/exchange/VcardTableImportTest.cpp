// A vCard import into the open table: the cards' names arrive in the file's
// order with new IDs from Counter through the bulk append; a file with a
// problem left, or a cancel, writes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "exchange/VcardTableImport.h"

namespace {

// Cancels at the Nth call of Step, counted from 1, and lets the calls before and after it pass. An
// object counts on across reads, so a new one is needed for each import.
class TCancelAt final : public TStepProgress {
 public:
  explicit TCancelAt(int Nth) : FNth(Nth) {}
  bool Step(int64_t, int64_t) override { return ++FSteps != FNth; }

 private:
  int FNth;
  int FSteps = 0;
};

const std::string kFile =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nN:M\xC3\xBCller;Hans;;;\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nORG:Acme\r\nEND:VCARD\r\n";
const std::string kNoName = "BEGIN:VCARD\r\nVERSION:3.0\r\nTEL:1\r\nEND:VCARD\r\n";

class VcardTableImportTest : public TEngineTest {};

TEST_F(VcardTableImportTest, AppendsTheCardsNamesWithNewIdsFromCounter) {
  WriteTable({{1, "Old", "One"}}, 41);
  auto Engine = OpenEngine();
  const TVcardTableImport Done = ImportVcardNames(*Engine, kFile);
  ASSERT_TRUE(Done.Ok()) << VcardProblemText(Done.Read.Problem);
  EXPECT_EQ(Done.Count(), 2);
  // Slots count from 0: the old record has slot 0, so the first new one is 1.
  EXPECT_EQ(Done.FirstSlot, 1);
  EXPECT_EQ(AllSlots(), (std::vector<TNameRecord>{
                            {1, "Old", "One"}, {41, "M\xFCller", "Hans"}, {42, "Acme", ""}}));
  // The new records took the IDs 41 and 42, so the header must hold 43 for the next one.
  EXPECT_EQ(HeaderCounter(), 43);
}

TEST_F(VcardTableImportTest, AProblemLeftOrACancelWritesNothingAndSkippingStoresTheRest) {
  WriteTable({{1, "Old", "One"}}, 2);
  const std::string Before = FileBytes();
  auto Engine = OpenEngine();
  // The bad card comes last, after two good ones, so storing cards as they are read would show up
  // as a changed file.
  const TVcardTableImport Refused = ImportVcardNames(*Engine, kFile + kNoName);
  EXPECT_FALSE(Refused.Ok());
  EXPECT_EQ(Refused.Read.Problem, TVcardProblem::NoName);
  EXPECT_EQ(Refused.Read.Line, 9);
  EXPECT_EQ(FileBytes(), Before);

  for (const int Step : {1, 2}) {  // in the read, in the append
    TCancelAt Cancel(Step);
    const TVcardTableImport Cancelled = ImportVcardNames(*Engine, kFile, {}, &Cancel);
    EXPECT_TRUE(Cancelled.Cancelled) << Step;
    EXPECT_EQ(FileBytes(), Before) << Step;
  }

  TCsvImportOptions Skip;
  Skip.SkipBadRows = true;
  // Now the bad card comes first, and the two after it must still be stored.
  EXPECT_EQ(ImportVcardNames(*Engine, kNoName + kFile, Skip).Count(), 2);
  // One old record and two new ones: the refused and cancelled imports before left no slot behind.
  EXPECT_EQ(SlotCount(), 3);
}

TEST_F(VcardTableImportTest, ImportsAFileFromItsPath) {
  WriteTable({}, 1);
  WriteFileBytes(FFolder + "/contacts.vcf", kFile);
  auto Engine = OpenEngine();
  EXPECT_EQ(ImportVcardFile(*Engine, FFolder + "/contacts.vcf", {}).Count(), 2);
  EXPECT_EQ(SlotCount(), 2);
}

}  // namespace
