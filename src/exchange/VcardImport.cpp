/*
 * Turns vCard bytes, from memory or from a file, into names for the name table, and words the
 * problems met on the way. The three reading functions share one path: CardsFor refuses bytes that
 * do not begin as a vCard, settles the encoding and makes a TVcardCards that is handed the
 * caller's Result; the function then feeds it the bytes in file order and calls Finish at their
 * end. ReadVcardFile adds checks of the opened file and of the head a preview showed. A refusal is
 * not thrown but left in Result.Problem.
 */
#include "exchange/VcardImport.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "exchange/CodePage.h"
#include "exchange/VcardCards.h"
#include "os/TInputFile.h"

// The switch has no default, so a compiler that checks enum switches can point out a value added
// without its text; the return after it serves a number outside the enum.
const char* VcardProblemText(TVcardProblem Problem) {
  switch (Problem) {
    case TVcardProblem::None:
      return "no fault";
    case TVcardProblem::NoName:
      return "no name in this card";
    case TVcardProblem::UnstorableCharacter:
      return "the name holds a character that the table cannot store";
    case TVcardProblem::NameTooLong:
      return "the name is longer than 80 characters";
    case TVcardProblem::ControlCharacter:
      return "the name holds a control character";
    case TVcardProblem::LineBreakOrTab:
      return "the name holds a line break or a tab";
    case TVcardProblem::InvalidUtf8:
      return "the name holds bytes that are not text";
    case TVcardProblem::UnknownCharset:
      return "the name is written in a character set or encoding that cannot be read";
    case TVcardProblem::NeverClosed:
      return "the card is never closed (no END:VCARD)";
    case TVcardProblem::NotVcard:
      return "not a vCard file: it does not begin with BEGIN:VCARD";
    case TVcardProblem::TooManyRows:
      return "the table has no room for more than 4,598,463 records";
    case TVcardProblem::NotRegularFile:
      return "not a file but a folder, a pipe or a device";
    case TVcardProblem::FileTooBig:
      return "the file is larger than any the table could take";
    case TVcardProblem::Unreadable:
      return "the file could not be read";
    case TVcardProblem::FileChanged:
      return "the file changed while it was read; try again once it is complete";
    case TVcardProblem::ChangedSincePreview:
      return "the file changed after its preview was shown; import it again to see it as it is "
             "now";
    case TVcardProblem::Cancelled:
      return "the import was cancelled";
  }
  return "unknown fault";
}

// Relies on the order of TVcardProblem: the problems of one card stand before NotVcard, those of
// the whole file from it on. A new value must go into its own group, or a single bad card would
// pass for a refused file.
bool IsVcardFileProblem(TVcardProblem Problem) {
  return Problem >= TVcardProblem::NotVcard;
}

std::string VcardRowProblemText(const TVcardRowProblem& Problem) {
  // Large enough for the longest text: the detail is cut to 100 bytes below and the words after it
  // take 48.
  char Text[200];
  switch (Problem.Problem) {
    case TVcardProblem::UnstorableCharacter: {
      std::string Character;
      AppendUtf8(Problem.Character, Character);
      std::snprintf(Text, sizeof Text, "the table cannot store \"%s\" (U+%04X)", Character.c_str(),
                    static_cast<unsigned>(Problem.Character));
      return Text;
    }
    // Here Character holds the raw byte, not a code point: 0xE9 is shown as "the byte 0xE9".
    case TVcardProblem::InvalidUtf8:
      std::snprintf(Text, sizeof Text,
                    "the byte 0x%02X is not UTF-8: is the card's CHARSET missing or wrong?",
                    static_cast<unsigned>(Problem.Character));
      return Text;
    case TVcardProblem::UnknownCharset:
      std::snprintf(Text, sizeof Text, "%s cannot be read: only UTF-8 and Windows-1252 can",
                    Problem.Detail.substr(0, 100).c_str());
      return Text;
    default:
      return VcardProblemText(Problem.Problem);
  }
}

