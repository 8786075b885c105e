// The whole program as start-up builds it: the main window with its toolbar and
// the name form inside it, over a table of given records, shown and active so
// that keys reach the widget with the focus.
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <string>
#include <vector>

#include "app/uMainForm.h"
#include "commands/uCsvTransfer.h"
#include "support/TableFixture.h"

class TMainWindowTest : public TTableTest {
 protected:
  // Counter is the record count unless given.
  void Start(const std::vector<TNameRecord>& Records, int32_t Counter = -1) {
    WriteTable(Records, Counter >= 0 ? Counter : static_cast<int32_t>(Records.size()));
    Form2 = new TForm2;
    Form = TDataForm::CreateOn<TForm1>(EngineOptions, Form2);
    Form1 = Form;
    Form2->show();
    QApplication::setActiveWindow(Form2);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form2));
    ProcessEvents();
  }
  void TearDown() override {
    TTableTest::TearDown();
    delete Form2;
    Form2 = nullptr;
  }
  bool ListView() const { return Form->Grid()->isVisible(); }
  void Click(QPushButton* Button) {
    QTest::mouseClick(Button, Qt::LeftButton);
    ProcessEvents();
  }
  // A key pressed as the user presses it: to whatever has the focus. Nothing
  // is waited for, as a user typing on at once does not wait.
  void Press(const QKeySequence& Key) {
    QWidget* Target = QApplication::focusWidget() ? QApplication::focusWidget() : Form2;
    QTest::keySequence(Target, Key);
    ProcessEvents();
  }
  static QWidget* Focus() { return QApplication::focusWidget(); }
  // Types Text key by key into whatever has the focus, as a user does: in
  // the list view the first key opens the cell editor, which takes the rest.
  static void TypeAtFocus(const QString& Text) {
    for (const QChar Ch : Text) {
      QTest::keyClick(Focus(), Ch.toLatin1());
      ProcessEvents();
    }
  }
  void ShowList() {
    Press(kViewAsListKey);
    ASSERT_TRUE(ListView());
  }
  // Types Text into Field key by key, characters outside ASCII as a keyboard
  // layout or an input method delivers them.
  static void TypeKeysInto(QLineEdit* Field, const QString& Text) {
    for (const QChar Char : Text)
      QTest::sendKeyEvent(QTest::Click, Field, Qt::Key_unknown, QString(Char), Qt::NoModifier);
    ProcessEvents();
  }
  // Imports Lines (one "LastName,FirstName" each), answering the box that
  // tells the count.
  void Import(const std::vector<std::string>& Lines) {
    const std::string Path = Folder() + "/names.csv";
    {
      std::ofstream Out(Path, std::ios::binary);
      Out << "LastName,FirstName\r\n";
      for (const std::string& Line : Lines) Out << Line << "\r\n";
    }
    QTimer Poll;
    Poll.setInterval(10);
    QObject::connect(&Poll, &QTimer::timeout, [] {
      if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) Box->accept();
    });
    Poll.start();
    ImportCsvFile(*Form, QString::fromStdString(Path), Form2, 60000);
    Poll.stop();
    // The box took the window's activation with it; a window manager gives
    // it back when the box closes, the offscreen platform does not.
    QApplication::setActiveWindow(Form2);
    Form->FocusView();
    ProcessEvents();
  }
  static std::vector<TNameRecord> Three() {
    return {{0, "Ann", "A"}, {1, "Bob", "B"}, {2, "Cid", "C"}};
  }
  // Ten people named so that "smith" is in 2, 5 and 7 (in various cases),
  // and nobody else's name holds an 'h'. Sorted on LastName they stand Lee5
  // (Goldsmith), Smith, SMITHERS.
  static std::vector<TNameRecord> SmithPeople() {
    std::vector<TNameRecord> Records;
    for (int i = 0; i < 10; ++i) Records.push_back({100 + i, "Lee" + std::to_string(i), "Ann"});
    Records[2].LastName = "Smith";
    Records[5].FirstName = "Goldsmith";
    Records[7].LastName = "SMITHERS";
    return Records;
  }
};
