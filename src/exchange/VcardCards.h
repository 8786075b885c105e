// The vCard reader's core: fed a file's bytes a block at a time, it follows
// the cards (BEGIN:VCARD ... END:VCARD), keeps each card's N, FN and ORG, and
// at each card's end takes its names, checks them and adds them, or its
// problems, to a TVcardImportResult. The rules are VcardImport.h's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "exchange/CsvImport.h"
#include "exchange/TextDecoder.h"
#include "exchange/VcardImport.h"
#include "exchange/VcardLines.h"
#include "exchange/VcardProperty.h"

class TVcardCards {
 public:
  // Encoding is the file's, settled (not Detect). RoomLeft: how many records
  // the table can still take; MostRows: the cards to read at most (-1: all).
  TVcardCards(const TCsvImportOptions& Options, TTextEncoding Encoding, int64_t RoomLeft,
              int64_t MostRows, TVcardImportResult& Result);
  TVcardCards(const TVcardCards&) = delete;
  TVcardCards& operator=(const TVcardCards&) = delete;

  // Whether reading should stop: the file is refused, or the preview has its rows.
  bool Stopped() const { return FStopped; }
  void Feed(std::string_view Bytes);
  // The end of the input; Partial when the file goes on past what was fed,
  // so that a card cut off there is neither read nor taken for unclosed.
  void Finish(bool Partial);
  void FailFile(TVcardProblem Problem, int64_t Line);

 private:
  // A name property as read: its bytes still encoded, decoded at the card's
  // end, when the card's version is known.
  struct TKept {
    bool Seen = false;
    int64_t Line = 0;
    std::string Name;  // as written
    std::string Value;
    bool QuotedPrintable = false;
    bool Cut = false;
    std::string OtherEncoding, Charset;
  };
  struct TCard {
    bool Open = false;
    int64_t Line = 0;
    int Depth = 0;              // cards nested in an AGENT (2.1)
    bool AgentPending = false;  // the last property was an empty AGENT: a card follows
    TVcardVersion Version = TVcardVersion::V30;
    TKept N, FN, Org;
  };

  void OnLine(int64_t Line, std::string_view Text, bool Cut);
  void StartCard(int64_t Line);
  void EndCard();
  void CloseUnfinished();
  void RowDone();
  bool Decode(const TKept& Kept, std::string& Text);
  void TakeName(const TKept& From, std::string_view Text, std::string& Name);
  void AddProblem(TVcardRowProblem Problem);

  const TCsvImportOptions& FOptions;
  TTextEncoding FEncoding;
  TVcardImportResult& FResult;
  int64_t FRoomLeft;
  int64_t FMostRows;
  TTextDecoder FDecoder;  // UTF-16 to UTF-8
  TVcardLines FLines;
  std::string FText;
  bool FStarted = false;  // the first line is behind
  bool FStopped = false;
  TCard FCard;
  int FRowProblems = 0;
  int FChanged = 0;
  std::string FLast, FFirst;
};
