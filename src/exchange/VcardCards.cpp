#include "exchange/VcardCards.h"

#include "exchange/CodePage.h"
#include "exchange/FullNameSplit.h"
#include "exchange/StoredName.h"

namespace {

constexpr size_t kMostValueBytes = 60;

bool IsUtf16(TTextEncoding Encoding) {
  return Encoding == TTextEncoding::Utf16Le || Encoding == TTextEncoding::Utf16Be;
}

// Blanks, tabs and line breaks around a name are none of it.
bool IsSpace(char Ch) {
  return Ch == ' ' || Ch == '\t' || Ch == '\r' || Ch == '\n';
}

std::string_view Trimmed(std::string_view Text) {
  while (!Text.empty() && IsSpace(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && IsSpace(Text.back())) Text.remove_suffix(1);
  return Text;
}

// A value to show: at most kMostValueBytes, not cutting a character, every
// byte that is not UTF-8 shown as U+FFFD.
std::string ShownValue(std::string_view Text) {
  std::string Shown;
  for (size_t Pos = 0; Pos < Text.size();) {
    const TUtf8Char Ch = DecodeUtf8Char(Text, Pos);
    const size_t Length = Ch.Length ? static_cast<size_t>(Ch.Length) : 1;
    if (Shown.size() + (Ch.Length ? Length : 3) > kMostValueBytes) return Shown + "...";
    if (Ch.Length)
      Shown.append(Text.substr(Pos, Length));
    else
      AppendUtf8(0xFFFD, Shown);
    Pos += Length;
  }
  return Shown;
}

// The items of some parts of a structured value, trimmed, joined by blanks.
std::string Joined(const TVcardParts& Parts, size_t From, size_t To) {
  std::string Text;
  for (size_t Part = From; Part < To && Part < Parts.size(); ++Part)
    for (const std::string& Item : Parts[Part]) {
      const std::string_view Word = Trimmed(Item);
      if (Word.empty()) continue;
      if (!Text.empty()) Text.push_back(' ');
      Text.append(Word);
    }
  return Text;
}

TVcardRowProblem RowProblem(TVcardProblem Problem, int64_t Line, std::string Property,
                            std::string Value) {
  TVcardRowProblem Row;
  Row.Problem = Problem;
  Row.Line = Line;
  Row.Property = std::move(Property);
  Row.Value = std::move(Value);
  return Row;
}

TVcardProblem ProblemOf(TNameFault Fault) {
  switch (Fault) {
    case TNameFault::None:
      return TVcardProblem::None;
    case TNameFault::UnstorableCharacter:
      return TVcardProblem::UnstorableCharacter;
    case TNameFault::NameTooLong:
      return TVcardProblem::NameTooLong;
    case TNameFault::ControlCharacter:
      return TVcardProblem::ControlCharacter;
    case TNameFault::LineBreakOrTab:
      return TVcardProblem::LineBreakOrTab;
    case TNameFault::InvalidUtf8:
      return TVcardProblem::InvalidUtf8;
  }
  return TVcardProblem::None;
}

}  // namespace

TVcardCards::TVcardCards(const TCsvImportOptions& Options, TTextEncoding Encoding, int64_t RoomLeft,
                         int64_t MostRows, TVcardImportResult& Result)
    : FOptions(Options),
      FEncoding(Encoding),
      FResult(Result),
      FRoomLeft(RoomLeft),
      FMostRows(MostRows),
      FDecoder(Encoding),
      FLines([this](int64_t Line, std::string_view Text, bool Cut) { OnLine(Line, Text, Cut); }) {
  FResult.Encoding = Encoding;
}

void TVcardCards::Feed(std::string_view Bytes) {
  if (FStopped) return;
  if (!IsUtf16(FEncoding)) {
    FLines.Feed(Bytes);
    return;
  }
  FText.clear();
  FDecoder.Decode(Bytes, FText);
  FLines.Feed(FText);
}

void TVcardCards::Finish(bool Partial) {
  if (FStopped) return;
  if (Partial) {
    FResult.Partial = true;
    return;
  }
  FText.clear();
  FDecoder.Finish(FText);
  FLines.Feed(FText);
  FLines.Finish();
  if (!FStopped && FCard.Open) CloseUnfinished();
}

void TVcardCards::FailFile(TVcardProblem Problem, int64_t Line) {
  FStopped = true;
  FResult.Problem = Problem;
  FResult.Line = Line;
  FResult.Property.clear();
}

void TVcardCards::OnLine(int64_t Line, std::string_view Text, bool Cut) {
  if (FStopped) return;
  // A byte-order mark, which the decoder turns into UTF-8's, may come in
  // blocks of any size: it is taken off the first line, not the first block.
  if (!FStarted && Text.starts_with("\xEF\xBB\xBF")) Text.remove_prefix(3);
  FStarted = true;
  const TVcardProperty Property = ParseVcardProperty(Text);
  if (!Property.Valid) return;
  const auto Is = [&](std::string_view Name) { return SameVcardName(Property.Name, Name); };
  const bool OfVcard = SameVcardName(Trimmed(Property.Value), "VCARD");
  if (Is("BEGIN") && OfVcard) {
    if (!FCard.Open) {
      StartCard(Line);
    } else if (FCard.AgentPending) {
      // 2.1 writes an agent's card after an empty AGENT, inside its own.
      ++FCard.Depth;
      FCard.AgentPending = false;
    } else {
      CloseUnfinished();
      if (!FStopped) StartCard(Line);
    }
    return;
  }
  if (!FCard.Open) return;  // text outside any card
  FCard.AgentPending = false;
  if (Is("END") && OfVcard) {
    if (FCard.Depth > 0)
      --FCard.Depth;
    else
      EndCard();
    return;
  }
  if (FCard.Depth > 0) return;
  if (Is("VERSION")) {
    const std::string_view Version = Trimmed(Property.Value);
    FCard.Version = Version == "2.1"   ? TVcardVersion::V21
                    : Version == "4.0" ? TVcardVersion::V40
                                       : TVcardVersion::V30;
    FLines.KeepFoldBlank(FCard.Version == TVcardVersion::V21);
    return;
  }
  if (Is("AGENT")) {
    FCard.AgentPending = Trimmed(Property.Value).empty();
    return;
  }
  TKept* Kept = Is("N") ? &FCard.N : Is("FN") ? &FCard.FN : Is("ORG") ? &FCard.Org : nullptr;
  if (!Kept || Kept->Seen) return;  // the first of each counts
  Kept->Seen = true;
  Kept->Line = Line;
  Kept->Name.assign(Property.Name);
  Kept->Value.assign(Property.Value);
  Kept->QuotedPrintable = Property.QuotedPrintable;
  Kept->Cut = Cut;
  Kept->OtherEncoding.assign(Property.OtherEncoding);
  Kept->Charset.assign(Property.Charset);
}

void TVcardCards::StartCard(int64_t Line) {
  FCard = TCard();
  FCard.Open = true;
  FCard.Line = Line;
  FLines.KeepFoldBlank(false);
}

// Turns a kept value into UTF-8 text; false, with the card's problem noted,
// when it cannot be read.
bool TVcardCards::Decode(const TKept& Kept, std::string& Text) {
  Text.clear();
  const auto Fail = [&](TVcardProblem Problem, std::string Detail) {
    TVcardRowProblem Row = RowProblem(Problem, Kept.Line, Kept.Name, ShownValue(Kept.Value));
    Row.Detail = std::move(Detail);
    AddProblem(std::move(Row));
    return false;
  };
  // Only a name kept whole is read: a cut one was longer than any name.
  if (Kept.Cut) return Fail(TVcardProblem::NameTooLong, {});
  if (!Kept.OtherEncoding.empty())
    return Fail(TVcardProblem::UnknownCharset, ShownValue("ENCODING=" + Kept.OtherEncoding));
  const std::string Bytes = Kept.QuotedPrintable ? DecodeQuotedPrintable(Kept.Value) : Kept.Value;
  // A UTF-16 file's text is UTF-8 already; only bytes a quoted-printable
  // value stands for are in the CHARSET it names.
  TTextEncoding Charset =
      FEncoding == TTextEncoding::Windows1252 ? TTextEncoding::Windows1252 : TTextEncoding::Utf8;
  if (!Kept.Charset.empty() && (Kept.QuotedPrintable || !IsUtf16(FEncoding)) &&
      !VcardCharset(Kept.Charset, Charset))
    return Fail(TVcardProblem::UnknownCharset, ShownValue("CHARSET=" + Kept.Charset));
  if (Charset == TTextEncoding::Windows1252)
    AppendCp1252AsUtf8(Bytes, Text);
  else
    Text = Bytes;
  return true;
}

void TVcardCards::EndCard() {
  ++FResult.Rows;
  FRowProblems = 0;
  FChanged = 0;
  const TVcardVersion Version = FCard.Version;
  std::string Text;
  std::string Last, First;
  const TKept* From = nullptr;
  bool Readable = true;
  if (FCard.N.Seen && (Readable = Decode(FCard.N, Text))) {
    const TVcardParts Parts = SplitVcardValue(Text, Version, true, true);
    Last = Joined(Parts, 0, 1);
    First = Joined(Parts, 1, 3);  // the given names, then the additional ones
    From = &FCard.N;
  }
  if (Readable && Last.empty() && First.empty() && FCard.FN.Seen &&
      (Readable = Decode(FCard.FN, Text))) {
    const std::string Full = SplitVcardValue(Text, Version, false, false)[0][0];
    const TSplitName Split = SplitFullName(Trimmed(Full));
    Last.assign(Trimmed(Split.LastName));
    First.assign(Trimmed(Split.FirstName));
    From = &FCard.FN;
  }
  if (Readable && Last.empty() && First.empty() && FCard.Org.Seen &&
      (Readable = Decode(FCard.Org, Text))) {
    Last.assign(Trimmed(SplitVcardValue(Text, Version, true, false)[0][0]));
    From = &FCard.Org;
  }
  if (Readable && Last.empty() && First.empty()) {
    AddProblem(RowProblem(TVcardProblem::NoName, FCard.Line, "BEGIN", "VCARD"));
  } else if (Readable) {
    TakeName(*From, Last, FLast);
    TakeName(*From, First, FFirst);
  }
  if (FRowProblems == 0) {
    if (FRoomLeft-- <= 0) return FailFile(TVcardProblem::TooManyRows, FCard.Line);
    FResult.Names.Add(FLast, FFirst);
    FResult.ChangedNames += FChanged;
  }
  RowDone();
}

void TVcardCards::CloseUnfinished() {
  ++FResult.Rows;
  FRowProblems = 0;
  AddProblem(RowProblem(TVcardProblem::NeverClosed, FCard.Line, "BEGIN", "VCARD"));
  RowDone();
}

void TVcardCards::RowDone() {
  FCard = TCard();
  FLines.KeepFoldBlank(false);
  if (FMostRows >= 0 && FResult.Rows >= FMostRows) {
    FStopped = true;
    FResult.Partial = true;
  }
}

void TVcardCards::TakeName(const TKept& From, std::string_view Text, std::string& Name) {
  const TStoredName Stored = StoreName(Text, FOptions.ReplaceCharacters, Name);
  if (Stored.Fault == TNameFault::None) {
    // A character stored as nothing (a combining mark) may leave a blank at
    // an end, which a name read again would lose.
    Name.assign(Trimmed(Name));
    FChanged += Stored.Changed;
    return;
  }
  TVcardRowProblem Row =
      RowProblem(ProblemOf(Stored.Fault), From.Line, From.Name, ShownValue(Text));
  Row.Character = Stored.Character;
  AddProblem(std::move(Row));
}

// Notes a problem of the card being read; the card's first counts it.
void TVcardCards::AddProblem(TVcardRowProblem Problem) {
  if (FRowProblems++ == 0) {
    ++FResult.ProblemRows;
    if (FOptions.SkipBadRows) {
      ++FResult.SkippedRows;
    } else if (FResult.Problem == TVcardProblem::None) {
      FResult.Problem = Problem.Problem;
      FResult.Line = Problem.Line;
      FResult.Property = Problem.Property;
    }
  }
  if (FResult.Problems.size() < TVcardImportResult::kMostListed)
    FResult.Problems.push_back(std::move(Problem));
}
