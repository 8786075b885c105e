#include "app/uStartUp.h"

#include <QApplication>
#include <QMessageBox>
#include <QSessionManager>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "app/uMainForm.h"
#include "app/uNameForm.h"
#include "app/uRecovery.h"
#include "widgets/TSignalWatcher.h"

namespace {

bool GRunning = false;

// The program ends without its edit: its fields go into a recovery file,
// which stderr names, so that what was typed can be found again.
void KeepLostEdit() {
  std::fputs("nameform: the pending edit could not be saved\n", stderr);
  const QString Kept = Form2 && !Form2->EditKeptIn().isEmpty()
                           ? Form2->EditKeptIn()
                           : WriteRecoveryFile(PendingRecordOf(*Form1));
  if (Kept.isEmpty())
    std::fprintf(stderr, "nameform: nor could it be kept in %s\n",
                 qPrintable(RecoveryFolders().join(QStringLiteral(", "))));
  else
    std::fprintf(stderr, "nameform: its fields are kept in %s\n", qPrintable(Kept));
}

// Edits an earlier run had to give up are still in their recovery files: the
// user is told, once the main window is up, without being held up.
void AnnounceRecoveryFiles() {
  const QStringList Files = RecoveryFiles();
  if (Files.isEmpty() || !Form2) return;
  auto* Notice = new QMessageBox(
      QMessageBox::Information, QStringLiteral("Unsaved Edits Kept"),
      QStringLiteral("nameform once had to end with an edit it could not save. Its fields "
                     "are kept in:\n\n%1\n\nType them in again where you still want them, "
                     "then delete the file.")
          .arg(Files.join(u'\n')),
      QMessageBox::Ok, Form2);
  Notice->setAttribute(Qt::WA_DeleteOnClose);
  Notice->setWindowModality(Qt::NonModal);
  Notice->show();
}

// Qt's X11 connection ends the process with exit() when the display goes away
// (the X server dies, or the session's display is taken down), without
// returning from the event loop. What can still be saved then is saved here:
// the form's controls still exist and the save needs only them and the file.
// Outside the event loop the ordinary ending does this itself.
void SaveAtExit() {
  if (!GRunning || !Form1 || !Form1->Modified()) return;
  GRunning = false;
  // The windows that follow the form (the status bar) may be half taken down
  // by now: nothing but the save and the recovery file may run.
  Form1->blockSignals(true);
  if (!Form1->Post()) KeepLostEdit();
}

// The session is about to end (logout, shutdown): the edit is saved now. When
// that fails and the session lets us ask, the user chooses as at a close, and
// Cancel cancels the logout. Without that leave the edit stays pending, and
// the end that follows keeps it in a recovery file.
void SaveBeforeSessionEnds(QSessionManager& Manager) {
  if (!Form1 || !Form1->Modified() || Form1->Post()) return;
  if (!Manager.allowsInteraction()) return;
  if (Form2->AskAboutUnsavedEdit() == TForm2::TUnsavedAnswer::Cancelled) Manager.cancel();
  Manager.release();
}

}  // namespace

int RunProgram(QApplication& Application, const std::function<void()>& Started,
               const TEngineOptions& Options, const std::string& Table) {
  Form2 = new TForm2;
  Form1 = TDataForm::CreateOn<TForm1>(Options, Form2, Table);

  // A request to end is a close of the main window: it saves first, and stays
  // open with the error shown when it cannot; a second request ends anyway.
  TSignalWatcher Signals;
  QObject::connect(&Signals, &TSignalWatcher::EndRequested, Form2, [] { Form2->EndRequested(); });
  QObject::connect(&Application, &QGuiApplication::commitDataRequest, &SaveBeforeSessionEnds);
  static const bool Registered = std::atexit(SaveAtExit) == 0;
  (void)Registered;

  Form2->showMaximized();
  QTimer::singleShot(0, Form2, &AnnounceRecoveryFiles);
  if (Started) Started();
  GRunning = true;
  int Result = Application.exec();
  GRunning = false;

  const bool Lost = Form2->EditLost() || (Form1->Modified() && !Form1->Post());
  // Kept while the form's view still holds what was typed.
  if (Lost) KeepLostEdit();
  Form1->Destroy(true);
  Form1 = nullptr;
  delete Form2;
  Form2 = nullptr;
  if (Lost && Result == 0) Result = 1;
  return Result;
}
