#include "client/base/AppList.h"

#include <cctype>
#include <charconv>
#include <exception>
#include <pugixml.hpp>
#include <span>

#include "common/AES.h"
#include "common/XmlHelper.h"
#include "platform/Folders.h"
#include "platform/Text.h"

namespace client {

namespace {

struct Unconvertible {};

std::string Trimmed(const char* text) {
  std::string_view s(text);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return std::string(s);
}

int32_t Integer(pugi::xml_node item, const char* name, int32_t fallback) {
  const pugi::xml_node n = item.child(name);
  if (!n) return fallback;
  const std::string text = Trimmed(n.child_value());
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) throw Unconvertible{};
  return value;
}

bool Boolean(pugi::xml_node item, const char* name, bool fallback) {
  const pugi::xml_node n = item.child(name);
  if (!n) return fallback;
  std::string text = Trimmed(n.child_value());
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (text == "true" || text == "1") return true;
  if (text == "false" || text == "0") return false;
  throw Unconvertible{};
}

std::u16string Text(pugi::xml_node item, const char* name) {
  return platform::from_utf8(item.child(name).child_value());
}

}  // namespace

AppList::AppList(std::filesystem::path app_folder, const ResourceFiles& files, ResourceLog log)
    : folder_(std::move(app_folder)), files_(files), log_(std::move(log)) {}

void AppList::Load() {
  const auto say = [&](const std::string& what) {
    if (log_) log_("app list: " + what);
  };
  const auto found = platform::resolve_file(folder_, "AppList.xml");
  if (!found || !files_.Exists(*found)) return;
  const std::optional<std::string> bytes = files_.Read(*found);
  if (!bytes) return say("cannot be read");
  std::vector<uint8_t> plain;
  try {
    plain = AESDecryptBuffer(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()),
                                     AESKeyText(), kAESKey128);
  } catch (const std::exception& e) {
    return say(std::string("does not decrypt (") + e.what() + ")");
  }
  pugi::xml_document doc;
  if (!TXmlHelper::ParseInto(doc,
                                     std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size())))
    return say("does not parse");
  std::vector<AppInfo> apps;
  int index = 0;
  for (pugi::xml_node item : doc.document_element().children("item")) {
    ++index;
    AppInfo app;
    try {
      app.ID = Integer(item, "id", 0);
      app.Name = Text(item, "name");
      app.Width = Integer(item, "width", 0);
      app.Height = Integer(item, "height", 0);
      app.IsWeb = Boolean(item, "isweb", false);
      app.URL = Text(item, "url");
      app.UseScrollBars = Boolean(item, "usescrollbars", true);
    } catch (const Unconvertible&) {
      say("item " + std::to_string(index) + " has a value that does not convert; skipped");
      continue;
    }
    const auto icon = platform::resolve_file(folder_, std::to_string(app.ID) + ".Bmp");
    if (icon && files_.Exists(*icon)) app.icon = *icon;
    apps.push_back(std::move(app));
  }
  apps_ = std::move(apps);
}

const AppInfo* AppList::GetAppInfo(int32_t id) const {
  for (const AppInfo& app : apps_) {
    if (app.ID == id) return &app;
  }
  return nullptr;
}

}  // namespace client
