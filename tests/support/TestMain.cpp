// Test entry point: one QApplication for the whole run, headless unless a
// display is asked for explicitly. Recovery files go into a folder of the
// run's own, for this process and the programs it starts: never the user's.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QTemporaryDir>
#include <cstdlib>

#include "app/uPlurals.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QTemporaryDir State;
  if (!State.isValid()) return 2;
  setenv("XDG_STATE_HOME", State.path().toLocal8Bit().constData(), 1);
  QApplication App(argc, argv);
  InstallEnglishPlurals(App);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
