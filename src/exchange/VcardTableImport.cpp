/*
 * Turns vCard bytes or a vCard file into new records of the open table. Both entry points hand
 * Import a lambda that does the reading; Import checks the table's layout first, then reads, and
 * appends only when the read is Ok. One TVcardTableImport passes through these steps, collecting
 * the names and whatever stopped them.
 */
#include "exchange/VcardTableImport.h"

#include "exchange/CsvTableImport.h"

namespace {

// Shows the read and the append as one run: the first half of the steps for
// the read, the second for the append.
class THalfProgress final : public TStepProgress {
 public:
  THalfProgress(TStepProgress* Whole, bool Second) : FWhole(Whole), FSecond(Second) {}
  bool Step(int64_t Done, int64_t Total) override {
    constexpr int64_t kHalf = 1 << 20;
    // 50 of 200 steps becomes 262144 of 2097152 in the read and 1310720 in the append; a Total of
    // 0 stays at the half's start.
    const int64_t Scaled = Total > 0 ? Done * kHalf / Total : 0;
    return FWhole->Step(FSecond ? kHalf + Scaled : Scaled, 2 * kHalf);
  }

 private:
  TStepProgress* FWhole;
  bool FSecond;
};

template <typename TReadNames>
TVcardTableImport Import(TTableEngine& Engine, TStepProgress* Progress, TReadNames ReadNames) {
  TVcardTableImport Import;
  TNameLayout Layout;
  if (!NameLayoutOf(Engine.Codec(), Layout)) {
    Import.NotNames = true;
    return Import;
  }
  // The room counted here is checked again under the lock, where another
  // copy's appends since are seen.
  bool CountFailed = false;
  const int32_t InTable = Engine.RecordCount(CountFailed);
  THalfProgress Reading(Progress, false);
  // Without a Progress the reader gets null, not the wrapper, whose Step would call through a null
  // FWhole.
  Import.Read = ReadNames(InTable, Progress ? &Reading : nullptr);
  if (Import.Read.Problem == TVcardProblem::Cancelled) Import.Cancelled = true;
  if (!Import.Read.Ok()) return Import;
  THalfProgress Writing(Progress, true);
  AppendVcardNames(Engine, Import, Progress ? &Writing : nullptr);
  return Import;
}

}  // namespace

TVcardTableImport ImportVcardNames(TTableEngine& Engine, std::string_view Bytes,
                                   const TCsvImportOptions& Options, TStepProgress* Progress) {
  return Import(Engine, Progress, [&](int64_t InTable, TStepProgress* Reading) {
    return ReadVcardNames(Bytes, InTable, Reading, Options);
  });
}

TVcardTableImport ImportVcardFile(TTableEngine& Engine, const std::string& Path,
                                  const TCsvImportOptions& Options, TStepProgress* Progress) {
  return Import(Engine, Progress, [&](int64_t InTable, TStepProgress* Reading) {
    return ReadVcardFile(Path, Options, InTable, Reading);
  });
}

void AppendVcardNames(TTableEngine& Engine, TVcardTableImport& Import, TStepProgress* Progress) {
  // A caller that comes here directly has not passed Import's layout check, so NotNames is set
  // from the append's own result.
  Import.NotNames = !AppendNameRecords(Engine, Import.Read.Names, Progress, Import.Error,
                                       Import.FirstSlot, Import.Cancelled, Import.Switched);
}
