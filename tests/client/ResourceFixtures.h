#pragma once

// What the resource manager tests share: the disk seen through a seam that
// counts opens and writes (and can refuse writes), a log that keeps its
// lines, and encrypted fixtures under a test key.

#include <atomic>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "client/base/ResourceFiles.h"
#include "common/AES.h"
#include "platform/Settings.h"
#include "tests/common/TempDir.h"

namespace resource_test {

class CountingFiles final : public client::ResourceFiles {
 public:
  bool Exists(const std::filesystem::path& file) const override { return Disk().Exists(file); }
  std::optional<std::string> Read(const std::filesystem::path& file) const override {
    {
      std::lock_guard lock(mutex_);
      ++reads_[file.filename().string()];
    }
    return Disk().Read(file);
  }
  bool Write(const std::filesystem::path& file, std::span<const uint8_t> bytes, mode_t mode) const override {
    ++writes_;
    return !refuse_writes && Disk().Write(file, bytes, mode);
  }
  bool MoveAside(const std::filesystem::path& file) const override { return Disk().MoveAside(file); }

  int reads(const std::string& name) const {
    std::lock_guard lock(mutex_);
    const auto it = reads_.find(name);
    return it == reads_.end() ? 0 : it->second;
  }
  int writes() const { return writes_; }
  bool refuse_writes = false;

 private:
  mutable std::mutex mutex_;
  mutable std::map<std::string, int> reads_;
  mutable std::atomic<int> writes_{0};
};

struct LogLines {
  std::vector<std::string> lines;
  client::ResourceLog sink() {
    return [this](std::string_view l) { lines.emplace_back(l); };
  }
};

// The settings' key replaced by a test key for the fixture's life.
struct TestKey {
  TestKey() { platform::replace_settings(platform::Settings().with("Security", "AesKey", "resource test key")); }
  ~TestKey() { platform::replace_settings(platform::Settings()); }
};

inline void write_encrypted(const std::filesystem::path& file, const std::string& plain) {
  EncryptBufferToFile(std::span(reinterpret_cast<const uint8_t*>(plain.data()), plain.size()), file, AESKeyText(),
                      kAESKey128, 0600);
}

inline std::string decrypt_text(const std::filesystem::path& file) {
  const std::vector<uint8_t> plain = DecryptFileToBuffer(file, AESKeyText(), kAESKey128);
  return std::string(plain.begin(), plain.end());
}

}  // namespace resource_test
