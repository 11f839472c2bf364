// The program's tests run on a Qt event loop like the program itself.
#include <gtest/gtest.h>

#include <QCoreApplication>

// Qt and GLib are not built with ThreadSanitizer, so it sees only part of their locking and
// reports races inside them between Qt's threads and ours. Reports that reach into those
// libraries are left out; a race in our own code still shows.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libQt6Core.so\n"
         "race:libQt6Network.so\n"
         "race:libglib-2.0.so\n";
}

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
