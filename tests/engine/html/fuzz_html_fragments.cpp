// Splits the input into an operation, its numbers and every text slot, builds
// the fragment and checks that it keeps the structure it has with harmless
// texts and that its pseudo links decode to the values put in.
//
// Sanitiser mode (the operation index one past the last operation): the rest
// of the input is service markup. Its sanitised form may hold only allowed
// tags and attributes, every src and href passes the rules, and the system
// horn's wrapper keeps its skeleton around it.

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include "engine/html/HtmlSanitizer.h"
#include "platform/Text.h"
#include "tests/engine/html/Fixture.h"
#include "tests/engine/html/Scenarios.h"

namespace {

using html_test::Inputs;
using html_test::Operation;
using html_test::Slot;

// Pairs of bytes as UTF-16 units (little-endian), so every unit, lone
// surrogates included, can occur.
std::u16string Units(const std::string& bytes) {
  std::u16string out;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                        (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  return out;
}

[[noreturn]] void Fail(const Operation& op, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", op.name.c_str(), what.c_str());
  std::abort();
}

[[noreturn]] void FailSanitized(const std::string& what, const std::u16string& out) {
  std::fprintf(stderr, "sanitiser: %s\n  output: %s\n", what.c_str(), platform::to_utf8(out).c_str());
  std::abort();
}

std::string Str(const xmlChar* s) {
  return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
}

xmlDocPtr ParseHtml(const std::u16string& fragment) {
  const std::string utf8 = "<html><body>" + platform::to_utf8(fragment) + "</body></html>";
  return htmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), nullptr, "UTF-8",
                        HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
}

// The first child of the document's body.
xmlNode* Body(xmlDocPtr doc) {
  xmlNode* root = xmlDocGetRootElement(doc);
  xmlNode* body = root ? root->children : nullptr;
  while (body != nullptr && Str(body->name) != "body") body = body->next;
  return body ? body->children : nullptr;
}

// Every element below `node` is allowed, with allowed attributes and values.
void CheckAllowed(xmlNode* node, const html::SanitizePolicy& policy, const std::u16string& out) {
  static constexpr const char* kStyleBans[] = {"url(",     "expression", "javascript:", "@import",
                                               "behavior", "binding",    "position",    "\\"};
  for (xmlNode* n = node; n != nullptr; n = n->next) {
    if (n->type == XML_COMMENT_NODE) FailSanitized("comment", out);
    if (n->type != XML_ELEMENT_NODE) continue;
    const std::string tag = Str(n->name);
    if (!html::SanitizerKeepsTag(tag)) FailSanitized("tag " + tag, out);
    for (xmlAttr* a = n->properties; a != nullptr; a = a->next) {
      const std::string name = Str(a->name);
      xmlChar* raw = xmlNodeListGetString(n->doc, a->children, 1);
      std::string value = Str(raw);
      xmlFree(raw);
      if (tag == "img" && name == "src") {
        if (html::SanitizerPictureSource(value, policy) != value) FailSanitized("src " + value, out);
      } else if (tag == "a" && name == "href") {
        if (!html::SanitizerAllowsHref(value)) FailSanitized("href " + value, out);
      } else if (!html::SanitizerKeepsAttribute(name)) {
        FailSanitized("attribute " + name, out);
      } else if (name == "style") {
        for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const char* ban : kStyleBans) {
          if (value.find(ban) != std::string::npos) FailSanitized("style " + value, out);
        }
      }
    }
    CheckAllowed(n->children, policy, out);
  }
}

void Sanitizer(FuzzedDataProvider& fdp) {
  const std::u16string markup = platform::from_utf8(fdp.ConsumeRemainingBytesAsString());
  const html::SanitizePolicy policy{{"/res/gift", "/res/acclaim/"}, {"img.service.test"}};
  const html::SafeHtml out = html::SanitizeServiceHtml(html::ServiceHtml(markup), policy);
  xmlDocPtr doc = ParseHtml(out.str());
  if (doc == nullptr) FailSanitized("does not parse", out.str());
  CheckAllowed(Body(doc), policy, out.str());
  xmlFreeDoc(doc);

  // The system horn's wrapper: body holds one div with the tip picture and
  // the font, and everything else stays inside that font.
  html_test::Env env;
  const html::SafeHtml horn = env.fmt.FormatSysHornHtml(html::ServiceHtml(markup));
  doc = ParseHtml(horn.str());
  if (doc == nullptr) FailSanitized("horn does not parse", horn.str());
  std::string skeleton;
  for (xmlNode* n = Body(doc); n != nullptr; n = n->next) {
    skeleton += Str(n->name) + "(";
    for (xmlNode* c = n->children; c != nullptr; c = c->next) skeleton += Str(c->name) + " ";
    skeleton += ")";
  }
  if (skeleton != "div(img font )") FailSanitized("horn skeleton " + skeleton, horn.str());
  xmlFreeDoc(doc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  const auto& ops = html_test::AllOperations();
  const std::size_t pick = fdp.ConsumeIntegralInRange<std::size_t>(0, ops.size());
  if (pick == ops.size()) {
    Sanitizer(fdp);
    return 0;
  }
  const Operation& op = ops[pick];
  Inputs in;
  in.sender_level = fdp.ConsumeIntegral<std::uint8_t>();
  in.receiver_level = fdp.ConsumeIntegral<std::uint8_t>();
  in.special = fdp.ConsumeIntegral<std::uint8_t>();
  in.mng = fdp.ConsumeIntegral<std::uint8_t>();
  in.font_size = fdp.ConsumeIntegral<std::uint8_t>();
  in.font_color = fdp.ConsumeIntegral<std::int32_t>();
  in.bold = fdp.ConsumeBool();
  in.italic = fdp.ConsumeBool();
  in.underline = fdp.ConsumeBool();
  in.relay_id = fdp.ConsumeIntegral<std::int32_t>();
  in.room_ip = fdp.ConsumeIntegral<std::uint32_t>();
  in.room_port = fdp.ConsumeIntegral<std::uint16_t>();
  in.money = fdp.ConsumeIntegral<std::int64_t>();
  in.public_id = fdp.ConsumeBool();
  in.private_id = fdp.ConsumeBool();
  for (auto& text : in.text) text = Units(fdp.ConsumeRandomLengthString(96));
  // An empty level name would select the standard list.
  if (in[Slot::LevelName].empty()) in[Slot::LevelName].push_back(u'a');

  Inputs reference = in;
  reference.text.fill(u"a");
  const html::SafeHtml got = html_test::Build(op, in);
  const html::SafeHtml want = html_test::Build(op, reference);
  if (got.empty() != want.empty()) Fail(op, "one of the fragments is empty");
  if (got.empty()) return 0;
  const std::string problem = html_test::CheckStructure(op, in, got, want);
  if (!problem.empty()) Fail(op, problem);
  return 0;
}
