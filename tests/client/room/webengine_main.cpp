// The main of the chat view tests: the scheme is registered before the
// application object, one application per process, and a Qt dispatcher for
// the room window's messages.

#include <gtest/gtest.h>

#include <QApplication>

#include "client/room/chat/ChatPageSetup.h"
#include "platform/qt/QtDispatcher.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no browser.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  client::room::registerChatViewScheme();
  QApplication app(argc, argv);
  platform::qt::QtDispatcher dispatcher;
  return RUN_ALL_TESTS();
}
