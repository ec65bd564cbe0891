// The service-markup sanitiser: input → exact output.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/html/HtmlSanitizer.h"
#include "platform/Text.h"
#include "tests/engine/html/HtmlProbe.h"

namespace html_test {
namespace {

using html::SanitizePolicy;
using html::ServiceHtml;

SanitizePolicy Policy() {
  return {{"/res/gift", "/res/acclaim/"}, {"img.service.test"}};
}

struct Row {
  const char* name;
  std::u16string input;
  std::u16string expected;
};

TEST(Sanitizer, TableOfInputsGivesExactOutput) {
  const std::vector<Row> rows{
      {"font colour kept", u"<font color=\"#ff0000\" size=3>hi</font>",
       u"<font color=\"#ff0000\" size=\"3\">hi</font>"},
      {"img with onerror removed", u"a<img src=x onerror=\"alert(1)\">b", u"ab"},
      {"javascript href dropped, text kept", u"<a href=\"javascript:alert(1)\">x</a>", u"<a>x</a>"},
      {"AskMic href and foreign id dropped", u"<a id=\"5AskMic\" href=\"http://param/AskMic/5/1/7\">ok</a>",
       u"<a>ok</a>"},
      {"RoomID link kept", u"<a href=\"http://param/RoomID/12/-100/8000\" onclick=\"x()\">go</a>",
       u"<a href=\"http://param/RoomID/12/-100/8000\">go</a>"},
      {"user link kept", u"<a href=\"http://paramuser/2000\">u</a>",
       u"<a href=\"http://paramuser/2000\">u</a>"},
      {"RoomID with a fourth segment dropped", u"<a href=\"http://param/RoomID/1/2/3/4\">r</a>", u"<a>r</a>"},
      {"style with url dropped", u"<span style=\"background:url(http://e)\">s</span>", u"<span>s</span>"},
      {"harmless style kept", u"<span style=\"color:red\" class=k>s</span>",
       u"<span style=\"color:red\" class=\"k\">s</span>"},
      {"style with position dropped", u"<div style=\"POSITION:fixed;top:0\">d</div>", u"<div>d</div>"},
      {"style with backslash dropped", u"<div style=\"b\\61ckground:red\">d</div>", u"<div>d</div>"},
      {"script gone with content", u"x<script>alert(1)</script>y", u"xy"},
      {"iframe gone with content", u"x<iframe src=\"http://e\">in</iframe>y", u"xy"},
      {"svg onload gone with content", u"x<svg onload=\"alert(1)\"><text>t</text></svg>y", u"xy"},
      {"object gone with content", u"x<object data=\"e\">o</object>y", u"xy"},
      {"embed gone", u"x<embed src=\"e\">y", u"xy"},
      {"math gone with content", u"x<math>m</math>y", u"xy"},
      {"template gone with content", u"x<template>t</template>y", u"xy"},
      {"noscript gone with content", u"x<noscript>n</noscript>y", u"xy"},
      {"textarea gone with content", u"x<textarea>t</textarea>y", u"xy"},
      {"title gone with content", u"x<title>t</title>y", u"xy"},
      {"style element gone", u"<style>body{display:none}</style>z", u"z"},
      {"wrapper closers stay inside", u"a</font></div><div>b", u"a<div>b</div>"},
      {"acclaim picture becomes file URL", u"<img src=\"/res/acclaim/a b.gif\" border=0>",
       u"<img src=\"file:///res/acclaim/a%20b.gif\" border=\"0\"/>"},
      {"file URL under a folder kept", u"<img src=\"file:///res/gift/10.gif\">",
       u"<img src=\"file:///res/gift/10.gif\"/>"},
      {"path escaping the folder dropped", u"<img src=\"/res/acclaim/../../etc/x.gif\">", u""},
      {"sibling folder with the same prefix dropped", u"<img src=\"/res/giftx/1.gif\">", u""},
      {"remote picture on a service host kept", u"<img src=\"http://IMG.service.test/p/1.gif\">",
       u"<img src=\"http://IMG.service.test/p/1.gif\"/>"},
      {"remote picture elsewhere dropped", u"<img src=\"http://evil.test/p.gif\">", u""},
      {"user info before the host dropped", u"<img src=\"http://img.service.test@evil.test/p.gif\">", u""},
      {"comment dropped", u"a<!-- <b>c</b> -->b", u"ab"},
      {"unclosed tags closed", u"<b><i>x", u"<b><i>x</i></b>"},
      {"unknown tag dropped, text kept", u"<table><tr><td>cell</td></tr></table>", u"cell"},
      {"text escaped", u"1 &lt; 2 & \"q\"", u"1 &lt; 2 &amp; &quot;q&quot;"},
      {"br kept", u"a<br>b", u"a<br/>b"},
      {"empty input", u"", u""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(platform::to_utf8(html::SanitizeServiceHtml(ServiceHtml(row.input), Policy()).str()),
              platform::to_utf8(row.expected));
  }
}

TEST(Sanitizer, OutputParsesToAllowedTagsOnly) {
  const std::u16string input =
      u"<div onclick=x><p><b>t</b><object data=x>o</object><a "
      u"href=http://paramuser/1 id=9ThanksGive>l</a></div>";
  const auto out = html::SanitizeServiceHtml(ServiceHtml(input), Policy());
  EXPECT_EQ(platform::to_utf8(out.str()), "<div><p><b>t</b><a href=\"http://paramuser/1\">l</a></p></div>");
  const Parsed parsed = ParseFragment(out.str());
  ASSERT_TRUE(parsed.ok);
  EXPECT_EQ(parsed.skeleton, "html() body() div() p() b() a(href) ");
}

}  // namespace
}  // namespace html_test
