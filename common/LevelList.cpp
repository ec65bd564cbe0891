#include "common/LevelList.h"

#include <charconv>
#include <optional>
#include <pugixml.hpp>
#include <span>
#include <string_view>

#include "common/AES.h"
#include "common/AsciiText.h"
#include "common/AtomicFile.h"
#include "common/XmlHelper.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace common {

namespace {

template <std::size_t N>
const TUserLevelEntry* entry(const std::array<TUserLevelEntry, N>& table, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= N) return nullptr;
  return &table[static_cast<std::size_t>(index)];
}

std::u16string element_text(pugi::xml_node parent, const char* name) {
  std::string out;
  for (pugi::xml_node c : parent.child(name).children()) {
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
  }
  return platform::from_utf8(out);
}

std::int32_t element_int(pugi::xml_node parent, const char* name) {
  const std::u16string text = element_text(parent, name);
  if (const std::optional<std::int32_t> v = TXmlHelper::ParseInt32(common::TrimBlanks(text))) return *v;
  throw ELevelFileError("'" + platform::to_utf8(text) + "' is not a valid integer value");
}

template <std::size_t N>
void store(std::array<TUserLevelEntry, N>& table, std::int32_t id, TUserLevelEntry e) {
  if (id < 0 || static_cast<std::size_t>(id) >= N) return;
  table[static_cast<std::size_t>(id)] = std::move(e);
}

}  // namespace

TUserLevelManager::TUserLevelManager() : FTables(std::make_shared<const TUserLevelTables>()) {}

std::u16string TUserLevelManager::CutName(std::u16string_view AName, std::size_t ABytes) {
  std::string bytes;
  std::size_t i = 0;
  while (i < AName.size()) {
    // One character: a surrogate pair stays whole.
    std::size_t len = 1;
    if (AName[i] >= 0xD800 && AName[i] <= 0xDBFF && i + 1 < AName.size() && AName[i + 1] >= 0xDC00 &&
        AName[i + 1] <= 0xDFFF) {
      len = 2;
    }
    const std::string c = platform::to_codepage(AName.substr(i, len));
    if (bytes.size() + c.size() > ABytes) break;
    bytes += c;
    i += len;
  }
  return platform::from_codepage(bytes);
}

void TUserLevelManager::InitUserLevel(const fs::path& AXMLFile, const fs::path& /*AFilePath*/) {
  std::error_code ec;
  if (!fs::exists(AXMLFile, ec)) return;
  const std::vector<uint8_t> plain = DecryptFileToBuffer(AXMLFile, AESKeyText(), kAESKey128);
  pugi::xml_document doc;
  if (!TXmlHelper::ParseInto(doc,
                             std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()))) {
    throw ELevelFileError("The level file \"" + AXMLFile.string() + "\" does not parse");
  }
  auto tables = std::make_shared<TUserLevelTables>();
  const auto publish = [&] {
    std::lock_guard lock(FLock);
    FTables = tables;
  };
  try {
    for (pugi::xml_node n : doc.document_element().children()) {
      if (n.type() != pugi::node_element) continue;
      const std::int32_t type = element_int(n, "type");
      const std::int32_t id = element_int(n, "id");
      const std::int32_t main_order = element_int(n, "mainorder");
      const std::int32_t level_order = element_int(n, "levelorder");
      if (type < 1 || type > 3) continue;
      TUserLevelEntry e;
      e.Name = CutName(element_text(n, "name"));
      e.MainOrder = static_cast<std::uint8_t>(main_order);
      e.LevelOrder = static_cast<std::uint8_t>(level_order);
      if (type == 1) store(tables->UserLevels, id, std::move(e));
      if (type == 2) store(tables->MngLevels, id, std::move(e));
      if (type == 3) store(tables->SpecialLevels, id, std::move(e));
    }
  } catch (...) {
    publish();  // the entries before the bad one stay
    throw;
  }
  publish();
}

std::shared_ptr<const TUserLevelTables> TUserLevelManager::Tables() const {
  std::lock_guard lock(FLock);
  return FTables;
}

