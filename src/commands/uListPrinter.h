// The records as a printed list, for a PDF file and for paper: pages with the
// table's name and the date at the head, the columns ID, LastName and
// FirstName with their titles on every page, and "Page n of m" at the foot.
// The layout is worked out once from the page's size and the font, so that
// the number of pages is a division and any one page can be drawn alone, in
// any order: a preview draws only the page looked at, however long the list.
#pragma once

#include <QFont>
#include <QPageLayout>
#include <QSizeF>
#include <QString>
#include <cstdint>

class QPagedPaintDevice;
class QPainter;
class TStepProgress;

// One record as the list shows it.
struct TListRow {
  QString Id;
  QString LastName;
  QString FirstName;
};

// The records in the order the form shows them: how many, and the one at a
// position. Whatever decides the order (a sort, a filter) stands behind it.
class TListRows {
 public:
  virtual ~TListRows() = default;
  virtual int64_t Count() = 0;
  // Fills Row with the record at Position (0 .. Count - 1). False when it
  // could not be read.
  virtual bool Fetch(int64_t Position, TListRow& Row) = 0;
};

class TListPrinter {
 public:
  // Laid out for pages of Layout, headed by Title and Date, and by Scope on
  // a line of its own below them when given (what the list holds: "Filter:
  // ma · sorted by LastName · 54 of 209 records").
  TListPrinter(const QPageLayout& Layout, QString Title, QString Date, QString Scope = {});

  // The rows a page holds, at least one.
  int32_t RowsPerPage() const { return FRowsPerPage; }
  // The pages for Records rows; an empty list still has its page.
  int64_t PageCount(int64_t Records) const;

  // Draws page Page (0-based) of Rows's list. The painter's coordinates are
  // points (1/72 inch) from the top left corner of the page's printable
  // area; see ScaleToPoints. False when a record could not be read.
  bool DrawPage(QPainter& Painter, TListRows& Rows, int64_t Page, int64_t Pages) const;
  // Sets Painter, open on Device, to the points DrawPage draws in.
  static void ScaleToPoints(QPainter& Painter, const QPagedPaintDevice& Device);

  enum class TOutcome { Done, Cancelled, ReadFailed, PaintFailed };
  // Draws pages From..To (0-based, inclusive; clamped to the list) of Rows
  // with Painter, begun on Device, whose page layout must be the one this
  // printer was made for; the caller ends the painter (or aborts the print
  // job first). Progress, when given, counts pages; it is asked before each.
  TOutcome Print(QPainter& Painter, QPagedPaintDevice& Device, TListRows& Rows, int64_t From,
                 int64_t To, TStepProgress* Progress) const;

 private:
  QString FTitle;
  QString FDate;
  QString FScope;
  QFont FTitleFont;
  QFont FHeadFont;
  QFont FBodyFont;
  QSizeF FArea;  // the printable area, in points
  qreal FRowHeight = 0;
  qreal FBodyTop = 0;    // where the first row's line begins
  qreal FFootTop = 0;    // where the page number's line begins
  qreal FIdWidth = 0;    // the ID column, numbers right-aligned in it
  qreal FNameWidth = 0;  // each name column
  qreal FGap = 0;
  int32_t FRowsPerPage = 1;
};
