/*
 * Shows a printed list one page at a time in a dialog, drawing a page only when its view is
 * painted. LayOut has the list made for the printer's current page, counts the pages and ends in
 * ShowPage. The buttons, the page box and the page keys all lead to ShowPage too, which sets FPage
 * and asks for a repaint; the view then reads FPage, FPages and FList from the dialog. FPage
 * counts from 0, while the page box counts from 1.
 */
#include "commands/uPrintPreview.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

// The page as paper on a grey desk, as large as the view allows.
class TPrintPreview::TPageView final : public QWidget {
 public:
  explicit TPageView(TPrintPreview& Preview) : QWidget(&Preview), FPreview(Preview) {
    setMinimumSize(300, 400);
    setAccessibleName(tr("Page"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter Painter(this);
    Painter.fillRect(rect(), palette().color(QPalette::Mid));
    const QPageLayout Layout = FPreview.FPrinter.pageLayout();
    const QSizeF Paper = Layout.fullRect(QPageLayout::Point).size();
    // The smaller ratio lets the whole sheet fit with 10 pixels free on each side. A4 is about 595
    // by 842 points, so a view of 620 by 820 pixels gives min(600 / 595, 800 / 842), about 0.95.
    const qreal Scale = std::min((width() - 20) / Paper.width(), (height() - 20) / Paper.height());
    // A view 20 pixels or less in width or height leaves no room for paper.
    if (Scale <= 0) return;
    const QSizeF Shown = Paper * Scale;
    const QPointF Corner((width() - Shown.width()) / 2, (height() - Shown.height()) / 2);
    Painter.fillRect(QRectF(Corner + QPointF(3, 3), Shown), Qt::darkGray);
    Painter.fillRect(QRectF(Corner, Shown), Qt::white);
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.setRenderHint(QPainter::TextAntialiasing);
    // The order matters: the corner is in pixels, so it is applied before the scale, and the
    // margins are in points, so they come after it. The origin then lies at the printable area's
    // top left, where DrawPage expects it.
    Painter.translate(Corner);
    Painter.scale(Scale, Scale);
    Painter.translate(Layout.paintRect(QPageLayout::Point).topLeft());
    if (!FPreview.FList->DrawPage(Painter, FPreview.FRows, FPreview.FPage, FPreview.FPages)) {
      // Back to the widget's own pixels, so that the message is centred in the view and not scaled
      // with the paper.
      Painter.resetTransform();
      Painter.setPen(Qt::red);
      Painter.drawText(rect(), Qt::AlignCenter, tr("The table could not be read."));
    }
  }

 private:
  TPrintPreview& FPreview;
};

// Printer and Rows are kept as references and used at each layout or repaint, so both must outlive
// the dialog.
TPrintPreview::TPrintPreview(QPrinter& Printer, TListRows& Rows,
                             std::function<std::unique_ptr<TListPrinter>()> MakeList,
                             std::function<void()> Print, QWidget* Owner)
    : QDialog(Owner), FPrinter(Printer), FRows(Rows), FMakeList(std::move(MakeList)) {
  setObjectName(QStringLiteral("PrintPreview"));
  setWindowTitle(tr("Print Preview"));
  FView = new TPageView(*this);

  const auto Button = [this](const QString& Text, const QString& Tip, auto Handler) {
    auto* Made = new QToolButton(this);
    Made->setText(Text);
    Made->setToolTip(Tip);
    Made->setAccessibleName(Tip);
    connect(Made, &QToolButton::clicked, this, Handler);
    return Made;
  };
  FPageBox = new QSpinBox(this);
  FPageBox->setObjectName(QStringLiteral("PreviewPage"));
  FPageBox->setAccessibleName(tr("Page number"));
  // Without this, typing 12 would go to page 1 on the way; now the value changes when the entry is
  // finished.
  FPageBox->setKeyboardTracking(false);
  FOfPages = new QLabel(this);
  FOfPages->setObjectName(QStringLiteral("PreviewPages"));
  connect(FPageBox, &QSpinBox::valueChanged, this, [this](int Value) { ShowPage(Value - 1); });

  auto* Bar = new QHBoxLayout;
  Bar->addWidget(Button(QStringLiteral("|<"), tr("First page (Home)"), [this] { ShowPage(0); }));
  Bar->addWidget(
      Button(QStringLiteral("<"), tr("Previous page (Page Up)"), [this] { ShowPage(FPage - 1); }));
  Bar->addWidget(new QLabel(tr("Page"), this));
  Bar->addWidget(FPageBox);
  Bar->addWidget(FOfPages);
  Bar->addWidget(
      Button(QStringLiteral(">"), tr("Next page (Page Down)"), [this] { ShowPage(FPage + 1); }));
  Bar->addWidget(
      Button(QStringLiteral(">|"), tr("Last page (End)"), [this] { ShowPage(FPages - 1); }));
  Bar->addStretch();

  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  QPushButton* SetupButton = Buttons->addButton(tr("Page &Setup…"), QDialogButtonBox::ActionRole);
  QPushButton* PrintButton = Buttons->addButton(tr("&Print…"), QDialogButtonBox::AcceptRole);
  PrintButton->setObjectName(QStringLiteral("PreviewPrint"));
  connect(SetupButton, &QPushButton::clicked, this, &TPrintPreview::PageSetup);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(PrintButton, &QPushButton::clicked, this, [this, Print = std::move(Print)] {
    // The preview is closed before Print runs, so it does not stay open behind whatever Print
    // shows.
    accept();
    Print();
  });

  auto* Column = new QVBoxLayout(this);
  Column->addLayout(Bar);
  Column->addWidget(FView, 1);
  Column->addWidget(Buttons);
  FitScreen();
  // The page keys turn pages from the page-number box too, where the spin box
  // would step by ten and the text field move its cursor; Enter there goes
  // to the page typed instead of pressing Print.
  FPageBox->installEventFilter(this);
  if (auto* Text = FPageBox->findChild<QLineEdit*>()) Text->installEventFilter(this);
  // Comes last because LayOut fills the page box and the label and repaints the view, which must
  // exist by then.
  LayOut();
}

TPrintPreview::~TPrintPreview() = default;

// Runs at the start and after a page setup, and keeps the page looked at where it can. On page 8
// of 10 (FPage 7), a new layout of 6 pages gives min(7, 5) = 5, the last page.
void TPrintPreview::LayOut() {
  FList = FMakeList();
  FPages = FList->PageCount(FRows.Count());
  // A smaller range can change the box's value, and its signal would call ShowPage in the middle
  // of the new layout.
  const QSignalBlocker Quiet(FPageBox);
  // The spin box holds an int, so a larger page count is capped here, though the label gives it in
  // full.
  FPageBox->setRange(1, static_cast<int>(std::min<int64_t>(FPages, INT32_MAX)));
  FOfPages->setText(tr("of %1").arg(QLocale().toString(static_cast<qlonglong>(FPages))));
  ShowPage(std::min(FPage, FPages - 1));
}

void TPrintPreview::ShowPage(int64_t Page) {
  // Callers may pass a page out of range, as the arrows do with -1 on the first page or FPages on
  // the last. The clamp needs FPages to be at least 1, which holds as an empty list still has a
  // page.
  FPage = std::clamp<int64_t>(Page, 0, FPages - 1);
  const QSignalBlocker Quiet(FPageBox);
  FPageBox->setValue(static_cast<int>(FPage + 1));
  FView->update();
}

void TPrintPreview::PageSetup() {
  QPageSetupDialog Setup(&FPrinter, this);
  // The dialog sets the page layout on FPrinter itself, so the list must be made again to match
  // it; after a cancel the present list still fits.
  if (Setup.exec() == QDialog::Accepted) LayOut();
}

// A page of paper as tall as the screen allows, within the size that shows
// an A4 page well; the frame and a panel keep some of the screen.
void TPrintPreview::FitScreen() {
  const QScreen* Screen = screen() ? screen() : QGuiApplication::primaryScreen();
  QSize Size(620, 820);
  // Each side is bounded by itself: an available area of 1366 by 768 leaves 1326 by 708, so the
  // dialog opens at 620 by 708.
  if (Screen) Size = Size.boundedTo(Screen->availableGeometry().size() - QSize(40, 60));
  resize(Size);
}

bool TPrintPreview::TurnPage(int Key) {
  switch (Key) {
    case Qt::Key_PageUp:
      ShowPage(FPage - 1);
      return true;
    case Qt::Key_PageDown:
      ShowPage(FPage + 1);
      return true;
    case Qt::Key_Home:
      ShowPage(0);
      return true;
    case Qt::Key_End:
      ShowPage(FPages - 1);
      return true;
    default:
      return false;
  }
}

bool TPrintPreview::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() != QEvent::KeyPress && Event->type() != QEvent::ShortcutOverride)
    return QDialog::eventFilter(Watched, Event);
  const int Key = static_cast<QKeyEvent*>(Event)->key();
  const bool Enter = Key == Qt::Key_Return || Key == Qt::Key_Enter;
  const bool Page =
      Key == Qt::Key_PageUp || Key == Qt::Key_PageDown || Key == Qt::Key_Home || Key == Qt::Key_End;
  // Other keys, digits among them, go on to the box as usual.
  if (!Enter && !Page) return QDialog::eventFilter(Watched, Event);
  // Claimed at the override, so that no shortcut takes it; acted on at the press.
  Event->accept();
  if (Event->type() == QEvent::KeyPress) {
    if (Enter) {
      // Takes in the text typed so far, which the box has not yet turned into its value. ShowPage
      // is then called directly, as an unchanged value sends no signal.
      FPageBox->interpretText();
      ShowPage(FPageBox->value() - 1);
    } else {
      TurnPage(Key);
    }
  }
  // Stops the event here, so that the box does not step and Enter does not reach the dialog's
  // default button.
  return true;
}

void TPrintPreview::keyPressEvent(QKeyEvent* Event) {
  // Serves page keys that arrive while the focus is outside the page box; the rest, such as
  // Escape, keep their usual meaning in a dialog.
  if (!TurnPage(Event->key())) QDialog::keyPressEvent(Event);
}