#define LEVEL_GETTERS(Enum, Table, NameFn, MainFn, OrderFn) \
  std::u16string TUserLevelManager::NameFn(int i) const {   \
    const auto t = Tables();                                \
    const TUserLevelEntry* e = entry(t->Table, i);          \
    return e ? e->Name : std::u16string();                  \
  }                                                         \
  std::u16string TUserLevelManager::NameFn(Enum v) const {  \
    return NameFn(static_cast<int>(v));                     \
  }                                                         \
  std::uint8_t TUserLevelManager::MainFn(int i) const {     \
    const auto t = Tables();                                \
    const TUserLevelEntry* e = entry(t->Table, i);          \
    return e ? e->MainOrder : 0;                            \
  }                                                         \
  std::uint8_t TUserLevelManager::MainFn(Enum v) const {    \
    return MainFn(static_cast<int>(v));                     \
  }                                                         \
  std::uint8_t TUserLevelManager::OrderFn(int i) const {    \
    const auto t = Tables();                                \
    const TUserLevelEntry* e = entry(t->Table, i);          \
    return e ? e->LevelOrder : 0;                           \
  }                                                         \
  std::uint8_t TUserLevelManager::OrderFn(Enum v) const {   \
    return OrderFn(static_cast<int>(v));                    \
  }

LEVEL_GETTERS(TUserLevel, UserLevels, GetUserLevelName, GetUserMainOrder, GetUserLevelOrder)
LEVEL_GETTERS(TMngLevel, MngLevels, GetMngLevelName, GetMngMainOrder, GetMngLevelOrder)
LEVEL_GETTERS(TSpecialLevel, SpecialLevels, GetSpecialLevelName, GetSpecialMainOrder, GetSpecialLevelOrder)

#undef LEVEL_GETTERS

std::string TUserLevelManager::OrderDigits(TUserLevel AUserLevel, TMngLevel AMngLevel, TSpecialLevel ASpecialLevel,
                                           TConsumeStar AConsumeStar) const {
  const auto t = Tables();  // one snapshot for every digit
  const auto get = [](const auto& table, auto level) -> const TUserLevelEntry& {
    static const TUserLevelEntry kEmpty;
    const TUserLevelEntry* e = entry(table, static_cast<int>(level));
    return e ? *e : kEmpty;
  };
  const TUserLevelEntry& user = get(t->UserLevels, AUserLevel);
  const TUserLevelEntry& mng = get(t->MngLevels, AMngLevel);
  const TUserLevelEntry& special = get(t->SpecialLevels, ASpecialLevel);
  std::string digits;
  if (mng.MainOrder < user.MainOrder) {
    digits = std::to_string(user.MainOrder) + std::to_string(mng.LevelOrder);
  } else {
    digits = std::to_string(mng.MainOrder) + std::to_string(user.LevelOrder);
  }
  digits += std::to_string(special.LevelOrder);
  digits += std::to_string(static_cast<int>(AConsumeStar));
  return digits;
}

std::uint32_t TUserLevelManager::MakeOrderNo(std::uint32_t /*AUserID*/, TUserLevel AUserLevel,
                                             TMngLevel AMngLevel, TSpecialLevel ASpecialLevel,
                                             TConsumeStar AConsumeStar) const {
  const std::string digits = OrderDigits(AUserLevel, AMngLevel, ASpecialLevel, AConsumeStar);
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc{} || end != digits.data() + digits.size()) return 0;
  return static_cast<std::uint32_t>(value);
}

std::uint64_t TUserLevelManager::MakeOrderNo64(TUserLevel AUserLevel, TMngLevel AMngLevel,
                                               TSpecialLevel ASpecialLevel, TConsumeStar AConsumeStar) const {
  const std::string digits = OrderDigits(AUserLevel, AMngLevel, ASpecialLevel, AConsumeStar);
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc{} || end != digits.data() + digits.size()) return 0;
  return value;
}

}  // namespace common
