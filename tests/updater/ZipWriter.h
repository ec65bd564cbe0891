// Zip archives written with libarchive, for the archiver and update tests.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/TempDir.h"

namespace testing_support {

struct ZipEntry {
  std::string name;
  std::string data;
  mode_t type = AE_IFREG;
  std::string symlink;
  mode_t perm = 0;  // 0: 0755 for folders, 06755 for the rest
};

// A zip written by libarchive. `charset` names the code page of the names
// (no UTF-8 flag then); `store` leaves the data uncompressed.
inline std::string make_zip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries, const char* charset = nullptr,
                     bool store = false) {
  archive* w = archive_write_new();
  archive_write_set_format_zip(w);
  if (charset) archive_write_set_format_option(w, "zip", "hdrcharset", charset);
  if (store) archive_write_set_format_option(w, "zip", "compression", "store");
  archive_write_open_filename(w, file.c_str());
  for (const auto& e : entries) {
    archive_entry* en = archive_entry_new();
    archive_entry_set_pathname_utf8(en, e.name.c_str());
    archive_entry_set_filetype(en, e.type);
    archive_entry_set_perm(en, e.perm != 0 ? e.perm : e.type == AE_IFDIR ? 0755 : 06755);
    if (!e.symlink.empty()) archive_entry_set_symlink(en, e.symlink.c_str());
    if (e.type == AE_IFREG) archive_entry_set_size(en, la_int64_t(e.data.size()));
    archive_write_header(w, en);
    if (!e.data.empty()) archive_write_data(w, e.data.data(), e.data.size());
    archive_entry_free(en);
  }
  archive_write_close(w);
  archive_write_free(w);
  return read_bytes(file);
}

}  // namespace testing_support
