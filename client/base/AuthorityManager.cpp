#include "client/base/AuthorityManager.h"

#include <charconv>
#include <exception>
#include <optional>
#include <pugixml.hpp>
#include <span>
#include <string>

#include "common/AES.h"
#include "common/BitSet.h"
#include "common/XmlHelper.h"
#include "platform/Folders.h"
#include "platform/Text.h"

namespace client {

namespace fs = std::filesystem;

namespace {

std::optional<int64_t> parse_int64(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' ||
                           text.front() == '\n'))
    text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// An entry's number; the whole file's reading stops at one that does not read.
struct BadNumber {
  std::string element;
};

int64_t number(pugi::xml_node entry, const char* element) {
  const auto v = parse_int64(entry.child_value(element));
  if (!v) throw BadNumber{element};
  return *v;
}

uint32_t lookup(const RightsTables::Table& t, uint32_t key) {
  const auto it = t.find(key);
  return it == t.end() ? 0 : it->second;
}

enum class FileKind { Room, Operation };

// The table an entry of `type` goes to; null for other types.
RightsTables::Table* table_of(RightsTables& t, FileKind kind, int64_t type) {
  if (kind == FileKind::Room) {
    if (type == 1) return &t.user_level;
    if (type == 2) return &t.mng_level;
    return nullptr;
  }
  switch (type) {
    case 1:
      return &t.u2u;
    case 2:
      return &t.u2m;
    case 3:
      return &t.m2m;
    case 4:
      return &t.m2u;
    default:
      return nullptr;
  }
}

bool is_level(int64_t v) { return v >= 0 && v <= 255; }

}  // namespace

bool has_right(uint32_t authority, int right) {
  return right >= 0 && right <= 31 && (authority & common::flag_mask32(static_cast<size_t>(right))) != 0;
}

bool check_room_right(const RightsTables& t, uint8_t user_level, uint8_t mng_level, int right) {
  if (const auto it = t.user_level.find(user_level); it != t.user_level.end() && has_right(it->second, right))
    return true;
  if (mng_level == 0) return false;
  const auto it = t.mng_level.find(mng_level);
  return it != t.mng_level.end() && has_right(it->second, right);
}

bool check_hall_right(const RightsTables& t, uint8_t user_level, int right) {
  const auto it = t.user_level.find(user_level);
  return it != t.user_level.end() && has_right(it->second, right);
}

bool check_operation(const RightsTables& t, OperationSide op, OperationSide target, int right) {
  const uint8_t oU = op.user_level, oM = op.mng_level, tU = target.user_level, tM = target.mng_level;
  uint32_t mask = 0;
  if (oM > 0 && tM > 0) {
    mask = (lookup(t.m2m, pair_key(oM, tM)) & lookup(t.m2u, pair_key(oM, tU))) |
           (lookup(t.u2m, pair_key(oU, tM)) & lookup(t.u2u, pair_key(oU, tU)));
  } else if (oM > 0) {
    mask = lookup(t.m2u, pair_key(oM, tU)) | lookup(t.u2u, pair_key(oU, tU));
  } else if (tM > 0) {
    mask = lookup(t.u2m, pair_key(oU, tM)) & lookup(t.u2u, pair_key(oU, tU));
  } else {
    mask = lookup(t.u2u, pair_key(oU, tU));
  }
  return has_right(mask, right);
}

TAuthorityManager::TAuthorityManager(fs::path level_folder, const ResourceFiles& files, ResourceLog log)
    : folder_(std::move(level_folder)),
      files_(files),
      log_(std::move(log)),
      tables_(std::make_shared<const RightsTables>()) {}

namespace {

// Reads one rights file into `into`. What was read before a fault stays.
void read_rights_file(const fs::path& folder, std::u16string_view name, FileKind kind, const ResourceFiles& files,
                      const ResourceLog& log, RightsTables& into) {
  const std::string file_name = platform::to_utf8(name);
  const auto found = platform::resolve_file(folder, file_name);
  if (!found || !files.Exists(*found)) return;  // no rights of this kind
  const auto say = [&](const std::string& what) {
    if (log) log("rights file " + file_name + ": " + what);
  };
  const std::optional<std::string> bytes = files.Read(*found);
  if (!bytes) return say("cannot be read");
  std::vector<uint8_t> plain;
  try {
    plain = AESDecryptBuffer(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()),
                             AESKeyText(), kAESKey128);
  } catch (const std::exception& e) {
    return say(std::string("does not decrypt (") + e.what() + ")");
  }
  pugi::xml_document doc;
  if (!TXmlHelper::ParseInto(doc, std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size())))
    return say("does not parse");
  int index = 0;
  try {
    for (pugi::xml_node entry : doc.document_element().children()) {
      if (entry.type() != pugi::node_element) continue;
      ++index;
      const int64_t type = number(entry, "type");
      RightsTables::Table* table = table_of(into, kind, type);
      if (table == nullptr) continue;
      const int64_t id = number(entry, "id");
      const int64_t id_to = kind == FileKind::Operation ? number(entry, "idTo") : 0;
      const auto authority = static_cast<uint32_t>(static_cast<uint64_t>(number(entry, "authority")));
      // A level is a byte: a larger id would stand for another level.
      if (!is_level(id) || !is_level(id_to)) continue;
      const uint32_t key = kind == FileKind::Operation
                               ? pair_key(static_cast<uint8_t>(id), static_cast<uint8_t>(id_to))
                               : static_cast<uint32_t>(id);
      table->emplace(key, authority);  // the first entry of a key is the one used
    }
  } catch (const BadNumber& bad) {
    say("entry " + std::to_string(index) + " has no number in \"" + bad.element + "\"; the rest is not read");
  }
}

}  // namespace

void TAuthorityManager::LoadAuthority(std::u16string_view room_file, std::u16string_view operation_file) {
  auto tables = std::make_shared<RightsTables>();
  try {
    read_rights_file(folder_, room_file, FileKind::Room, files_, log_, *tables);
    read_rights_file(folder_, operation_file, FileKind::Operation, files_, log_, *tables);
  } catch (const std::exception& e) {
    // Out of memory and the like: what was read stays, as for a bad entry.
    if (log_) log_(std::string("rights files: ") + e.what());
  }
  std::lock_guard lock(lock_);
  tables_ = std::move(tables);
}

std::shared_ptr<const RightsTables> TAuthorityManager::Tables() const {
  std::lock_guard lock(lock_);
  return tables_;
}

bool TAuthorityManager::CheckRA(uint8_t user_level, uint8_t mng_level, int right) const {
  return check_room_right(*Tables(), user_level, mng_level, right);
}

bool TAuthorityManager::CheckRA(const common::TUserInRoomInfo& user, int right) const {
  return CheckRA(user.UserLevel.raw(), user.State.MngLevel.raw(), right);
}

bool TAuthorityManager::CheckOA(const common::TUserInRoomInfo* op, const common::TUserInRoomInfo* target,
                                int right) const {
  if (op == nullptr || target == nullptr) return false;
  return check_operation(*Tables(), {op->UserLevel.raw(), op->State.MngLevel.raw()},
                         {target->UserLevel.raw(), target->State.MngLevel.raw()}, right);
}

bool TAuthorityManager::ChcekUserHallRoomAuthoriy(const common::TUserInHallInfo& user, int right) const {
  return check_hall_right(*Tables(), user.UserLevel.raw(), right);
}

}  // namespace client
