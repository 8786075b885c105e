// TForm2, the main window: a maximised MDI frame whose toolbar drives the name
// form. Closing it saves the name form's pending edit first; when that save
// fails the window stays open so that nothing typed is dropped.
#pragma once

#include <QMainWindow>

class QMdiArea;
class QPushButton;
class QToolBar;

class TForm2 : public QMainWindow {
  Q_OBJECT

 public:
  TForm2();

  QToolBar* ToolBar1;
  QPushButton* bInsert;
  QPushButton* Sheetview;
  QAction* ToolButton1;  // the separator
  QPushButton* bNext;
  QPushButton* bPrev;
  QMdiArea* MdiArea;

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  void bInsert1Click();
  void cClick();
  void bNextClick();
  void bPrevClick();
};

extern TForm2* Form2;
