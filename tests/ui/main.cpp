// The window's tests run on Qt's offscreen platform unless told otherwise; the test
// discovery at build time runs this program without CTest's environment, so it is set here.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

extern "C" const char* __tsan_default_suppressions() {
  return "race:libQt6Core.so\n"
         "race:libQt6Gui.so\n"
         "race:libQt6Widgets.so\n"
         "race:libglib-2.0.so\n";
}

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
