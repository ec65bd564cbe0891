#include "outside/artbank/Artbank.h"

#include <cstring>
#include <string_view>

namespace {

// The chat views' page: a document with an empty body whose style gives the
// chat lines a CJK font, link colours and picture alignment. No script. The
// font names the chat lines ask for are taken by the installed CJK fonts.
constexpr std::string_view kTemplate = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>chat</title>
<style>
@font-face { font-family: "宋体"; src: local("Noto Serif CJK SC"), local("Noto Sans CJK SC"); }
@font-face { font-family: "SimSun"; src: local("Noto Serif CJK SC"), local("Noto Sans CJK SC"); }
@font-face { font-family: "黑体"; src: local("Noto Sans CJK SC"); }
@font-face { font-family: "微软雅黑"; src: local("Noto Sans CJK SC"); }
html, body { margin: 0; padding: 0; background: #ffffff; }
body {
  font-family: "Noto Sans CJK SC", "Noto Sans CJK", "WenQuanYi Micro Hei", "Droid Sans Fallback", sans-serif;
  font-size: 12px; line-height: 1.5; color: #000000;
  padding: 2px 6px; overflow-wrap: anywhere; word-break: break-word;
}
body > div { margin: 1px 0; }
a { color: #0066cc; text-decoration: none; cursor: pointer; }
a:hover { text-decoration: underline; }
img { vertical-align: middle; border: 0; max-width: 100%; }
</style></head><body></body></html>
)";

struct Resource {
  std::string_view name;
  std::string_view type;
  std::string_view bytes;
};

constexpr Resource kResources[] = {
    {"template", "html", kTemplate},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int ArtbankResource(const char* name, const char* type,
                                                                      const char** data, std::size_t* size) {
  if (name == nullptr || type == nullptr || data == nullptr || size == nullptr) return 0;
  for (const Resource& r : kResources) {
    if (r.name == name && r.type == type) {
      *data = r.bytes.data();
      *size = r.bytes.size();
      return 1;
    }
  }
  return 0;
}
