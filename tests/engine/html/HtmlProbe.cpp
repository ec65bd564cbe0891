/*
 * ParseFragment lets libxml2 build a document, and walk flattens it in one pass into the strings
 * and anchors of Parsed. Everything is copied out before the document is freed, so the result
 * holds no pointer into it.
 */
#include "tests/engine/html/HtmlProbe.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include "platform/Text.h"

namespace html_test {

namespace {

// libxml2 gives null for a missing value, and building a std::string from null is undefined.
std::string to_string(const xmlChar* s) {
  return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
}

void walk(xmlNode* node, Parsed& out) {
  for (xmlNode* n = node; n != nullptr; n = n->next) {
    if (n->type == XML_ELEMENT_NODE) {
      out.skeleton += to_string(n->name);
      out.skeleton += '(';
      out.tree += "<" + to_string(n->name);
      Anchor anchor;
      bool first = true;
      for (xmlAttr* a = n->properties; a != nullptr; a = a->next) {
        if (!first) out.skeleton += ',';
        first = false;
        out.skeleton += to_string(a->name);
        // The returned string is newly allocated with entities resolved, so it needs the xmlFree
        // below.
        xmlChar* value = xmlNodeListGetString(n->doc, a->children, 1);
        out.tree += " " + to_string(a->name) + "=[" + to_string(value) + "]";
        if (to_string(a->name) == "href") anchor.href = to_string(value);
        if (to_string(a->name) == "id") anchor.id = to_string(value);
        xmlFree(value);
      }
      out.skeleton += ") ";
      out.tree += ">";
      if (to_string(n->name) == "a") out.anchors.push_back(anchor);
    } else if (n->type == XML_TEXT_NODE && n->content != nullptr) {
      out.text += to_string(n->content);
      out.tree += to_string(n->content);
    }
    walk(n->children, out);
    if (n->type == XML_ELEMENT_NODE) out.tree += "</" + to_string(n->name) + ">";
  }
}

}  // namespace

Parsed ParseFragment(const std::u16string& fragment) {
  Parsed out;
  // The wrapper puts "html() body() " at the front of a skeleton, which cancels out when two
  // fragments are compared.
  const std::string utf8 = "<html><body>" + platform::to_utf8(fragment) + "</body></html>";
  htmlDocPtr doc = htmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), nullptr, "UTF-8",
                                  HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
  if (doc == nullptr) return out;
  out.ok = true;
  walk(xmlDocGetRootElement(doc), out);
  xmlFreeDoc(doc);
  return out;
}

}  // namespace html_test
