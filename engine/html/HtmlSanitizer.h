#pragma once

// Markup that the service composes (system and game horn texts, acclaim
// cheers fetched over plain HTTP) is not ours: it may hold scripts, event
// handlers, foreign link ids or pictures from anywhere. It travels as
// ServiceHtml, which no fragment accepts; SanitizeServiceHtml is the only way
// from it to SafeHtml.
//
// The sanitiser reads the markup with libxml2's HTML parser as a browser reads
// a fragment placed inside an element, and writes back only what passes:
//   - tags font b i u br span div p img a are kept; script style iframe object
//     embed svg math template noscript textarea title and comments are dropped
//     with their content; other tags are dropped and their text kept;
//   - attributes color size face align border width height style are kept,
//     every other one (on*, id, class, ...) dropped; width and height only as
//     plain digits up to 800, border as plain digits up to 50;
//   - a style is read as ";"-separated declarations and each is kept, as
//     written, only for a listed property with a value of its form: color and
//     background-color (a name or #hex of 3, 4, 6 or 8 digits), font-family
//     (names the font whitelist keeps whole), font-size (keyword or up to
//     72px), font-weight, font-style, text-decoration, text-align,
//     vertical-align, word-break (keywords), line-height (normal, a factor up
//     to 3 or up to 72px), margin*/padding* (0 to 50px each) and width/height
//     (0 to 800px). A declaration that fails is dropped and the others stay;
//     a style with none left is dropped. No value form admits a parenthesis,
//     backslash, at sign, quote, comment or a second declaration, so markup
//     can neither leave its own row nor fetch anything through a style;
//   - img src stays when it names a file under one of the policy's picture
//     folders (written back as a file URL) or an http(s) address on one of the
//     policy's service hosts; otherwise the img is dropped;
//   - a href stays only for http://paramuser/<digits> and
//     http://param/RoomID/<n>/<n>/<n>; other hrefs are dropped, the text kept.
// All text is escaped and every element closed, so the result cannot close
// the element it is placed in.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/html/HtmlText.h"

namespace html {

class ServiceHtml {
 public:
  ServiceHtml() = default;
  explicit ServiceHtml(std::u16string markup) : text_(std::move(markup)) {}

  const std::u16string& str() const { return text_; }
  bool empty() const { return text_.empty(); }

 private:
  std::u16string text_;
};

struct SanitizePolicy {
  // Absolute folders whose files pictures may show.
  std::vector<std::filesystem::path> picture_folders;
  // Host names (lower case, no port) whose http(s) pictures may show.
  std::vector<std::string> service_hosts;
};

SafeHtml SanitizeServiceHtml(const ServiceHtml& markup, const SanitizePolicy& policy);

// The tests and the fuzz target check sanitised output with these.
bool SanitizerKeepsTag(std::string_view tag);
bool SanitizerKeepsAttribute(std::string_view name);
// True when the href passes the link rule above.
bool SanitizerAllowsHref(std::string_view href);
// The src as it would be written out, or "" when the picture is dropped.
std::string SanitizerPictureSource(std::string_view src, const SanitizePolicy& policy);

}  // namespace html
