#include "commands/uListPrinter.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QObject>
#include <QPagedPaintDevice>
#include <QPainter>
#include <algorithm>

#include "engine/TStepProgress.h"

namespace {

// Sizes in points. Fonts are sized in pixels of the points coordinate system
// DrawPage works in, so that a PDF, a printer and a preview on the screen lay
// out and measure text alike whatever their resolution; unhinted, so that
// the screen's metrics are the printer's.
QFont ListFont(int Points, bool Bold) {
  QFont Font;
  Font.setPixelSize(Points);
  Font.setBold(Bold);
  Font.setHintingPreference(QFont::PreferNoHinting);
  // Latin text unshaped: no ligature glyph stands for "ff" or "fi", so that a
  // PDF reader's search and copy find the names as they were typed.
  Font.setStyleStrategy(QFont::PreferNoShaping);
  return Font;
}

constexpr int kTitlePoints = 14;
constexpr int kTextPoints = 9;
constexpr qreal kLineSpacing = 1.25;  // a row's height in lines of its font

}  // namespace

TListPrinter::TListPrinter(const QPageLayout& Layout, QString Title, QString Date, QString Scope)
    : FTitle(std::move(Title)),
      FDate(std::move(Date)),
      FScope(std::move(Scope)),
      FTitleFont(ListFont(kTitlePoints, true)),
      FHeadFont(ListFont(kTextPoints, true)),
      FBodyFont(ListFont(kTextPoints, false)) {
  FArea = Layout.paintRect(QPageLayout::Point).size();
  const QFontMetricsF TitleMetrics(FTitleFont);
  const QFontMetricsF Body(FBodyFont);
  FRowHeight = Body.height() * kLineSpacing;
  // Title line, a gap, the column titles, their rule; rows; the foot line.
  FBodyTop = TitleMetrics.height() * kLineSpacing + FRowHeight * 1.5;
  // The scope's line, under the title.
  if (!FScope.isEmpty()) FBodyTop += FRowHeight;
  FFootTop = FArea.height() - FRowHeight;
  const qreal Room = FFootTop - FRowHeight * 0.5 - FBodyTop;
  FRowsPerPage = std::max<int32_t>(1, static_cast<int32_t>(Room / FRowHeight));
  FGap = Body.horizontalAdvance(QStringLiteral("MM"));
  // IDs reach ten digits at most.
  FIdWidth = QFontMetricsF(FHeadFont).horizontalAdvance(QStringLiteral("0000000000"));
  FNameWidth = std::max<qreal>(0, (FArea.width() - FIdWidth - 2 * FGap) / 2);
}

int64_t TListPrinter::PageCount(int64_t Records) const {
  if (Records <= 0) return 1;
  return (Records + FRowsPerPage - 1) / FRowsPerPage;
}

void TListPrinter::ScaleToPoints(QPainter& Painter, const QPagedPaintDevice& Device) {
  Painter.scale(Device.logicalDpiX() / 72.0, Device.logicalDpiY() / 72.0);
}

