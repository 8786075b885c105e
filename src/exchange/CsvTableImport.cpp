#include "exchange/CsvTableImport.h"

#include <algorithm>
#include <vector>

#include "engine/FieldCodec.h"
#include "engine/TableFormat.h"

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

// The records the table holds now; the room counted from it is checked again
// under the lock, where another copy's appends since are seen.
int32_t RecordsIn(TTableEngine& Engine) {
  bool CountFailed = false;
  return Engine.RecordCount(CountFailed);
}

template <typename TReadNames>
TCsvTableImport Import(TTableEngine& Engine, TStepProgress* Progress, TReadNames ReadNames) {
  TCsvTableImport Import;
  TNameLayout Layout;
  if (!NameLayoutOf(Engine.Codec(), Layout)) {
    Import.NotNames = true;
    return Import;
  }
  THalfProgress Reading(Progress, false);
  Import.Read = ReadNames(RecordsIn(Engine), Progress ? &Reading : nullptr);
  if (Import.Read.Problem == TCsvProblem::Cancelled) Import.Cancelled = true;
  if (!Import.Read.Ok()) return Import;
  THalfProgress Writing(Progress, true);
  AppendCsvNames(Engine, Import, Progress ? &Writing : nullptr);
  return Import;
}

// A name's two parts as one key; a key shared by two different names only
// makes the count a little high, which the question it feeds can bear.
uint64_t NameKey(std::string_view Last, std::string_view First) {
  uint64_t Hash = 14695981039346656037ull;  // FNV-1a
  const auto Add = [&](std::string_view Text) {
    for (const char Ch : Text) Hash = (Hash ^ static_cast<unsigned char>(Ch)) * 1099511628211ull;
    Hash = (Hash ^ 0x100) * 1099511628211ull;  // apart: "ab","c" is not "a","bc"
  };
  Add(Last);
  Add(First);
  return Hash;
}

}  // namespace

TCsvTableImport ImportCsvNames(TTableEngine& Engine, std::string_view Bytes,
                               TStepProgress* Progress) {
  return Import(Engine, Progress, [&](int64_t InTable, TStepProgress* Reading) {
    return ReadCsvNames(Bytes, InTable, Reading);
  });
}

TCsvTableImport ImportCsvFile(TTableEngine& Engine, const std::string& Path,
                              const TCsvImportOptions& Options, TStepProgress* Progress) {
  return Import(Engine, Progress, [&](int64_t InTable, TStepProgress* Reading) {
    return ReadCsvFile(Path, Options, InTable, Reading);
  });
}

bool AppendNameRecords(TTableEngine& Engine, const TCsvNames& Names, TStepProgress* Progress,
                       TTableError& Error, int32_t& FirstSlot, bool& Cancelled, bool& Switched) {
  TNameLayout Layout;
  if (!NameLayoutOf(Engine.Codec(), Layout)) return false;
  Error = Engine.AppendRecords(
      Names.Count(),
      [&](int64_t First, int32_t Count, int32_t FirstId, uint8_t* Out) {
        Names.EncodeRecords(First, Count, FirstId, Out, Layout);
      },
      Progress, FirstSlot, Cancelled, Switched);
  return true;
}

void AppendCsvNames(TTableEngine& Engine, TCsvTableImport& Import, TStepProgress* Progress) {
  Import.NotNames = !AppendNameRecords(Engine, Import.Read.Names, Progress, Import.Error,
                                       Import.FirstSlot, Import.Cancelled, Import.Switched);
}

int64_t FindNamesInTable(TTableFile& Table, const TNameLayout& Layout, const TCsvNames& Names,
                         std::vector<bool>& Found, TStepProgress* Progress) {
  // The file's names as sorted keys, each with its row, so that a row found
  // counts once however often the table holds it.
  std::vector<std::pair<uint64_t, int64_t>> Keys;
  Keys.reserve(static_cast<size_t>(Names.Count()));
  for (int64_t Row = 0; Row < Names.Count(); ++Row)
    Keys.emplace_back(NameKey(Names.LastName(Row), Names.FirstName(Row)), Row);
  std::sort(Keys.begin(), Keys.end());
  Found.assign(static_cast<size_t>(Names.Count()), false);

  const int64_t Size = Table.Size();
  if (Size < 0) return 0;
  const int64_t Slots = SlotCount(Size, Layout.RecordSize);
  constexpr int32_t kChunk = 2048;
  std::vector<uint8_t> Buffer(static_cast<size_t>(kChunk) * Layout.RecordSize);
  for (int64_t First = 0; First < Slots; First += kChunk) {
    if (Progress && !Progress->Step(First, Slots)) return -1;
    const auto Count = static_cast<int32_t>(std::min<int64_t>(kChunk, Slots - First));
    const int32_t Bytes = Count * Layout.RecordSize;
    if (Table.ReadAt(HeaderSize + First * Layout.RecordSize, Buffer.data(), Bytes) != Bytes) break;
    for (int32_t i = 0; i < Count; ++i) {
      const uint8_t* Record = Buffer.data() + static_cast<size_t>(i) * Layout.RecordSize;
      const std::string_view Last = StoredText(Record, Layout.LastNameOffset, Layout.RecordSize);
      const std::string_view FirstName =
          StoredText(Record, Layout.FirstNameOffset, Layout.RecordSize);
      const uint64_t Key = NameKey(Last, FirstName);
      // Two names may share a key: the names themselves decide.
      for (auto It = std::lower_bound(Keys.begin(), Keys.end(), std::make_pair(Key, int64_t{0}));
           It != Keys.end() && It->first == Key; ++It)
        if (Names.LastName(It->second) == Last && Names.FirstName(It->second) == FirstName)
          Found[static_cast<size_t>(It->second)] = true;
    }
  }
  return std::count(Found.begin(), Found.end(), true);
}

int64_t CountNamesInTable(TTableFile& Table, const TNameLayout& Layout, const TCsvNames& Names,
                          TStepProgress* Progress) {
  std::vector<bool> Found;
  return FindNamesInTable(Table, Layout, Names, Found, Progress);
}

TCsvNames NamesWithout(const TCsvNames& Names, const std::vector<bool>& Left) {
  TCsvNames Kept;
  for (int64_t Row = 0; Row < Names.Count(); ++Row)
    if (!Left[static_cast<size_t>(Row)]) Kept.Add(Names.LastName(Row), Names.FirstName(Row));
  return Kept;
}
