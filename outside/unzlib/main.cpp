#include "outside/unzlib/Extractor.h"

int main(int argc, char** argv) {
  unzlib::ExtractOps ops;
  return unzlib::Main(argc, argv, ops);
}