bool TListPrinter::DrawPage(QPainter& Painter, TListRows& Rows, int64_t Page, int64_t Pages) const {
  const qreal Width = FArea.width();
  const qreal NamesLeft = FIdWidth + FGap;
  const qreal FirstLeft = NamesLeft + FNameWidth + FGap;
  const Qt::Alignment Left = Qt::AlignLeft | Qt::AlignVCenter;
  const Qt::Alignment Right = Qt::AlignRight | Qt::AlignVCenter;

  Painter.setPen(Qt::black);
  Painter.setFont(FTitleFont);
  const qreal TitleHeight = QFontMetricsF(FTitleFont).height();
  Painter.drawText(QRectF(0, 0, Width, TitleHeight), Left, FTitle);
  Painter.setFont(FBodyFont);
  Painter.drawText(QRectF(0, 0, Width, TitleHeight), Right, FDate);
  if (!FScope.isEmpty())
    Painter.drawText(QRectF(0, TitleHeight * kLineSpacing, Width, FRowHeight), Left,
                     QFontMetricsF(FBodyFont).elidedText(FScope, Qt::ElideRight, Width));

  const qreal HeadTop = FBodyTop - FRowHeight * 1.25;
  Painter.setFont(FHeadFont);
  Painter.drawText(QRectF(0, HeadTop, FIdWidth, FRowHeight), Right, QStringLiteral("ID"));
  Painter.drawText(QRectF(NamesLeft, HeadTop, FNameWidth, FRowHeight), Left,
                   QStringLiteral("LastName"));
  Painter.drawText(QRectF(FirstLeft, HeadTop, FNameWidth, FRowHeight), Left,
                   QStringLiteral("FirstName"));
  const qreal Rule = HeadTop + FRowHeight + FRowHeight * 0.1;
  Painter.drawLine(QPointF(0, Rule), QPointF(Width, Rule));

  // A name wider than its column is cut with an ellipsis; measured first, as
  // few are.
  Painter.setFont(FBodyFont);
  const QFontMetricsF Metrics(FBodyFont);
  const auto Fitted = [&](const QString& Text) {
    return Metrics.horizontalAdvance(Text) <= FNameWidth
               ? Text
               : Metrics.elidedText(Text, Qt::ElideRight, FNameWidth);
  };
  const int64_t First = Page * FRowsPerPage;
  const int64_t End = std::min<int64_t>(Rows.Count(), First + FRowsPerPage);
  // An empty list says so, rather than pass for a page that failed to print.
  if (Rows.Count() == 0)
    Painter.drawText(QRectF(NamesLeft, FBodyTop, Width - NamesLeft, FRowHeight), Left,
                     QObject::tr("No records"));
  TListRow Row;
  for (int64_t Position = First; Position < End; ++Position) {
    if (!Rows.Fetch(Position, Row)) return false;
    const qreal Top = FBodyTop + static_cast<qreal>(Position - First) * FRowHeight;
    Painter.drawText(QRectF(0, Top, FIdWidth, FRowHeight), Right, Row.Id);
    Painter.drawText(QRectF(NamesLeft, Top, FNameWidth, FRowHeight), Left, Fitted(Row.LastName));
    Painter.drawText(QRectF(FirstLeft, Top, FNameWidth, FRowHeight), Left, Fitted(Row.FirstName));
  }

  Painter.drawText(QRectF(0, FFootTop, Width, FRowHeight), Qt::AlignHCenter | Qt::AlignVCenter,
                   QObject::tr("Page %1 of %2")
                       .arg(QLocale().toString(static_cast<qlonglong>(Page + 1)),
                            QLocale().toString(static_cast<qlonglong>(Pages))));
  return true;
}

TListPrinter::TOutcome TListPrinter::Print(QPainter& Painter, QPagedPaintDevice& Device,
                                           TListRows& Rows, int64_t From, int64_t To,
                                           TStepProgress* Progress) const {
  const int64_t Pages = PageCount(Rows.Count());
  From = std::max<int64_t>(0, From);
  To = std::min<int64_t>(Pages - 1, To);
  if (!Painter.isActive()) return TOutcome::PaintFailed;
  Painter.save();
  ScaleToPoints(Painter, Device);
  TOutcome Outcome = TOutcome::Done;
  for (int64_t Page = From; Page <= To && Outcome == TOutcome::Done; ++Page) {
    if (Progress && !Progress->Step(Page - From, To - From + 1))
      Outcome = TOutcome::Cancelled;
    else if (Page > From && !Device.newPage())
      Outcome = TOutcome::PaintFailed;
    else if (!DrawPage(Painter, Rows, Page, Pages))
      Outcome = TOutcome::ReadFailed;
  }
  Painter.restore();
  return Outcome;
}
