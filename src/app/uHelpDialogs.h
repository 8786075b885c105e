// The Help menu's two windows: every key of the program in one list, and the
// program's name, version and licence. The key list is written out here, by
// hand, so that it reads as help; a test holds it against the keys the
// program actually has.
#pragma once

#include <QDialog>
#include <QString>
#include <vector>

class QWidget;

struct TKeyHelp {
  QString Keys;  // as shown, several alternatives joined by ", "
  QString Does;
  QString Where;  // the place the key works; empty for anywhere in the window
};

// Every key of the program, in the order the dialog lists them.
const std::vector<TKeyHelp>& KeyHelp();

class TKeysDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TKeysDialog(QWidget* Parent);
};

// The program's version as its build names it.
QString ProgramVersion();
void ShowAbout(QWidget* Parent);
