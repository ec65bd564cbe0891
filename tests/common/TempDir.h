/*
 * Gives a test a private folder that lasts as long as its TempDir object, and two helpers that
 * read and write whole files as raw bytes.
 */
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testing_support {

// A fresh folder under the system temporary folder, removed with its contents.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the chosen name over the six X's, so it needs a writable string.
    std::string templ = (std::filesystem::temp_directory_path() / "chamberly-common-XXXXXX").string();
    path_ = mkdtemp(templ.data());
  }
  ~TempDir() {
    // With an error code the removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  // The names in the folder, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(path_))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  std::filesystem::path path_;
};

inline std::string read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::filesystem::path& p, std::string_view bytes) {
  std::filesystem::create_directories(p.parent_path());
  // The unnamed stream closes at the end of the statement, so the bytes are in the file on return.
  std::ofstream(p, std::ios::binary) << bytes;
}

}  // namespace testing_support
