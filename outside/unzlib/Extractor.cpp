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
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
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

// Names compared as the target folder compares them: ASCII letters without
// regard to case.
std::string fold(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

void write_all_or_throw(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw Failure("cannot write the placement journal");
    text.remove_prefix(size_t(n));
  }
}

void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Phase 2 is written down before its first move, so that a run that ends
// half way (killed, or a move that fails) can be undone: by this run, or
// by the next one that finds the staging folder. One line a step:
//   "D\t<path>"      a folder this run creates
//   "N\t<path>"      a file where there was none
//   "R\t<path>\t<n>" a file replaced; the old one waits as backup/<n>
// and a last line "C" once everything is in place. Paths are relative to
// the target folder and hold no control character.
constexpr std::string_view kJournal = "journal";
constexpr std::string_view kBackups = "backup";

struct JournalLine {
  char kind = 0;
  std::string path;
  std::string backup;
};

// The complete lines of a journal (a line cut short by a kill is dropped,
// its step was never begun); whether it ends with "C".
std::vector<JournalLine> read_journal(const fs::path& file, bool& committed) {
  committed = false;
  std::vector<JournalLine> out;
  const std::string text = platform::read_whole_file(file).value_or(std::string());
  size_t at = 0;
  for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = text.substr(at, end - at);
    if (line == "C") {
      committed = true;
      continue;
    }
    if (line.size() < 3 || line[1] != '\t') continue;
    JournalLine j{line[0], line.substr(2), {}};
    if (j.kind == 'R') {
      const size_t tab = j.path.find('\t');
      if (tab == std::string::npos) continue;
      j.backup = j.path.substr(tab + 1);
      j.path.resize(tab);
    }
    out.push_back(std::move(j));
  }
  return out;
}

// Undoes every step of a journal, last first; steps never begun undo to
// nothing. False when something could not be put back (the staging folder
// with its backups must then stay for the next run).
bool roll_back(const fs::path& target, const fs::path& staging, const std::vector<JournalLine>& lines) {
  bool all = true;
  std::error_code ec;
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    const fs::path place = target / it->path;
    if (it->kind == 'R') {
      const fs::path backup = staging / kBackups / it->backup;
      if (fs::exists(fs::symlink_status(backup, ec)) && ::rename(backup.c_str(), place.c_str()) != 0) all = false;
    } else if (it->kind == 'N') {
      if (fs::is_regular_file(fs::symlink_status(place, ec)) && ::unlink(place.c_str()) != 0) all = false;
    } else if (it->kind == 'D') {
      ::rmdir(place.c_str());  // only when empty; a folder left over does no harm
    }
  }
  return all;
}

// Staging folders of runs that ended early: what a run left half placed is
// put back first, then the folder goes.
void recover_stale_staging(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->path().filename().string().starts_with(kStagingPrefix) || !it->is_directory(ec) || it->is_symlink(ec))
      continue;
    bool committed = false;
    const auto lines = read_journal(it->path() / kJournal, committed);
    if (!committed && !roll_back(folder, it->path(), lines)) throw Failure("cannot put back an earlier extraction");
    fs::remove_all(it->path(), ec);
  }
}

struct Staged {
  std::vector<std::string> segments;  // as the archive names it
  std::vector<std::string> place;     // below the target, as it resolves there
  bool folder = false;
};

