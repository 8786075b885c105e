#include "uStartUp.h"

#include <QApplication>
#include <QSessionManager>
#include <cstdio>
#include <cstdlib>

#include "platform/TSignalWatcher.h"
#include "uMainForm.h"
#include "uNameForm.h"

namespace {

bool GRunning = false;

// Qt's X11 connection ends the process with exit() when the display goes away
// (the X server dies, or the session's display is taken down), without
// returning from the event loop. What can still be saved then is saved here:
// the form's controls still exist and the save needs only them and the file.
// Outside the event loop the ordinary ending does this itself.
void SaveAtExit() {
  if (!GRunning || !Form1 || !Form1->Modified()) return;
  GRunning = false;
  if (!Form1->Post()) std::fputs("nameform: the pending edit could not be saved\n", stderr);
}

// The session is about to end (logout, shutdown): the edit is saved now. When
// that fails and the session lets us, the logout is cancelled so that the user
// sees "Save Error " and can act on it.
void SaveBeforeSessionEnds(QSessionManager& Manager) {
  if (!Form1 || !Form1->Modified() || Form1->Post()) return;
  if (Manager.allowsInteraction()) {
    Manager.cancel();
    Manager.release();
  }
}

}  // namespace

int RunProgram(QApplication& Application, const std::function<void()>& Started,
               const TEngineOptions& Options) {
  Form2 = new TForm2;
  Form1 = TDataForm::CreateOn<TForm1>(Options, Form2);

  // A request to end is a close of the main window: it saves first, and stays
  // open with the error shown when it cannot; a second request ends anyway.
  TSignalWatcher Signals;
  QObject::connect(&Signals, &TSignalWatcher::EndRequested, Form2, [] { Form2->close(); });
  QObject::connect(&Application, &QGuiApplication::commitDataRequest, &SaveBeforeSessionEnds);
  static const bool Registered = std::atexit(SaveAtExit) == 0;
  (void)Registered;

  Form2->showMaximized();
  if (Started) Started();
  GRunning = true;
  int Result = Application.exec();
  GRunning = false;

  const bool Lost = Form2->EditLost() || (Form1->Modified() && !Form1->Post());
  Form1->Destroy(true);
  Form1 = nullptr;
  delete Form2;
  Form2 = nullptr;
  if (Lost) {
    std::fputs("nameform: closed with an edit that could not be saved\n", stderr);
    if (Result == 0) Result = 1;
  }
  return Result;
}
