#pragma once

// Reads a fragment back with libxml2's HTML parser, the way a browser would,
// so tests can compare its structure, shown text and links.

#include <string>
#include <vector>

namespace html_test {

struct Anchor {
  std::string id;    // the element's id attribute (may be empty)
  std::string href;  // UTF-8
};

struct Parsed {
  bool ok = false;
  // Pre-order element tags, each with its attribute names: "div(style) a(href,id)".
  std::string skeleton;
  // All text nodes joined, entities decoded (UTF-8).
  std::string text;
  // Pre-order elements with every attribute and its decoded value, and the
  // texts between them: two fragments with the same tree read the same in a
  // browser, however their markup is spelled.
  std::string tree;
  std::vector<Anchor> anchors;
};

Parsed ParseFragment(const std::u16string& fragment);

}  // namespace html_test
