// make_demo_pictures FOLDER GIFTS: writes the demo's placeholder pictures and
// resource files below FOLDER (the program folder), encrypted files under
// the key of the settings (Security/AesKey), and the gift pictures the demo
// serves into GIFTS.
// make_demo_pictures --apps FOLDER SITE: writes FOLDER's app list again with
// the web apps' pages at SITE ("http://host:port", the running demo's).
#include "common/AES.h"
#include "tests/peer/pictures/DemoPictures.h"

#include <QGuiApplication>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  const bool apps = argc == 4 && std::string(argv[1]) == "--apps";
  if (argc != 3 && !apps) {
    std::cerr << "usage: make_demo_pictures FOLDER GIFTS\n       make_demo_pictures --apps FOLDER SITE\n";
    return 2;
  }
  // Drawing text needs the font database of a GUI application, not a screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qt_argc = 1;
  QGuiApplication app(qt_argc, argv);
  try {
    if (apps) {
      const std::string site = argv[3];
      if (!site.starts_with("http://") && !site.starts_with("https://")) {
        std::cerr << "make_demo_pictures: SITE is an http or https address\n";
        return 2;
      }
      demo_pictures::write_app_list(argv[2], AESKeyText(), site);
    } else {
      demo_pictures::write_all(argv[1], AESKeyText());
      demo_pictures::write_gift_pictures(argv[2]);
    }
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
