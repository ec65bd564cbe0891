/*
 * Turns the folder and file name of an update item into a path that stays under a given base
 * folder, or refuses them with a short reason. ItemPath checks the text first, splits the folder
 * into segments, has the platform resolve them against what exists, and then compares the paths
 * with symlinks resolved. ValidateList applies this item by item for both the install and the
 * update folder and stops at the first failure.
 */
#include "updater/core/ItemPath.h"

#include <vector>

#include "platform/Folders.h"

namespace updater {

namespace fs = std::filesystem;

namespace {

// Both limits count bytes, not characters: a UTF-8 name of 86 three-byte characters has 258 and is
// refused.
constexpr size_t kMaxSegment = 255;
constexpr size_t kMaxPath = 4095;

bool has_control(std::string_view s) {
  for (const char c : s) {
    // As a signed char, UTF-8 bytes from 0x80 up would be negative and pass for control
    // characters.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return true;
  }
  return false;
}

bool refuse(std::string* why, const char* rule) {
  if (why) *why = rule;
  return false;
}

// Whether `inner` is `outer` or lies below it (both resolved).
bool inside(const fs::path& outer, const fs::path& inner) {
  // Compares whole path elements, so /opt/app2 is not inside /opt/app, as a comparison of text
  // prefixes would have it.
  auto o = outer.begin();
  auto i = inner.begin();
  for (; o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // the trailing empty element of "a/b/"
    if (i == inner.end() || *o != *i) return false;
  }
  return true;
}

bool split_folder(std::string_view text, std::vector<std::string>& out, std::string* why) {
  if (!text.empty() && (text.front() == '/' || text.front() == '\\')) return refuse(why, "absolute folder");
  std::string cur;
  const auto flush = [&]() {
    // Empty and "." segments vanish, so "a//./b/" gives a and b.
    if (cur.empty() || cur == ".") {
      cur.clear();
      return true;
    }
    if (cur == "..") return refuse(why, "'..' in folder");
    if (cur.find(':') != std::string::npos) return refuse(why, "':' in folder");
    if (cur.size() > kMaxSegment) return refuse(why, "folder name too long");
    out.push_back(std::move(cur));
    cur.clear();
    return true;
  };
  for (const char c : text) {
    if (c == '/' || c == '\\') {
      if (!flush()) return false;
    } else {
      cur.push_back(c);
    }
  }
  return flush();
}

}  // namespace

std::optional<fs::path> ItemPath(const fs::path& base, std::string_view LocalRelavivePath, std::string_view FileName,
                                 std::string* why) {
  if (has_control(LocalRelavivePath)) return refuse(why, "control character in folder"), std::nullopt;
  if (FileName.empty() || FileName == "." || FileName == "..") return refuse(why, "bad file name"), std::nullopt;
  if (FileName.find_first_of("/\\:") != std::string_view::npos || has_control(FileName))
    return refuse(why, "separator or control character in file name"), std::nullopt;
  if (FileName.size() > kMaxSegment) return refuse(why, "file name too long"), std::nullopt;
  std::vector<std::string> segments;
  if (!split_folder(LocalRelavivePath, segments, why)) return std::nullopt;
  segments.emplace_back(FileName);

  // Existing folders and the file are found whatever their case.
  const fs::path at = platform::resolve_for_writing(base, segments);
  if (at.native().size() > kMaxPath) return refuse(why, "path too long"), std::nullopt;

  std::error_code ec;
  // The text checks cannot see a symlink, so both sides are resolved: with base /opt/app and its
  // folder data linked to /etc, data resolves to /etc and is refused. The file's own name is not
  // resolved here.
  const fs::path real_base = fs::weakly_canonical(base, ec);
  if (ec) return refuse(why, "install folder unreadable"), std::nullopt;
  const fs::path real_folder = fs::weakly_canonical(at.parent_path(), ec);
  if (ec || !inside(real_base, real_folder)) return refuse(why, "folder leads outside"), std::nullopt;
  return at;
}

std::optional<std::string> ListName(std::string_view address) {
  // "a/b/list.xml" gives "list.xml"; an address ending in '/' leaves an empty name and no result.
  const size_t cut = address.find_last_of("/\\:");
  const std::string_view name = cut == std::string_view::npos ? address : address.substr(cut + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return std::string(name);
}

bool ValidateList(const UpdateList& list, const fs::path& install_folder, const fs::path& update_folder,
                  int64_t max_file_bytes, std::string* why) {
  const UpdateItems items = list.items();
  size_t index = 0;
  // A list without items passes. index counts from 0, the message from 1.
  for (UpdateItem item = items.Get(0); item; item = UpdateItem(item.node().next_sibling("item")), ++index) {
    std::string rule;
    const auto size = item.TryFileSize();
    if (!size || *size < 0 || *size > max_file_bytes) {
      rule = "FileSize out of range";
    } else if (!ItemPath(install_folder, item.LocalRelavivePath(), item.FileName(), &rule) ||
               !ItemPath(update_folder, item.LocalRelavivePath(), item.FileName(), &rule)) {
      // rule set by ItemPath
    } else {
      continue;
    }
    if (why) *why = "item " + std::to_string(index + 1) + " (" + item.FileName() + "): " + rule;
    return false;
  }
  return true;
}

}  // namespace updater
