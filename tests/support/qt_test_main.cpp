// Test entry for tests that need a QApplication (widgets, printing, fonts). They run on the
// offscreen platform unless QT_QPA_PLATFORM names another one.
#include <gtest/gtest.h>
#include <QApplication>

#include "program_font.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  SetProgramFont();  // as the programs do at start
  return RUN_ALL_TESTS();
}
