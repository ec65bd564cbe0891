// Zip archives written with libarchive, for the archiver and update tests.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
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

// Raw deflate (as zip stores it) of `data`, or of `zeros` zero bytes after
// it: zeros compress about 1:1000.
inline std::string deflated(std::string_view data, size_t zeros = 0) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::string out;
  const std::string block(1 << 20, '\0');
  char buf[1 << 16];
  const auto feed = [&](std::string_view in, int flush) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = uInt(in.size());
    do {
      z.next_out = reinterpret_cast<Bytef*>(buf);
      z.avail_out = sizeof buf;
      deflate(&z, flush);
      out.append(buf, sizeof buf - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
  };
  feed(data, Z_NO_FLUSH);
  for (size_t left = zeros; left > 0;) {
    const size_t n = std::min(left, block.size());
    feed(std::string_view(block).substr(0, n), Z_NO_FLUSH);
    left -= n;
  }
  feed({}, Z_FINISH);
  deflateEnd(&z);
  return out;
}

// A zip written byte by byte, so that its headers can say what they like:
// `stored` is the entry's data as it lies in the archive (deflated when
// `method` is 8), `size` the uncompressed size its headers give (zip64
// fields from 4 GiB on), `crc` the CRC-32 they give.
struct RawZipEntry {
  std::string name;
  std::string stored;
  uint16_t method = 8;
  uint32_t crc = 0;
  uint64_t size = 0;
};
inline std::string raw_zip(const std::vector<RawZipEntry>& entries) {
  const auto put = [](std::string& s, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
  };
  std::string out;
  std::string central;
  for (const auto& e : entries) {
    const bool wide = e.size >= 0xFFFFFFFFu || e.stored.size() >= 0xFFFFFFFFu;
    std::string extra;
    if (wide) {
      put(extra, 1, 2);
      put(extra, 16, 2);
      put(extra, e.size, 8);
      put(extra, e.stored.size(), 8);
    }
    const uint64_t offset = out.size();
    const auto header = [&](std::string& s, bool in_central) {
      put(s, in_central ? 0x02014b50u : 0x04034b50u, 4);
      if (in_central) put(s, 45 | (3 << 8), 2);  // made on Unix
      put(s, 45, 2);                               // version needed
      put(s, 0x0800, 2);                           // UTF-8 names
      put(s, e.method, 2);
      put(s, 0, 2);       // time
      put(s, 0x5a21, 2);  // date 2025-01-01
      put(s, e.crc, 4);
      put(s, wide ? 0xFFFFFFFFu : e.stored.size(), 4);
      put(s, wide ? 0xFFFFFFFFu : e.size, 4);
      put(s, e.name.size(), 2);
      put(s, extra.size(), 2);
      if (in_central) {
        put(s, 0, 2);                     // comment
        put(s, 0, 2);                     // disk
        put(s, 0, 2);                     // internal attributes
        put(s, uint64_t(0100644) << 16, 4);  // Unix mode
        put(s, offset, 4);
      }
      s += e.name + extra;
    };
    header(out, false);
    out += e.stored;
    header(central, true);
  }
  const uint64_t at = out.size();
  out += central;
  put(out, 0x06054b50u, 4);
  put(out, 0, 4);
  put(out, entries.size(), 2);
  put(out, entries.size(), 2);
  put(out, central.size(), 4);
  put(out, at, 4);
  put(out, 0, 2);
  return out;
}

}  // namespace testing_support
