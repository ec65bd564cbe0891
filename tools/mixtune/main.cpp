// mixtune: the sound card's playback and recording volumes and the
// recording source. Started by the client with its launch token.

#include <QApplication>

#include "tools/mixtune/MixtuneApp.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::vector<std::string> args(argv, argv + argc);
  return mixtune::RunMixtune(args);
}
