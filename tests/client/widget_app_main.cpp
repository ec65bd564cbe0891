// The main of browser widget tests that need nothing else before their
// application object: one application per process, owned here, so that it
// (and the browser under it) goes down before the process's exit handlers
// run instead of being torn down by them while the browser's threads still
// work.

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no browser.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
