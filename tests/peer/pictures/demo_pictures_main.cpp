// demo_pictures FOLDER: writes the demo's placeholder pictures and resource
// files below FOLDER (the program folder), encrypted files under the key of
// the settings (Security/AesKey).
#include "common/AES.h"
#include "tests/peer/pictures/DemoPictures.h"

#include <QGuiApplication>

#include <cstdlib>
#include <exception>
#include <iostream>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: demo_pictures FOLDER\n";
    return 2;
  }
  // Drawing text needs the font database of a GUI application, not a screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qt_argc = 1;
  QGuiApplication app(qt_argc, argv);
  try {
    demo_pictures::write_all(argv[1], AESKeyText());
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
