/*
 * Reads the avatar count, picture type and id ranges from an encrypted XML file, and falls back to
 * built-in defaults when that fails. LoadFaceList decrypts and parses the file, then read_values
 * fills a local FaceValues; the fields are set from it only at the end, so old and new values
 * never mix. The fallback builds its own document, reads it the same way and tries to store it
 * encrypted with the same key.
 */
#include "client/base/FaceList.h"

#include <exception>
#include <optional>
#include <pugixml.hpp>
#include <span>
#include <string>

#include "common/AES.h"
#include "common/XmlHelper.h"

namespace client {

namespace fs = std::filesystem;

namespace {

// These ranges stay wherever reading stops early: a file that ends after "normal" still gets vip
// 100 to 149 and guizu 150 to 199.
struct FaceValues {
  int32_t count = 0;
  int32_t type = 0;
  FaceRange normal{0, 99}, vip{100, 149}, guizu{150, 199};
};

std::optional<int32_t> attribute(pugi::xml_node n, const char* name) {
  const pugi::xml_attribute a = n.attribute(name);
  if (!a) return std::nullopt;
  std::u16string text;
  // Where char is signed, the cast keeps a byte such as 0xE9 from being sign-extended to 0xFFE9.
  for (const char* p = a.value(); *p != 0; ++p) text.push_back(static_cast<unsigned char>(*p));
  return TXmlHelper::ParseInt32(text);
}

// Reads the elements in their order; the first that does not read ends it.
void read_values(const pugi::xml_document& doc, FaceValues& v) {
  pugi::xml_node n = doc.document_element().first_child();
  while (n && n.type() != pugi::node_element) n = n.next_sibling();
  const auto next = [&] {
    n = n.next_sibling();
    while (n && n.type() != pugi::node_element) n = n.next_sibling();
  };
  if (!n || std::string_view(n.name()) != "faceinfo") return;
  const auto count = attribute(n, "count");
  if (!count) return;
  v.count = *count;
  const auto type = attribute(n, "imagetype");
  if (!type) return;
  v.type = *type;
  // The order is fixed: an element of another name in between ends the reading. Each bound is
  // stored as soon as it is read, so a missing "endid" leaves the new first beside the preset
  // last.
  for (auto [name, range] : {std::pair{"normal", &v.normal}, {"vip", &v.vip}, {"guizu", &v.guizu}}) {
    next();
    if (!n || std::string_view(n.name()) != name) return;
    const auto first = attribute(n, "startid");
    if (!first) return;
    range->first = *first;
    const auto last = attribute(n, "endid");
    if (!last) return;
    range->last = *last;
  }
}

pugi::xml_document defaults_document() {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("config");
  pugi::xml_node info = root.append_child("faceinfo");
  info.append_attribute("count") = 200;
  info.append_attribute("imagetype") = 1;
  for (auto [name, first, last] : {std::tuple{"normal", 0, 100}, {"vip", 101, 150}, {"guizu", 151, 200}}) {
    pugi::xml_node r = root.append_child(name);
    r.append_attribute("startid") = first;
    r.append_attribute("endid") = last;
  }
  return doc;
}

}  // namespace

TFaceManager::TFaceManager(fs::path file, const ResourceFiles& files, ResourceLog log, Load load)
    : FFileName(std::move(file)), files_(files), log_(std::move(log)) {
  if (load == Load::Now) LoadFaceList();
}

void TFaceManager::LoadFaceList() {
  const auto say = [&](const std::string& what) {
    if (log_) log_("face list " + FFileName.filename().string() + ": " + what);
  };
  FaceValues v;
  bool loaded = false;
  const bool present = files_.Exists(FFileName);
  if (present) {
    if (const auto bytes = files_.Read(FFileName)) {
      try {
        const std::vector<uint8_t> plain = AESDecryptBuffer(
            std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()), AESKeyText(), kAESKey128);
        pugi::xml_document doc;
        if (TXmlHelper::ParseInto(doc, std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()))) {
          read_values(doc, v);
          // A count that was not read is 0 and passes this test; the list is then loaded but
          // inactive, and no defaults are written.
          loaded = v.count <= kMaxFaceCount;
        }
      } catch (const std::exception&) {
        loaded = false;
      }
    }
  }
  if (!loaded) {
    // Drops what a refused file has already filled in, such as a count of 10001.
    v = FaceValues{};
    const pugi::xml_document defaults = defaults_document();
    // Reading the same document that gets written keeps memory and file in step: 200 avatars, type
    // 1, ranges 0 to 100, 101 to 150 and 151 to 200.
    read_values(defaults, v);
    // A file that is there but does not read is kept aside, never
    // overwritten: it may only have failed to read this time.
    bool may_write = true;
    if (present) {
      may_write = files_.MoveAside(FFileName);
      say(may_write ? "does not read; moved aside, defaults written" : "does not read and cannot be moved aside");
    }
    if (may_write) {
      const std::string text = TXmlHelper::Serialize(defaults);
      bool written = false;
      try {
        const std::vector<uint8_t> encrypted = AESEncryptBuffer(
            std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), AESKeyText(), kAESKey128);
        written = files_.Write(FFileName, encrypted, 0644);
      } catch (const std::exception&) {
        written = false;
      }
      if (!written) say("cannot be written; the defaults hold for this run");
    }
  }
  FFaceCount = v.count;
  FFaceType = v.type;
  FFaceNormal = v.normal;
  FFaceVip = v.vip;
  FFaceGuizu = v.guizu;
  FActive = FFaceCount > 0;
}

}  // namespace client
