// The whole program as start-up builds it: the main window with its toolbar and
// the name form inside it, over a table of given records, shown and active so
// that keys reach the widget with the focus.
#pragma once

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "support/TableFixture.h"
#include "uMainForm.h"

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
  static std::vector<TNameRecord> Three() {
    return {{0, "Ann", "A"}, {1, "Bob", "B"}, {2, "Cid", "C"}};
  }
};
