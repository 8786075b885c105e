// Answers the modal windows an import or export shows, in turn, as a user
// would: the import preview by one of its buttons, a message box by a button
// or OK; notes each window's name and each box's words.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <vector>

#include "commands/uImportPreview.h"

// Whatever modal window shows next, once: the preview (answered by clicking
// the named button) or a message box (answered with the named button, or OK).
class TAnswers {
 public:
  explicit TAnswers(std::vector<QString> Buttons) : FButtons(std::move(Buttons)) {
    FPoll.setInterval(10);
    QObject::connect(&FPoll, &QTimer::timeout, [this] { Answer(); });
    FPoll.start();
  }
  std::vector<QString> Seen;  // the object names of the windows answered
  std::vector<QString> Texts;

 private:
  void Answer() {
    QWidget* Modal = QApplication::activeModalWidget();
    if (!Modal || Modal == FLast || FNext >= FButtons.size()) return;
    if (auto* Box = qobject_cast<QMessageBox*>(Modal)) {
      Texts.push_back(Box->text() + " | " + Box->informativeText());
    } else if (auto* Preview = qobject_cast<TImportPreview*>(Modal)) {
      if (!Preview->isVisible()) return;
    } else {
      return;
    }
    FLast = Modal;
    Seen.push_back(Modal->objectName());
    const QString Button = FButtons[FNext++];
    QPushButton* Press = nullptr;
    for (QPushButton* Candidate : Modal->findChildren<QPushButton*>())
      if (Candidate->objectName() == Button || QString(Candidate->text()).remove('&') == Button)
        Press = Candidate;
    if (Press)
      Press->click();
    else if (auto* Box = qobject_cast<QMessageBox*>(Modal))
      Box->accept();
    // The same preview may come back after the whole file's check.
    // Bound to the poll, so that it never fires after the answers are gone.
    QTimer::singleShot(50, &FPoll, [this] { FLast = nullptr; });
  }
  std::vector<QString> FButtons;
  size_t FNext = 0;
  QWidget* FLast = nullptr;
  QTimer FPoll;
};