namespace {

// Line breaks count too: LooksLikeVcard skips blank lines with this and tells by it where the word
// VCARD ends.
bool IsLineSpace(char Ch) {
  return Ch == ' ' || Ch == '\t' || Ch == '\r' || Ch == '\n';
}

bool StartsWithNoCase(std::string_view Text, std::string_view Start) {
  return Text.size() >= Start.size() && SameVcardName(Text.substr(0, Start.size()), Start);
}

// Text, as far as it goes, without a UTF-8 character that its end cuts off.
std::string_view WithoutCutCharacter(std::string_view Text) {
  // Looks back over at most three bytes for the lead byte of the last character. A text ending in
  // E2 82 finds E2 two back, which announces three bytes, and loses both; one ending in E2 82 AC
  // is left alone, as all three are there.
  for (size_t Back = 1; Back <= 3 && Back <= Text.size(); ++Back) {
    const auto Byte = static_cast<unsigned char>(Text[Text.size() - Back]);
    if ((Byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const size_t Length = Byte >= 0xF0 ? 4 : Byte >= 0xE0 ? 3 : Byte >= 0xC0 ? 2 : 1;
    return Length > Back ? Text.substr(0, Text.size() - Back) : Text;
  }
  // Reached when the text is empty or its last bytes are continuation bytes without a lead byte;
  // IsValidUtf8 is left to judge those.
  return Text;
}

// Text without its folds: a 3.0 writer may fold inside a UTF-8 character,
// whose bytes the unfolding joins again.
std::string WithoutFolds(std::string_view Text) {
  std::string Joined;
  Joined.reserve(Text.size());
  for (size_t Pos = 0; Pos < Text.size(); ++Pos) {
    // End moves to the last byte of the line break, so that CRLF, LF and a lone CR are handled
    // alike. C3 CR LF blank A9 comes out as C3 A9; a break with no blank or tab after it is
    // copied.
    size_t End = Pos;
    if (Text[End] == '\r' && End + 1 < Text.size() && Text[End + 1] == '\n') ++End;
    if ((Text[End] == '\r' || Text[End] == '\n') && End + 1 < Text.size() &&
        (Text[End + 1] == ' ' || Text[End + 1] == '\t')) {
      Pos = End + 1;
      continue;
    }
    Joined.push_back(Text[Pos]);
  }
  return Joined;
}

// How the file's bytes are read: as given, else by its byte-order mark, else
// UTF-8 when its head is, folds aside, else the table's own code page.
TTextEncoding EncodingOf(std::string_view Head, bool Whole, TTextEncoding Given) {
  if (Given != TTextEncoding::Detect) return Given;
  for (const TTextEncoding Marked :
       {TTextEncoding::Utf8, TTextEncoding::Utf16Le, TTextEncoding::Utf16Be})
    if (ByteOrderMarkLength(Head, Marked) > 0) return Marked;
  // Only a head that is not the whole file may end inside a character. At the real end of a file
  // such a stump makes the text invalid UTF-8, and the file is read as Windows-1252.
  return IsValidUtf8(WithoutFolds(Whole ? Head : WithoutCutCharacter(Head)))
             ? TTextEncoding::Utf8
             : TTextEncoding::Windows1252;
}

// Zero, not a negative count, for a table that is past the limit already.
int64_t RoomLeftIn(int64_t RecordsInTable) {
  return std::max<int64_t>(NameTable::kMaxRecords - RecordsInTable, 0);
}

constexpr size_t kBlockBytes = 256 << 10;  // read and reported on at a time
constexpr size_t kHeadBytes = 1 << 20;     // what the encoding is told from

}  // namespace

bool LooksLikeVcard(std::string_view Head) {
  // Declared outside the loop because Head becomes a view of it and is still read afterwards.
  std::string Text;
  for (const TTextEncoding Wide : {TTextEncoding::Utf16Le, TTextEncoding::Utf16Be})
    if (const size_t Mark = ByteOrderMarkLength(Head, Wide)) {
      TTextDecoder Decoder(Wide);
      // Decodes 256 UTF-16 units at most, so BEGIN:VCARD has to stand within them, blank lines
      // included.
      Decoder.Decode(Head.substr(Mark, 512), Text);
      Head = Text;
    }
  Head.remove_prefix(ByteOrderMarkLength(Head, TTextEncoding::Utf8));
  while (!Head.empty() && IsLineSpace(Head.front())) Head.remove_prefix(1);
  if (!StartsWithNoCase(Head, "BEGIN")) return false;
  Head.remove_prefix(5);
  while (!Head.empty() && (Head.front() == ' ' || Head.front() == '\t')) Head.remove_prefix(1);
  if (Head.empty() || Head.front() != ':') return false;
  Head.remove_prefix(1);
  while (!Head.empty() && (Head.front() == ' ' || Head.front() == '\t')) Head.remove_prefix(1);
  if (!StartsWithNoCase(Head, "VCARD")) return false;
  Head.remove_prefix(5);
  // VCARD must end as a word: BEGIN:VCARDS is refused, while a head that stops right after VCARD
  // passes.
  return Head.empty() || IsLineSpace(Head.front());
}

namespace {

// The reader for a file that begins with Head (the whole file when Whole);
// null, the file refused in Result, when it is no vCard file.
std::unique_ptr<TVcardCards> CardsFor(std::string_view Head, bool Whole,
                                      const TCsvImportOptions& Options, int64_t RecordsInTable,
                                      int64_t MostRows, TVcardImportResult& Result) {
  if (!LooksLikeVcard(Head)) {
    Result.Problem = TVcardProblem::NotVcard;
    return nullptr;
  }
  // Only the first megabyte counts, even when Head is longer, so that ReadVcardNames and
  // ReadVcardFile settle on the same encoding for the same bytes. A sample shorter than Head is no
  // longer the whole text, and its last character may be cut.
  const std::string_view Sample = Head.substr(0, kHeadBytes);
  const TTextEncoding Encoding =
      EncodingOf(Sample, Whole && Sample.size() == Head.size(), Options.Encoding);
  return std::make_unique<TVcardCards>(Options, Encoding, RoomLeftIn(RecordsInTable), MostRows,
                                       Result);
}

}  // namespace

TVcardImportResult ReadVcardNames(std::string_view Bytes, int64_t RecordsInTable,
                                  TStepProgress* Progress, const TCsvImportOptions& Options) {
  TVcardImportResult Result;
  const std::unique_ptr<TVcardCards> Cards =
      CardsFor(Bytes, true, Options, RecordsInTable, -1, Result);
  if (!Cards) return Result;
  const auto Total = static_cast<int64_t>(Bytes.size());
  // Goes block by block so that Progress can cancel between two of them; a reader that has stopped
  // gets no more.
  for (size_t Pos = 0; Pos < Bytes.size() && !Cards->Stopped(); Pos += kBlockBytes) {
    if (Progress && !Progress->Step(static_cast<int64_t>(Pos), Total)) {
      Cards->FailFile(TVcardProblem::Cancelled, 0);
      return Result;
    }
    Cards->Feed(Bytes.substr(Pos, kBlockBytes));
  }
  Cards->Finish(false);
  return Result;
}

TVcardImportResult PreviewVcardNames(std::string_view Head, bool Whole,
                                     const TCsvImportOptions& Options, int64_t RecordsInTable,
                                     int64_t MostRows) {
  TVcardImportResult Result;
  const std::unique_ptr<TVcardCards> Cards =
      CardsFor(Head, Whole, Options, RecordsInTable, MostRows, Result);
  if (!Cards) return Result;
  // The head goes in as one piece, without progress; MostRows, given to the reader above, is what
  // ends a preview early.
  Cards->Feed(Head);
  // When the file goes on past the head, the reader is told so: the card that the head cuts off is
  // then not one that was never closed.
  Cards->Finish(!Whole);
  return Result;
}

namespace {

// Reads Count bytes, fewer only at the end of the file; -1 when reading failed.
int64_t ReadUpTo(TInputFile& File, char* Buffer, size_t Count) {
  // One Read may give less than was asked for, so it is repeated until Count is reached or the
  // file ends. That is why ReadVcardFile can take a short count as the end of the file.
  size_t Got = 0;
  while (Got < Count) {
    const int64_t Read = File.Read(Buffer + Got, Count - Got);
    if (Read < 0) return -1;
    if (Read == 0) break;
    Got += static_cast<size_t>(Read);
  }
  return static_cast<int64_t>(Got);
}

}  // namespace

TVcardImportResult ReadVcardFile(const std::string& Path, const TCsvImportOptions& Options,
                                 int64_t RecordsInTable, TStepProgress* Progress,
                                 const TCsvFileHead* Previewed) {
  TVcardImportResult Result;
  TInputFileStatus Status;
  const std::unique_ptr<TInputFile> File =
      TInputFile::Open(Path, kMostVcardFileBytes, Status, Result.Errno);
  if (!File) {
    Result.Problem = Status == TInputFileStatus::NotRegular ? TVcardProblem::NotRegularFile
                     : Status == TInputFileStatus::TooBig   ? TVcardProblem::FileTooBig
                                                            : TVcardProblem::Unreadable;
    return Result;
  }
  // Compared before a byte is read, so a file replaced since the preview is refused at once. The
  // comparison of the heads further down covers content that differs under an equal stamp.
  if (Previewed && File->Stamp() != Previewed->Stamp) {
    Result.Problem = TVcardProblem::ChangedSincePreview;
    return Result;
  }
  const int64_t Size = File->Size();
  // An empty file gives an empty block: the first read then brings no bytes and CardsFor refuses
  // the file as NotVcard.
  std::string Block(static_cast<size_t>(std::min<int64_t>(Size, kHeadBytes)), '\0');
  std::unique_ptr<TVcardCards> Cards;
  int64_t Done = 0;
  // A file of 1.5 MB is read as 1 MB, then 256 KB twice, then a read that gives 0 and ends the
  // loop. That last read is needed: a full block does not tell whether the file ends there, and
  // only reading on shows that it has grown past Size.
  for (;;) {
    if (Progress && !Progress->Step(Done, Size)) {
      Result.Problem = TVcardProblem::Cancelled;
      return Result;
    }
    // The first block is the head the encoding is told from; then smaller
    // blocks keep the progress moving.
    const size_t Want = Cards ? std::min(Block.size(), kBlockBytes) : Block.size();
    const int64_t Got = ReadUpTo(*File, Block.data(), Want);
    if (Got < 0) {
      Result.Problem = TVcardProblem::Unreadable;
      Result.Errno = File->LastErrno();
      return Result;
    }
    Done += Got;
    if (Done > Size) break;  // grown past the size measured: not the file measured
    const std::string_view Bytes(Block.data(), static_cast<size_t>(Got));
    if (!Cards) {
      // The first block holds at least the preview's head (a megabyte).
      if (Previewed && Bytes.substr(0, Previewed->Bytes.size()) != Previewed->Bytes) {
        Result.Problem = TVcardProblem::ChangedSincePreview;
        return Result;
      }
      // Made once, from the first block; Done equals Size here only when that block took in the
      // whole file.
      Cards = CardsFor(Bytes, Done == Size, Options, RecordsInTable, -1, Result);
      if (!Cards) return Result;
    }
    Cards->Feed(Bytes);
    if (Cards->Stopped() || Got == 0 || Got < static_cast<int64_t>(Want)) break;
  }
  if (Cards && !Cards->Stopped()) Cards->Finish(false);
  if (Done != Size || !File->Unchanged()) {
    Result.Problem = TVcardProblem::FileChanged;
    Result.Line = 0;
    Result.Property.clear();
  }
  return Result;
}
