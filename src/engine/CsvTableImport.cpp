#include "engine/CsvTableImport.h"

namespace {

// Shows two stages of work as one run: the first half of the steps for the
// first stage, the second half for the other.
class THalfProgress final : public TStepProgress {
 public:
  THalfProgress(TStepProgress* Whole, bool Second) : FWhole(Whole), FSecond(Second) {}
  bool Step(int64_t Done, int64_t Total) override {
    if (!FWhole) return true;
    constexpr int64_t kHalf = 1 << 20;
    const int64_t Scaled = Total > 0 ? Done * kHalf / Total : 0;
    return FWhole->Step(FSecond ? kHalf + Scaled : Scaled, 2 * kHalf);
  }

 private:
  TStepProgress* FWhole;
  bool FSecond;
};

}  // namespace

TCsvTableImport ImportCsvNames(TTableEngine& Engine, std::string_view Bytes,
                               TStepProgress* Progress) {
  TCsvTableImport Import;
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
  Import.Read = ReadCsvNames(Bytes, InTable, Progress ? &Reading : nullptr);
  if (Import.Read.Problem == TCsvProblem::Cancelled) Import.Cancelled = true;
  if (!Import.Read.Ok()) return Import;

  const TCsvNames& Names = Import.Read.Names;
  THalfProgress Writing(Progress, true);
  Import.Error = Engine.AppendRecords(
      Names.Count(),
      [&](int64_t First, int32_t Count, int32_t FirstId, uint8_t* Out) {
        Names.EncodeRecords(First, Count, FirstId, Out, Layout);
      },
      Progress ? &Writing : nullptr, Import.FirstSlot, Import.Cancelled, Import.Switched);
  return Import;
}
