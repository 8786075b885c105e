// Cuts vCard text into its content lines, fed a block at a time: a line ends
// at LF, CRLF or a lone CR, and a line folded over several (the next begins
// with a blank or a tab) is unfolded into one. 3.0 and 4.0 fold anywhere and
// drop the one blank the fold added; 2.1 folds only where a blank stands,
// which stays (KeepFoldBlank). A quoted-printable value (2.1) whose line ends
// in "=" goes on in the next line whatever that begins with: the "=" and the
// line break are taken out. Empty lines end a content line and are skipped.
//
// Memory stays bounded: a content line is kept up to kMostVcardLineBytes (a
// photo's base64 may pass it; no name does), the rest dropped and said so.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

inline constexpr size_t kMostVcardLineBytes = 1 << 20;

class TVcardLines {
 public:
  // Receives each content line: the line (from 1) it begins on, its text
  // unfolded, and whether it was cut at kMostVcardLineBytes.
  using TSink = std::function<void(int64_t Line, std::string_view Text, bool Cut)>;
  explicit TVcardLines(TSink Sink) : FSink(std::move(Sink)) {}

  // Whether a fold keeps its blank, from the next line on (2.1).
  void KeepFoldBlank(bool Keep) { FKeepFoldBlank = Keep; }
  // Text, the next bytes of the file (UTF-8 or an 8-bit code page).
  void Feed(std::string_view Text);
  // The end of the text: the last line goes out.
  void Finish();

 private:
  void Physical(std::string_view Text, bool Cut, bool EndsWithEquals);
  void Append(std::string_view Text);
  void Flush();

  TSink FSink;
  bool FKeepFoldBlank = false;
  int64_t FLine = 1;      // the physical line being read
  bool FAfterCr = false;  // the last block ended with a CR: an LF next belongs to it
  std::string FPart;      // a physical line cut by the block's end
  bool FPartCut = false;  // it passed the bound
  char FPartLast = 0;     // its last byte, kept also when cut
  bool FOpen = false;     // a content line is being gathered
  int64_t FOpenLine = 0;  // where it began
  std::string FContent;   // its text so far
  bool FContentCut = false;
  bool FSoftBreak = false;  // it is quoted-printable and its last line ended in "="
};
