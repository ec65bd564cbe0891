// Splits the input into an operation, its numbers and every text slot, builds
// the fragment and checks that it keeps the structure it has with harmless
// texts and that its pseudo links decode to the values put in.
//
// Sanitiser mode (the operation index one past the last operation): the rest
// of the input is service markup. Its sanitised form may hold only allowed
// tags and attributes (never a class), every src and href passes the rules,
// every style declaration passes the property rule below, size and border
// attributes stay in bounds, and the system horn's wrapper keeps its
// skeleton around it.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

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

// The property rule, written apart from the sanitiser so that a gap in its
// policy is a finding: a declaration names a listed property; its value holds
// only words, #hex and numbers; a number is non-negative, in px or bare, and
// within the property's bound; a bare number other than 0 only where the
// property takes one (weights, line-height factors).
struct PropertyRule {
  std::string_view name;
  int max_px;    // 0: no lengths
  int max_bare;  // the largest bare number, 0: none but 0
};
constexpr PropertyRule kProperties[] = {
    {"color", 0, 0},          {"background-color", 0, 0}, {"font-family", 0, 0},     {"font-size", 72, 0},
    {"font-weight", 0, 900},  {"font-style", 0, 0},       {"text-decoration", 0, 0}, {"text-align", 0, 0},
    {"vertical-align", 0, 0}, {"line-height", 72, 3},     {"word-break", 0, 0},      {"width", 800, 0},
    {"height", 800, 0},       {"margin", 50, 0},          {"margin-top", 50, 0},     {"margin-right", 50, 0},
    {"margin-bottom", 50, 0}, {"margin-left", 50, 0},     {"padding", 50, 0},        {"padding-top", 50, 0},
    {"padding-right", 50, 0}, {"padding-bottom", 50, 0},  {"padding-left", 50, 0},
};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string_view Trim(std::string_view s) {
  constexpr std::string_view kBlank = " \t\n\r\f";
  const std::size_t b = s.find_first_not_of(kBlank);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(kBlank) - b + 1);
}

// "" when the declaration passes, else what is wrong with it.
std::string CheckDeclaration(std::string_view declaration) {
  const std::size_t colon = declaration.find(':');
  if (colon == std::string_view::npos) return "no colon";
  const std::string name = Lower(std::string(Trim(declaration.substr(0, colon))));
  const PropertyRule* rule = nullptr;
  for (const PropertyRule& r : kProperties) {
    if (r.name == name) rule = &r;
  }
  if (rule == nullptr) return "property " + name;
  const std::string value = Lower(std::string(Trim(declaration.substr(colon + 1))));
  if (value.empty()) return "empty value";
  // Words, numbers and hex colours, apart by blanks and commas.
  std::size_t i = 0;
  while (i < value.size()) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == ',') {
      ++i;
    } else if (c == '#') {
      std::size_t j = i + 1;
      while (j < value.size() && std::isxdigit(static_cast<unsigned char>(value[j])) != 0) ++j;
      if (name != "color" && name != "background-color") return "hex outside a colour";
      i = j;
    } else if (std::isdigit(c) != 0 || c == '.') {
      long whole = 0;
      bool fraction = false;
      std::size_t j = i;
      for (; j < value.size() && std::isdigit(static_cast<unsigned char>(value[j])) != 0; ++j) {
        whole = std::min(whole * 10 + (value[j] - '0'), 1000000L);
      }
      if (j < value.size() && value[j] == '.') {
        for (++j; j < value.size() && std::isdigit(static_cast<unsigned char>(value[j])) != 0; ++j) {
          fraction = fraction || value[j] != '0';
        }
      }
      std::size_t k = j;
      while (k < value.size() && std::isalpha(static_cast<unsigned char>(value[k])) != 0) ++k;
      const std::string_view unit = std::string_view(value).substr(j, k - j);
      const bool zero = whole == 0 && !fraction;
      int bound = 0;
      if (unit == "px") {
        bound = rule->max_px;
      } else if (unit.empty()) {
        bound = rule->max_bare;
      } else {
        return "unit " + std::string(unit);
      }
      if (!zero && (whole > bound || (whole == bound && fraction))) return "number out of bounds";
      i = k;
    } else if (std::isalpha(c) != 0 || c == '-' || c == '_' || c >= 0x80) {
      // A sign before a number makes a negative length.
      if (c == '-' && i + 1 < value.size() &&
          (std::isdigit(static_cast<unsigned char>(value[i + 1])) != 0 || value[i + 1] == '.')) {
        return "negative number";
      }
      std::size_t j = i;
      while (j < value.size()) {
        const auto w = static_cast<unsigned char>(value[j]);
        if (std::isalnum(w) == 0 && w != '-' && w != '_' && w < 0x80) break;
        ++j;
      }
      i = j;
    } else {
      return std::string("character ") + value[i];
    }
  }
  return {};
}

// A width or height (at most 800) or a border (at most 50) given as an
// attribute: plain digits within the bound.
bool NumberAttributeInBounds(const std::string& value, long bound) {
  if (value.empty()) return false;
  long number = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return false;
    number = std::min(number * 10 + (c - '0'), 1000000L);
  }
  return number <= bound;
}

// Every element below `node` is allowed, with allowed attributes and values.
void CheckAllowed(xmlNode* node, const html::SanitizePolicy& policy, const std::u16string& out) {
  for (xmlNode* n = node; n != nullptr; n = n->next) {
    if (n->type == XML_COMMENT_NODE) FailSanitized("comment", out);
    if (n->type != XML_ELEMENT_NODE) continue;
    const std::string tag = Str(n->name);
    if (!html::SanitizerKeepsTag(tag)) FailSanitized("tag " + tag, out);
    for (xmlAttr* a = n->properties; a != nullptr; a = a->next) {
      const std::string name = Str(a->name);
      xmlChar* raw = xmlNodeListGetString(n->doc, a->children, 1);
      const std::string value = Str(raw);
      xmlFree(raw);
      if (tag == "img" && name == "src") {
        if (html::SanitizerPictureSource(value, policy) != value) FailSanitized("src " + value, out);
      } else if (tag == "a" && name == "href") {
        if (!html::SanitizerAllowsHref(value)) FailSanitized("href " + value, out);
      } else if (!html::SanitizerKeepsAttribute(name) || name == "class") {
        // Class names belong to the chat page: service markup borrows none.
        FailSanitized("attribute " + name, out);
      } else if (name == "width" || name == "height") {
        if (!NumberAttributeInBounds(value, 800)) FailSanitized(name + " " + value, out);
      } else if (name == "border") {
        if (!NumberAttributeInBounds(value, 50)) FailSanitized(name + " " + value, out);
      } else if (name == "style") {
        if (Trim(value).empty()) FailSanitized("empty style", out);
        std::string_view rest = value;
        while (!rest.empty()) {
          const std::size_t semi = rest.find(';');
          const std::string_view declaration = rest.substr(0, semi);
          rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
          if (Trim(declaration).empty()) continue;
          const std::string problem = CheckDeclaration(declaration);
          if (!problem.empty()) FailSanitized("style " + problem + ": " + value, out);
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
