#include "exchange/FullNameSplit.h"

#include <algorithm>
#include <span>
#include <vector>

namespace {

using TWords = std::vector<std::string_view>;

// Compared without a trailing dot and in any case; all ASCII, so that a byte
// of UTF-8 or of the code page never matches.
constexpr std::string_view kParticles[] = {"de", "del", "della", "di",  "da",  "dos",
                                           "du", "van", "von",   "zu",  "ten", "ter",
                                           "le", "la",  "bin",   "ibn", "al"};
// Only between particles or after one: "van der", "de los", "von und zu".
constexpr std::string_view kJoiners[] = {"der", "den", "dem", "los", "las", "und"};
constexpr std::string_view kTitles[] = {"dr", "prof", "mr", "mrs", "ms", "herr", "frau"};
constexpr std::string_view kSuffixes[] = {"jr", "sr", "ii", "iii", "iv"};

bool IsBlank(char Ch) {
  return Ch == ' ' || Ch == '\t';
}

char AsciiLower(char Ch) {
  return Ch >= 'A' && Ch <= 'Z' ? static_cast<char>(Ch - 'A' + 'a') : Ch;
}

bool IsIn(std::string_view Word, std::span<const std::string_view> Lower) {
  return std::any_of(Lower.begin(), Lower.end(), [Word](std::string_view Entry) {
    return Word.size() == Entry.size() &&
           std::equal(Word.begin(), Word.end(), Entry.begin(),
                      [](char A, char B) { return AsciiLower(A) == B; });
  });
}

// Titles and suffixes are written with a dot or without one.
bool IsAbbreviationIn(std::string_view Word, std::span<const std::string_view> Lower) {
  if (Word.size() > 1 && Word.back() == '.') Word.remove_suffix(1);
  return IsIn(Word, Lower);
}

bool IsTitle(std::string_view Word) {
  return IsAbbreviationIn(Word, kTitles);
}
bool IsSuffix(std::string_view Word) {
  return IsAbbreviationIn(Word, kSuffixes);
}

bool HasCapital(std::string_view Word) {
  return std::any_of(Word.begin(), Word.end(), [](char Ch) { return Ch >= 'A' && Ch <= 'Z'; });
}

// A capitalised particle that opens the name is a first name: "Van Morrison",
// "Al Gore", "Della Reese"; "de Gaulle" in lower case is not.
bool IsParticleAt(const TWords& Words, size_t At) {
  return IsIn(Words[At], kParticles) && (At > 0 || !HasCapital(Words[At]));
}

// Where the run of particles that ends just before Words[End] begins (End
// itself when there is none).
size_t ParticleRunStart(const TWords& Words, size_t End) {
  size_t Start = End;
  while (Start > 0) {
    if (IsParticleAt(Words, Start - 1)) {
      --Start;
    } else if (Start >= 2 && IsIn(Words[Start - 1], kJoiners) && IsParticleAt(Words, Start - 2)) {
      Start -= 2;
    } else {
      break;
    }
  }
  return Start;
}

TWords WordsOf(std::string_view Text) {
  TWords Words;
  size_t At = 0;
  while (At < Text.size()) {
    while (At < Text.size() && IsBlank(Text[At])) ++At;
    size_t End = At;
    while (End < Text.size() && !IsBlank(Text[End])) ++End;
    if (End > At) Words.push_back(Text.substr(At, End - At));
    At = End;
  }
  return Words;
}

std::vector<std::string_view> SegmentsOf(std::string_view Text) {
  std::vector<std::string_view> Segments;
  for (size_t At = 0;;) {
    const size_t Comma = Text.find(',', At);
    Segments.push_back(Text.substr(At, Comma == std::string_view::npos ? Comma : Comma - At));
    if (Comma == std::string_view::npos) return Segments;
    At = Comma + 1;
  }
}

void Append(std::string& To, std::span<const std::string_view> Words) {
  for (const std::string_view Word : Words) {
    if (!To.empty()) To += ' ';
    To += Word;
  }
}

bool HasWord(std::span<const std::string_view> Segments) {
  return std::any_of(Segments.begin(), Segments.end(),
                     [](std::string_view Segment) { return !WordsOf(Segment).empty(); });
}

// "Hans Peter van Beethoven Jr.": the last word and the particles before it
// are the last name, the suffixes follow it.
TSplitName SplitAtLastWord(TWords Words, TWords Suffixes) {
  while (Words.size() > 1 && IsSuffix(Words.back())) {
    Suffixes.insert(Suffixes.begin(), Words.back());
    Words.pop_back();
  }
  size_t Titles = 0;
  while (Words.size() - Titles > 1 && IsTitle(Words[Titles])) ++Titles;
  Words.erase(Words.begin(), Words.begin() + static_cast<ptrdiff_t>(Titles));

  TSplitName Split;
  const size_t Start = Words.empty() ? 0 : ParticleRunStart(Words, Words.size() - 1);
  Append(Split.LastName, std::span(Words).subspan(Start));
  Append(Split.LastName, Suffixes);
  Append(Split.FirstName, std::span(Words).first(Start));
  return Split;
}

// "Beethoven, Dr. Ludwig van, Jr.": the particles at the end of the first
// name go before the last name. Later segments ("Doe, Jane, Mary") stay with
// the first name as written.
TSplitName SplitAtComma(std::span<const std::string_view> Segments, const TWords& Suffixes) {
  const TWords Last = WordsOf(Segments[0]);
  TWords First = WordsOf(Segments[1]);
  const auto Rest = Segments.subspan(2);

  size_t Titles = 0;
  while (Titles < First.size() && IsTitle(First[Titles]) &&
         (!Last.empty() || First.size() - Titles > 1))
    ++Titles;
  First.erase(First.begin(), First.begin() + static_cast<ptrdiff_t>(Titles));

  TWords MovedSuffixes;
  size_t Start = First.size();
  if (Rest.empty()) {
    while (First.size() > 1 && IsSuffix(First.back())) {
      MovedSuffixes.insert(MovedSuffixes.begin(), First.back());
      First.pop_back();
    }
    Start = ParticleRunStart(First, First.size());
  }

  TSplitName Split;
  Append(Split.LastName, std::span(First).subspan(Start));
  Append(Split.LastName, Last);
  Append(Split.LastName, MovedSuffixes);
  Append(Split.LastName, Suffixes);
  Append(Split.FirstName, std::span(First).first(Start));
  for (const std::string_view Segment : Rest) {
    std::string Words;
    Append(Words, WordsOf(Segment));
    if (Words.empty()) continue;
    if (!Split.FirstName.empty()) Split.FirstName += ", ";
    Split.FirstName += Words;
  }
  return Split;
}

}  // namespace

TSplitName SplitFullName(std::string_view FullName) {
  std::vector<std::string_view> Segments = SegmentsOf(FullName);

  // A comma before nothing but a suffix or a title ends the name rather than
  // splitting it: "Martin Luther King, Jr.", "Eva Klein, Dr.", "Hans Müller,".
  TWords Suffixes;
  while (Segments.size() > 1) {
    const TWords Tail = WordsOf(Segments.back());
    if (Tail.size() > 1) break;
    if (Tail.size() == 1) {
      if (IsSuffix(Tail[0]))
        Suffixes.insert(Suffixes.begin(), Tail[0]);
      else if (!IsTitle(Tail[0]) || !HasWord(std::span(Segments).first(Segments.size() - 1)))
        break;
    }
    Segments.pop_back();
  }

  if (Segments.size() == 1) return SplitAtLastWord(WordsOf(Segments[0]), std::move(Suffixes));
  return SplitAtComma(Segments, Suffixes);
}
