// Start-up: the main window first (it is the MDI frame the name form lives
// in), then the name form, then the event loop. At the end the name form goes
// first, saving a pending edit, then the main window.
#include <QApplication>
#include <QIcon>

#include "uMainForm.h"
#include "uNameForm.h"

int main(int argc, char** argv) {
  QApplication Application(argc, argv);
  // Every window, the name form's title bar included, shows the program's own
  // icon; the desktop file name lets a Wayland shell match the window to it.
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/" NAMEFORM_APP_ID ".svg")));
  QGuiApplication::setDesktopFileName(QStringLiteral(NAMEFORM_APP_ID));
  Form2 = new TForm2;
  Form1 = TDataForm::Create<TForm1>(Form2);
  Form2->showMaximized();
  const int Result = Application.exec();
  Form1->Destroy(true);
  Form1 = nullptr;
  delete Form2;
  Form2 = nullptr;
  return Result;
}