class Extractor {
 public:
  Extractor(const Options& o, const platform::Settings& s, ExtractOps& ops) : options_(o), ops_(ops) {
    max_entries_ = s.integer("Updater", "ArchiveMaxEntries", 65535);
    max_bytes_ = s.integer("Updater", "ArchiveMaxBytes", int64_t(4) << 30);
    max_ratio_ = s.integer("Updater", "ArchiveMaxRatio", 200);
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
      if (!keep_staging_) fs::remove_all(staging_, ec);
    }
  }

  void Run() {
    std::error_code ec;
    fs::create_directories(options_.folder, ec);
    if (!fs::is_directory(options_.folder, ec)) throw Failure("cannot create folder " + options_.folder.string());
    target_ = fs::canonical(options_.folder, ec);
    if (ec) throw Failure("cannot resolve folder " + options_.folder.string());
    recover_stale_staging(target_);
    Survey();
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
  archive* OpenReader() {
    archive* r = archive_read_new();
    archive_read_support_format_zip(r);
    archive_read_support_format_rar(r);
    archive_read_support_format_rar5(r);
    // Zip names without the UTF-8 flag are in the system code page.
    archive_read_set_format_option(r, "zip", "hdrcharset", codepage_.c_str());
    if (options_.has_password) archive_read_add_passphrase(r, options_.password.c_str());
    if (archive_read_open_filename(r, options_.archive.c_str(), 64 * 1024) != ARCHIVE_OK) {
      const std::string why = archive_error_string(r) ? archive_error_string(r) : "";
      archive_read_free(r);
      throw Failure("cannot read archive: " + why);
    }
    return r;
  }

  // Reads every header once, writing nothing: an archive of too many
  // entries, or whose entries say they hold more than it may expand to, is
  // refused before a byte is extracted. What an entry says is held to when
  // it is extracted (CopyData).
  void Survey() {
    struct stat st {};
    if (::stat(options_.archive.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      throw Failure("cannot open archive " + options_.archive.string());
    archive_size_ = st.st_size;
    // Small archives may always expand to 1 MiB; beyond that, by the ratio.
    budget_ = std::min(max_bytes_, max_ratio_ > 0 && archive_size_ < (int64_t(1) << 62) / max_ratio_
                                       ? archive_size_ * max_ratio_ + (int64_t(1) << 20)
                                       : max_bytes_);
    archive* r = OpenReader();
    struct Free {
      archive* r;
      ~Free() { archive_read_free(r); }
    } free_reader{r};
    int64_t entries = 0;
    int64_t declared = 0;
    for (;;) {
      archive_entry* entry = nullptr;
      const int rc = archive_read_next_header(r, &entry);
      if (rc == ARCHIVE_EOF) break;
      if (rc != ARCHIVE_OK) throw Failure(std::string("damaged archive: ") + archive_error_string(r));
      if (++entries > max_entries_) throw Failure("too many entries (more than " + std::to_string(max_entries_) + ")");
      if (archive_entry_size_is_set(entry)) {
        const int64_t size = archive_entry_size(entry);
        if (size < 0 || size > budget_ - declared) throw TooLarge();
        declared += size;
      }
    }
  }

  Failure TooLarge() const {
    return Failure("archive too large: it may expand to " + std::to_string(budget_) + " bytes");
  }

  void ExtractAll() {
    reader_ = OpenReader();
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
      Staged item{checked_name(name), {}, false};
      if (archive_entry_hardlink(entry) || archive_entry_symlink(entry))
        throw Failure("link entry refused: " + name);
      const mode_t type = archive_entry_filetype(entry);
      if (type == AE_IFDIR) {
        item.folder = true;
      } else if (type != AE_IFREG) {
        throw Failure("special entry refused: " + name);
      }
      item.place = Place(item.segments, item.folder, name);
      std::printf("%s\n", joined(item.segments).c_str());
      // Staged under the name it will have in place, so that names the
      // target folder takes for one are one here too.
      archive_entry_set_pathname(entry, joined(item.place).c_str());
      // No owner, no setuid, setgid or sticky bit, never writable by others
      // than us (the archive's modes are the packer's, not the user's: the
      // umask applies, and no file gets more than 0755); always readable by us.
      const mode_t cap = item.folder ? 0777 : 0755;
      archive_entry_set_perm(entry, ((archive_entry_perm(entry) & cap) | (item.folder ? 0700 : 0600)) & ~umask_);
      const int64_t declared = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1;
      if (archive_write_header(writer_, entry) != ARCHIVE_OK)
        throw Failure(std::string("cannot write ") + name + ": " + archive_error_string(writer_));
      if (!item.folder) CopyData(name, declared);
      if (archive_write_finish_entry(writer_) != ARCHIVE_OK)
        throw Failure(std::string("cannot write ") + name + ": " + archive_error_string(writer_));
      staged_.push_back(std::move(item));
      ops_.Step();
      const int64_t position = archive_filter_bytes(reader_, -1);
      const int percent = archive_size_ > 0 ? int(std::min<int64_t>(100, position * 100 / archive_size_)) : 100;
      if (percent != shown) {
        std::printf("\b\b\b\b%3d%%", percent);
        shown = percent;
      }
      std::fflush(stdout);
    }
    if (shown != 100) std::printf("\b\b\b\b%3d%%", 100);
    std::printf("\n");
  }

  // `declared`: the size the entry's header gave, or -1.
  void CopyData(const std::string& name, int64_t declared) {
    const void* buf = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int64_t entry_bytes = 0;
    for (;;) {
      const int r = archive_read_data_block(reader_, &buf, &size, &offset);
      if (r == ARCHIVE_EOF) return;
      if (r != ARCHIVE_OK) throw Failure(std::string("damaged entry ") + name + ": " + archive_error_string(reader_));
      entry_bytes += int64_t(size);
      if (declared >= 0 && entry_bytes > declared) throw Failure("entry larger than it says: " + name);
      written_ += int64_t(size);
      if (written_ > budget_) throw TooLarge();
      if (archive_write_data_block(writer_, buf, size, offset) != ARCHIVE_OK)
        throw Failure(std::string("cannot write ") + name + ": " + archive_error_string(writer_));
    }
  }

  // The place of an entry below the target: each name an earlier entry of
  // this archive used, or that exists there, found without regard to case;
  // the rest as written. A file entry whose place was taken already (as a
  // file or a folder), or a folder over a file of the archive, is refused:
  // it would leave the folder half replaced.
  std::vector<std::string> Place(const std::vector<std::string>& segments, bool folder, const std::string& name) {
    std::vector<std::string> out;
    fs::path at = target_;
    std::string key;
    for (size_t i = 0; i < segments.size(); ++i) {
      const bool file = !folder && i + 1 == segments.size();
      key += (i ? "/" : "") + fold(segments[i]);
      auto known = names_.find(key);
      if (known != names_.end()) {
        if (file || known->second.file) throw Failure("repeated entry: " + name);
      } else {
        std::string spelling = segments[i];
        if (const auto found = platform::resolve_file(at, segments[i])) spelling = found->filename().string();
        if (has_control(spelling)) throw Failure("control character in a name of the target folder");
        if (i == 0 && spelling.starts_with(kStagingPrefix)) throw Failure("reserved entry name: " + name);
        known = names_.emplace(key, Name{spelling, file}).first;
      }
      out.push_back(known->second.spelling);
      at /= out.back();
    }
    return out;
  }

  // Where a place lies; never outside the target, whatever links it holds.
  fs::path Destination(const std::vector<std::string>& place) const {
    const fs::path at = target_ / joined(place);
    std::error_code ec;
    const fs::path parent = fs::weakly_canonical(at.parent_path(), ec);
    const std::string p = parent.string();
    const std::string t = target_.string();
    if (ec || !(p == t || (p.starts_with(t) && p[t.size()] == '/'))) throw Failure("entry leads outside: " + joined(place));
    return at;
  }

  void PlaceAll() {
    std::error_code ec;
    // The plan: nothing has moved yet, any refusal leaves the folder as it was.
    std::string plan;
    std::set<std::string> planned_folders;
    const auto plan_folders = [&](const std::vector<std::string>& place, size_t count) {
      std::vector<std::string> prefix;
      for (size_t i = 0; i < count; ++i) {
        prefix.push_back(place[i]);
        const std::string rel = joined(prefix);
        if (planned_folders.count(rel)) continue;
        const auto st = fs::symlink_status(target_ / rel, ec);
        if (fs::exists(st)) continue;
        planned_folders.insert(rel);
        plan += "D\t" + rel + "\n";
      }
    };
    for (size_t i = 0; i < staged_.size(); ++i) {
      const Staged& s = staged_[i];
      const fs::path dest = Destination(s.place);
      const auto st = fs::symlink_status(dest, ec);
      if (fs::exists(st)) {
        if (s.folder && !fs::is_directory(st)) throw Failure("a file stands where a folder goes: " + dest.string());
        if (!s.folder && (fs::is_directory(st) || fs::is_symlink(st)))
          throw Failure("a folder stands where a file goes: " + dest.string());
      }
      plan_folders(s.place, s.folder ? s.place.size() : s.place.size() - 1);
      if (s.folder) continue;
      const std::string rel = joined(s.place);
      plan += fs::exists(st) ? "R\t" + rel + "\t" + std::to_string(i) + "\n" : "N\t" + rel + "\n";
    }
    const fs::path journal = staging_ / kJournal;
    const int fd = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw Failure("cannot write the placement journal");
    struct Close {
      int fd;
      ~Close() { ::close(fd); }
    } close_journal{fd};
    write_all_or_throw(fd, plan);
    if (::fsync(fd) != 0 || ::mkdir((staging_ / kBackups).c_str(), 0700) != 0)
      throw Failure("cannot write the placement journal");
    sync_folder(staging_);
    ops_.Step();

    bool committed = false;
    const std::vector<JournalLine> lines = read_journal(journal, committed);
    try {
      for (const JournalLine& line : lines) {
        const fs::path dest = target_ / line.path;
        if (line.kind == 'D') {
          if (::mkdir(dest.c_str(), 0777) != 0) throw Failure("cannot create folder " + dest.string());
        } else {
          if (line.kind == 'R' && ops_.Rename(dest, staging_ / kBackups / line.backup) != 0)
            throw Failure("cannot move into place: " + dest.string());
          if (line.kind == 'R') ops_.Step();
          if (ops_.Rename(staging_ / line.path, dest) != 0) throw Failure("cannot move into place: " + dest.string());
        }
        ops_.Step();
      }
    } catch (const Failure&) {
      if (!roll_back(target_, staging_, lines)) keep_staging_ = true;
      throw;
    }
    write_all_or_throw(fd, "C\n");
    ::fsync(fd);
    ops_.Step();
  }

  struct Name {
    std::string spelling;
    bool file = false;
  };

  const Options& options_;
  ExtractOps& ops_;
  int64_t max_entries_ = 0;
  int64_t max_bytes_ = 0;
  int64_t max_ratio_ = 0;
  int64_t archive_size_ = 0;
  int64_t budget_ = 0;
  int64_t written_ = 0;
  std::string codepage_;
  mode_t umask_ = 022;
  fs::path target_;
  fs::path staging_;
  bool keep_staging_ = false;
  archive* reader_ = nullptr;
  archive* writer_ = nullptr;
  std::vector<Staged> staged_;
  std::map<std::string, Name> names_;  // folded path below the target -> its spelling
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
