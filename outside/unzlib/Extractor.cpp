#include "outside/unzlib/Extractor.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Folders.h"
#include "platform/Settings.h"

namespace unzlib {

namespace fs = std::filesystem;

int ExtractOps::Rename(const fs::path& from, const fs::path& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

namespace {

constexpr std::string_view kStagingPrefix = ".unzlib-";
constexpr size_t kMaxSegment = 255;
constexpr size_t kMaxPath = 4095;

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Options {
  std::string password;
  bool has_password = false;
  fs::path archive;
  fs::path folder;
};

Options parse_arguments(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] != "x") throw Failure("usage: x -y [-p|-p<password>] <archive> <folder>");
  Options o;
  std::vector<std::string> rest;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-y") continue;
    if (a == "-p") {
      // The password comes on standard input, so it is in no argument list.
      std::getline(std::cin, o.password);
      o.has_password = true;
    } else if (a.starts_with("-p")) {
      o.password = a.substr(2);
      o.has_password = true;
    } else {
      rest.push_back(a);
    }
  }
  if (rest.size() != 2) throw Failure("usage: x -y [-p|-p<password>] <archive> <folder>");
  o.archive = fs::absolute(rest[0]);
  o.folder = rest[1];
  return o;
}

bool has_control(std::string_view s) {
  for (const char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  return false;
}

// The entry's name as relative segments; refused names throw.
std::vector<std::string> checked_name(const std::string& name) {
  if (name.empty()) throw Failure("empty entry name");
  if (has_control(name)) throw Failure("control character in entry name");
  if (name.front() == '/' || name.front() == '\\') throw Failure("absolute entry name: " + name);
  if (name.size() > kMaxPath) throw Failure("entry name too long");
  std::vector<std::string> segments;
  std::string cur;
  const auto flush = [&] {
    if (cur == "..") throw Failure("'..' in entry name: " + name);
    if (cur.find(':') != std::string::npos) throw Failure("':' in entry name: " + name);
    if (cur.size() > kMaxSegment) throw Failure("entry name too long");
    if (!cur.empty() && cur != ".") segments.push_back(cur);
    cur.clear();
  };
  for (const char c : name) {
    if (c == '/' || c == '\\') {
      flush();
    } else {
      cur.push_back(c);
    }
  }
  flush();
  if (segments.empty()) throw Failure("empty entry name");
  return segments;
}

std::string joined(const std::vector<std::string>& segments) {
  std::string out;
  for (const auto& s : segments) out += (out.empty() ? "" : "/") + s;
  return out;
}

void remove_stale_staging(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with(kStagingPrefix) && it->is_directory(ec) &&
        !it->is_symlink(ec))
      fs::remove_all(it->path(), ec);
  }
}

struct Staged {
  std::vector<std::string> segments;
  bool folder = false;
};

class Extractor {
 public:
  Extractor(const Options& o, const platform::Settings& s, ExtractOps& ops) : options_(o), ops_(ops) {
    max_entries_ = s.integer("Updater", "ArchiveMaxEntries", 100000);
    max_bytes_ = s.integer("Updater", "ArchiveMaxBytes", int64_t(4) << 30);
    codepage_ = s.system_codepage();
    umask_ = ::umask(0);
    ::umask(umask_);
  }
  ~Extractor() {
    if (reader_) archive_read_free(reader_);
    if (writer_) archive_write_free(writer_);
    if (!staging_.empty()) {
      std::error_code ec;
      fs::current_path(target_, ec);
      fs::remove_all(staging_, ec);
    }
  }

  void Run() {
    std::error_code ec;
    fs::create_directories(options_.folder, ec);
    if (!fs::is_directory(options_.folder, ec)) throw Failure("cannot create folder " + options_.folder.string());
    target_ = fs::canonical(options_.folder, ec);
    if (ec) throw Failure("cannot resolve folder " + options_.folder.string());
    remove_stale_staging(target_);
    std::string templ = (target_ / (std::string(kStagingPrefix) + "XXXXXX")).string();
    if (!::mkdtemp(templ.data())) throw Failure("cannot create a staging folder");
    staging_ = templ;
    // Entries are written by relative name below the staging folder (the
    // secure extraction flags refuse absolute names).
    if (::chdir(staging_.c_str()) != 0) throw Failure("cannot enter the staging folder");
    ExtractAll();
    PlaceAll();
    std::printf("All OK\n");
  }

