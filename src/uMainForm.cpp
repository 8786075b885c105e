/*
 * Builds the main window, an MDI area under a fixed toolbar, and turns each toolbar click into one
 * call on the global Form1. The click handlers use Form1 unchecked, so it must exist before a
 * button is pressed. Closing also works without it, and otherwise waits on Form1 to save a pending
 * edit.
 */
#include "uMainForm.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QPushButton>
#include <QToolBar>

#include "uNameForm.h"

TForm2* Form2 = nullptr;

namespace {

QPushButton* AddButton(QToolBar* Bar, const QString& Caption) {
  auto* Button = new QPushButton(Caption, Bar);
  Button->setFixedSize(75, 22);
  // Reached by Tab but not focused by a click, so a click leaves the keyboard focus where the user
  // was typing.
  Button->setFocusPolicy(Qt::TabFocus);
  Bar->addWidget(Button);
  return Button;
}

}  // namespace

TForm2::TForm2() {
  setWindowTitle(QStringLiteral("Form2"));
  QFont Font = font();
  Font.setPixelSize(11);
  setFont(Font);
  setGeometry(200, 108, 369, 334);

  MdiArea = new QMdiArea(this);
  setCentralWidget(MdiArea);

  ToolBar1 = new QToolBar(QStringLiteral("ToolBar1"), this);
  ToolBar1->setMovable(false);
  ToolBar1->setFloatable(false);
  // Keeps a right click from reaching the main window's own menu, which could hide the toolbar.
  ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
  ToolBar1->setStyleSheet(QStringLiteral("QToolBar { spacing: 0px; padding: 2px 0px; }"));
  addToolBar(Qt::TopToolBarArea, ToolBar1);
  bInsert = AddButton(ToolBar1, QStringLiteral("bInsert"));
  Sheetview = AddButton(ToolBar1, QStringLiteral("Sheetview"));
  ToolButton1 = ToolBar1->addSeparator();
  bNext = AddButton(ToolBar1, QStringLiteral("Next"));
  bPrev = AddButton(ToolBar1, QStringLiteral("Prev"));

  connect(bInsert, &QPushButton::clicked, this, &TForm2::bInsert1Click);
  connect(Sheetview, &QPushButton::clicked, this, &TForm2::cClick);
  connect(bNext, &QPushButton::clicked, this, &TForm2::bNextClick);
  connect(bPrev, &QPushButton::clicked, this, &TForm2::bPrevClick);
}

void TForm2::bInsert1Click() {
  Form1->Append();
}

void TForm2::cClick() {
  Form1->SetView(vmList);
}

void TForm2::bNextClick() {
  Form1->Next();
}

void TForm2::bPrevClick() {
  Form1->Prior();
}

void TForm2::closeEvent(QCloseEvent* Event) {
  // A pending edit is saved now; if it cannot be, the program stays open with
  // "Save Error " in the name form's caption, and the user can try again.
  if (Form1 && Form1->Modified() && !Form1->Post()) {
    Event->ignore();
    // Going on to the accept below would cancel the ignore and close the window.
    return;
  }
  Event->accept();
}
