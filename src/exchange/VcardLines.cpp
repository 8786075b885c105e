/*
 * Joins bytes into physical lines and those into content lines, which go to the sink one at a
 * time. Feed finds the line breaks and keeps an unfinished line in FPart for the next block;
 * Physical decides whether a line continues the open content line or begins another. A content
 * line stays open until what follows shows that it has ended, so the last one goes out only with
 * Finish.
 */
#include "exchange/VcardLines.h"

#include <algorithm>
#include <cstring>

#include "exchange/VcardProperty.h"

void TVcardLines::Feed(std::string_view Text) {
  size_t Pos = 0;
  // A CRLF split between two blocks is one line end; taken as a second one, its LF would be an
  // empty line and close the content line before its fold.
  if (FAfterCr && !Text.empty()) {
    if (Text.front() == '\n') Pos = 1;
    FAfterCr = false;
  }
  while (Pos < Text.size()) {
    const char* Start = Text.data() + Pos;
    const size_t Left = Text.size() - Pos;
    const auto* Lf = static_cast<const char*>(std::memchr(Start, '\n', Left));
    const auto* Cr = static_cast<const char*>(std::memchr(Start, '\r', Lf ? Lf - Start : Left));
    const char* End = Cr ? Cr : Lf;
    if (!End) {
      // The line goes on in the next block.
      const size_t Room = kMostVcardLineBytes - std::min(kMostVcardLineBytes, FPart.size());
      FPart.append(Start, std::min(Room, Left));
      FPartCut = FPartCut || Left > Room;
      FPartLast = Text.back();
      return;
    }
    const std::string_view Line(Start, static_cast<size_t>(End - Start));
    if (FPart.empty() && !FPartCut) {
      Physical(Line, false, !Line.empty() && Line.back() == '=');
    } else {
      const size_t Room = kMostVcardLineBytes - std::min(kMostVcardLineBytes, FPart.size());
      FPart.append(Line.substr(0, Room));
      // Taken from the line itself, since a cut FPart no longer ends with its last byte.
      const char Last = Line.empty() ? FPartLast : Line.back();
      Physical(FPart, FPartCut || Line.size() > Room, Last == '=');
      FPart.clear();
      FPartCut = false;
      FPartLast = 0;
    }
    Pos = static_cast<size_t>(End - Text.data()) + 1;
    if (*End == '\r') {
      if (Pos < Text.size() && Text[Pos] == '\n')
        ++Pos;
      else if (Pos == Text.size())
        FAfterCr = true;
    }
  }
}

void TVcardLines::Finish() {
  if (!FPart.empty() || FPartCut) {
    Physical(FPart, FPartCut, FPartLast == '=');
    FPart.clear();
    FPartCut = false;
  }
  Flush();
}

void TVcardLines::Physical(std::string_view Text, bool Cut, bool EndsWithEquals) {
  // Tested first: after a soft break even an empty line, or one that begins with a blank, belongs
  // to the value and is taken whole.
  if (FOpen && FSoftBreak) {
    Append(Text);
  } else if (Text.empty()) {
    Flush();
  } else if (FOpen && (Text.front() == ' ' || Text.front() == '\t')) {
    Append(FKeepFoldBlank ? Text : Text.substr(1));
  } else {
    Flush();
    FOpen = true;
    FOpenLine = FLine;
    Append(Text);
  }
  FContentCut = FContentCut || Cut;
  ++FLine;
  // Only a quoted-printable value breaks its lines with "=", which is then
  // no part of it.
  FSoftBreak = EndsWithEquals && FOpen && ParseVcardProperty(FContent).QuotedPrintable;
  // Content cut at the bound has lost this "=" already; one at its end would be part of the value.
  if (FSoftBreak && !FContentCut && !FContent.empty() && FContent.back() == '=')
    FContent.pop_back();
}

void TVcardLines::Append(std::string_view Text) {
  const size_t Room = kMostVcardLineBytes - std::min(kMostVcardLineBytes, FContent.size());
  FContent.append(Text.substr(0, Room));
  FContentCut = FContentCut || Text.size() > Room;
}

void TVcardLines::Flush() {
  // The sink gets a view of FContent, which is cleared right after the call.
  if (FOpen) FSink(FOpenLine, FContent, FContentCut);
  FOpen = false;
  FContent.clear();
  FContentCut = false;
  FSoftBreak = false;
}