 private:
  void ExtractAll() {
    struct stat st {};
    if (::stat(options_.archive.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      throw Failure("cannot open archive " + options_.archive.string());
    const int64_t archive_size = st.st_size;
    reader_ = archive_read_new();
    archive_read_support_format_zip(reader_);
    archive_read_support_format_rar(reader_);
    archive_read_support_format_rar5(reader_);
    // Zip names without the UTF-8 flag are in the system code page.
    archive_read_set_format_option(reader_, "zip", "hdrcharset", codepage_.c_str());
    if (options_.has_password) archive_read_add_passphrase(reader_, options_.password.c_str());
    if (archive_read_open_filename(reader_, options_.archive.c_str(), 64 * 1024) != ARCHIVE_OK)
      throw Failure(std::string("cannot read archive: ") + archive_error_string(reader_));
    writer_ = archive_write_disk_new();
    archive_write_disk_set_options(writer_, ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS | ARCHIVE_EXTRACT_PERM |
                                                ARCHIVE_EXTRACT_TIME);

    int shown = -1;
    for (;;) {
      archive_entry* entry = nullptr;
      const int r = archive_read_next_header(reader_, &entry);
      if (r == ARCHIVE_EOF) break;
      if (r != ARCHIVE_OK) throw Failure(std::string("damaged archive: ") + archive_error_string(reader_));
      if (int64_t(staged_.size()) >= max_entries_) throw Failure("too many entries");
      const char* utf8 = archive_entry_pathname_utf8(entry);
      const char* raw = archive_entry_pathname(entry);
      const std::string name = utf8 ? utf8 : raw ? raw : "";
      Staged item{checked_name(name), false};
      if (archive_entry_hardlink(entry) || archive_entry_symlink(entry))
        throw Failure("link entry refused: " + name);
      const mode_t type = archive_entry_filetype(entry);
      if (type == AE_IFDIR) {
        item.folder = true;
      } else if (type != AE_IFREG) {
        throw Failure("special entry refused: " + name);
      }
      std::printf("%s\n", joined(item.segments).c_str());
      archive_entry_set_pathname(entry, joined(item.segments).c_str());
      // No owner, no setuid, setgid or sticky bit, never writable by others
      // than us (the archive's modes are the packer's, not the user's: the
      // umask applies, and no file gets more than 0755); always readable by us.
      const mode_t cap = item.folder ? 0777 : 0755;
      archive_entry_set_perm(entry, ((archive_entry_perm(entry) & cap) | (item.folder ? 0700 : 0600)) & ~umask_);
      if (archive_write_header(writer_, entry) != ARCHIVE_OK)
        throw Failure(std::string("cannot write ") + name + ": " + archive_error_string(writer_));
      if (!item.folder) CopyData(name);
      if (archive_write_finish_entry(writer_) != ARCHIVE_OK)
        throw Failure(std::string("cannot write ") + name + ": " + archive_error_string(writer_));
      staged_.push_back(std::move(item));
      ops_.Step();
      const int64_t position = archive_filter_bytes(reader_, -1);
      const int percent = archive_size > 0 ? int(std::min<int64_t>(100, position * 100 / archive_size)) : 100;
      if (percent != shown) {
        std::printf("\b\b\b\b%3d%%", percent);
        shown = percent;
      }
      std::fflush(stdout);
    }
    if (shown != 100) std::printf("\b\b\b\b%3d%%", 100);
    std::printf("\n");
  }

  void CopyData(const std::string& name) {
    const void* buf = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
      const int r = archive_read_data_block(reader_, &buf, &size, &offset);
      if (r == ARCHIVE_EOF) return;
      if (r != ARCHIVE_OK) throw Failure(std::string("damaged entry ") + name + ": " + archive_error_string(reader_));
      written_ += int64_t(size);
      if (written_ > max_bytes_) throw Failure("archive too large");
      if (archive_write_data_block(writer_, buf, size, offset) != ARCHIVE_OK)
        throw Failure(std::string("cannot write ") + name + ": " + archive_error_string(writer_));
    }
  }

  // The place of an entry in the target folder: existing names found
  // without regard to case, the rest as written; never outside.
  fs::path Destination(const std::vector<std::string>& segments) const {
    const fs::path at = platform::resolve_for_writing(target_, segments);
    std::error_code ec;
    const fs::path parent = fs::weakly_canonical(at.parent_path(), ec);
    const std::string p = parent.string();
    const std::string t = target_.string();
    if (ec || !(p == t || (p.starts_with(t) && p[t.size()] == '/'))) throw Failure("entry leads outside: " + joined(segments));
    return at;
  }

  void PlaceAll() {
    std::vector<fs::path> destinations;
    std::error_code ec;
    for (const Staged& s : staged_) {
      const fs::path dest = Destination(s.segments);
      const auto st = fs::symlink_status(dest, ec);
      if (fs::exists(st)) {
        if (s.folder && !fs::is_directory(st)) throw Failure("a file stands where a folder goes: " + dest.string());
        if (!s.folder && (fs::is_directory(st) || fs::is_symlink(st)))
          throw Failure("a folder stands where a file goes: " + dest.string());
      }
      destinations.push_back(dest);
    }
    for (size_t i = 0; i < staged_.size(); ++i) {
      const Staged& s = staged_[i];
      if (s.folder) {
        fs::create_directories(destinations[i], ec);
        continue;
      }
      fs::create_directories(destinations[i].parent_path(), ec);
      const fs::path from = staging_ / joined(s.segments);
      ops_.Step();
      if (ops_.Rename(from, destinations[i]) != 0) throw Failure("cannot move into place: " + destinations[i].string());
      ops_.Step();
    }
  }

  const Options& options_;
  ExtractOps& ops_;
  int64_t max_entries_ = 0;
  int64_t max_bytes_ = 0;
  int64_t written_ = 0;
  std::string codepage_;
  mode_t umask_ = 022;
  fs::path target_;
  fs::path staging_;
  archive* reader_ = nullptr;
  archive* writer_ = nullptr;
  std::vector<Staged> staged_;
};

}  // namespace

int Main(int argc, char** argv, ExtractOps& ops) {
  // Dies with the updater that started it.
  const pid_t parent = ::getppid();
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) return 1;
  std::setlocale(LC_ALL, "C.UTF-8");
  try {
    const Options options = parse_arguments(argc, argv);
    Extractor extractor(options, *platform::settings(), ops);
    extractor.Run();
    return 0;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "ERROR: %s\n", e.what());
    return 1;
  }
}

}  // namespace unzlib
