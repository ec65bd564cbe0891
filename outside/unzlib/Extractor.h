// unzlib32.dll: the updater's archive extractor (an ELF program despite the
// name the updater looks for). Command line: x -y [-p | -p<password>]
// <archive> <folder>. Zip, RAR and RAR5, on libarchive.
//
// Phase 1 extracts into a fresh staging folder inside <folder>, checking
// every name before it is joined; phase 2, only after a clean phase 1,
// moves the files into place. An error in phase 1 leaves <folder> as it
// was. Errors go to standard error as "ERROR: ..." with a non-zero exit.
#pragma once

#include <filesystem>

namespace unzlib {

// The steps of an extraction that tests fail, or end the process at. The
// base class does the real thing.
class ExtractOps {
 public:
  virtual ~ExtractOps() = default;
  // One step is done: an entry staged, a file moved.
  virtual void Step() {}
  // 0, or the errno value of the failed rename.
  virtual int Rename(const std::filesystem::path& from, const std::filesystem::path& to);
};

// The whole program: reads the arguments, extracts, and gives the exit code.
int Main(int argc, char** argv, ExtractOps& ops);

}  // namespace unzlib
