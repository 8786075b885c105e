// The name form's records as a list to print, in the order the form shows
// them: the sort's when one is chosen, else the file's; those a filter shows,
// or every record. The count is taken
// when the list is made; a record read later that is gone (another copy of
// the program shortened the table) fails the fetch rather than print blank.
#pragma once

#include <memory>

#include "commands/uListPrinter.h"
#include "engine/NameTableLayout.h"

class TDataForm;

class TFormRows final : public TListRows {
 public:
  // Brings the form's sort up to date first (a sort may move the record
  // shown; the cursor goes with it). Layout says where the fields lie. With
  // All, every record of the table in the form's order, past a filter.
  TFormRows(TDataForm& Form, const TNameLayout& Layout, bool All = false);

  int64_t Count() override { return FCount; }
  bool Fetch(int64_t Position, TListRow& Row) override;

 private:
  TDataForm& FForm;
  TNameLayout FLayout;
  int64_t FCount = 0;
  bool FAll = false;
  std::unique_ptr<uint8_t[]> FRecord;
};
