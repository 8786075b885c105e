// Rows of a printed list made up on the spot, counting each fetch: for the
// list's layout and the preview, without a table.
#pragma once

#include <QString>

#include "commands/uListPrinter.h"

class TCountedRows final : public TListRows {
 public:
  explicit TCountedRows(int64_t Count) : FCount(Count) {}
  int64_t Count() override { return FCount; }
  bool Fetch(int64_t Position, TListRow& Row) override {
    ++Fetches;
    Row = {QString::number(Position), QStringLiteral("Last%1").arg(Position),
           QStringLiteral("First")};
    return true;
  }
  int64_t Fetches = 0;

 private:
  int64_t FCount;
};
