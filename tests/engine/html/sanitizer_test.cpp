// The service-markup sanitiser: input → exact output.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/html/HtmlSanitizer.h"
#include "platform/Text.h"
#include "tests/engine/html/Golden.h"
#include "tests/engine/html/HtmlProbe.h"

namespace html_test {
namespace {

using html::SanitizePolicy;
using html::ServiceHtml;

// The first list holds picture folders, the second remote picture hosts. One folder is written
// with a closing slash and one without, so the rows cover both spellings: /res/gift/10.gif passes
// while /res/giftx/1.gif, which merely shares the prefix, is refused. Rows of both tables depend
// on these exact values, so a changed folder or host changes their expected output.
SanitizePolicy Policy() {
  return {{"/res/gift", "/res/acclaim/"}, {"img.service.test"}};
}

// The expected text is compared character by character. Quotes around attribute values, the slash
// in br and img, and entities such as &quot; are therefore part of what a row fixes.
struct Case {
  const char* name;
  std::u16string input;
  std::u16string expected;
};

// Checks rows independently: EXPECT_EQ lets the loop go on after a mismatch, so one run shows
// every failing row.
void RunCases(const std::vector<Case>& rows) {
  for (const Case& row : rows) {
    // The trace lasts until the end of this iteration and puts the row's name into a failure
    // message, which would otherwise point at the same line for all rows.
    SCOPED_TRACE(row.name);
    // Both sides are turned into UTF-8 first, so a mismatch prints as readable narrow text.
    EXPECT_EQ(platform::to_utf8(html::SanitizeServiceHtml(ServiceHtml(row.input), Policy()).str()),
              platform::to_utf8(row.expected));
  }
}

// Covers tags, attributes, links and picture sources. Two kinds of refused element differ: table,
// tr and td lose their tags but keep the text "cell", while script, iframe, svg and the like go
// together with what they enclose. A link with a refused href stays as a bare a element, whereas
// an img with a refused src disappears completely.
TEST(Sanitizer, TableOfInputsGivesExactOutput) {
  // Nesting is repaired too. In "a</font></div><div>b" the two closers match nothing opened in
  // this input and are dropped, then the div left open is closed at the end, giving
  // "a<div>b</div>". This keeps a fragment from closing elements of the page it is put into. Host
  // names match without regard to case but come out as written, as IMG.service.test shows.
  const std::vector<Case> rows{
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
      {"harmless style kept", u"<span style=\"color:red\">s</span>", u"<span style=\"color:red\">s</span>"},
      // Class names are the chat page's own: service markup borrows none.
      {"class dropped", u"<span style=\"color:red\" class=k>s</span><div class=\"user text\">d</div>",
       u"<span style=\"color:red\">s</span><div>d</div>"},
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
  // The last row also fixes that empty input gives empty output, not a wrapper or an error.
  RunCases(rows);
}

// Markup that would move, grow or restyle the chat view beyond its own row:
// each style declaration is checked on its own against the allowed
// properties and their bounds; a declaration that fails goes, the others stay
// as written; a style with nothing left goes.
TEST(Sanitizer, StylesAndSizesCannotCoverTheView) {
  // Bounds are tested from both sides: font size 72px stays and 73px goes, padding 50px stays and
  // 51px goes, width 800px stays and height 800.5px goes. A kept declaration keeps its own
  // semicolon and leading space. So "color:red; transform:rotate(180deg); font-size:12px" becomes
  // "color:red; font-size:12px", and a style whose last declaration fails ends in a semicolon, as
  // in "width:800px;". Repeated properties that pass are all kept, as the three color values in
  // the colours row show.
  RunCases({
      {"transform moving a horn above its row", u"<font style=\"transform:translate(0,-400px)\">horn</font>",
       u"<font>horn</font>"},
      {"negative margin and a huge box",
       u"<div style=\"margin-top:-2000px;width:5000px;height:5000px\">x</div>", u"<div>x</div>"},
      {"img width attribute out of bounds, height kept",
       u"<img src=\"/res/acclaim/a.gif\" width=99999 height=20>",
       u"<img src=\"file:///res/acclaim/a.gif\" height=\"20\"/>"},
      {"img height attribute out of bounds", u"<img src=\"/res/acclaim/a.gif\" width=\"800\" height=\"801\">",
       u"<img src=\"file:///res/acclaim/a.gif\" width=\"800\"/>"},
      {"img border at the bound kept", u"<img src=\"/res/acclaim/a.gif\" border=\"50\">",
       u"<img src=\"file:///res/acclaim/a.gif\" border=\"50\"/>"},
      {"img border above the bound dropped", u"<img src=\"/res/acclaim/a.gif\" border=99999>",
       u"<img src=\"file:///res/acclaim/a.gif\"/>"},
      {"borders that are not plain numbers dropped",
       u"<img src=\"/res/acclaim/a.gif\" border=\"5px\"><font border=\"-1\">f</font><b border=\"\">b</b>",
       u"<img src=\"file:///res/acclaim/a.gif\"/><font>f</font><b>b</b>"},
      {"img size attributes that are not plain numbers",
       u"<img src=\"/res/acclaim/a.gif\" width=\"50%\" height=\"20px\">",
       u"<img src=\"file:///res/acclaim/a.gif\"/>"},
      {"image-set string", u"<span style='background-image:image-set(\"http://e.test/x.png\" 1x)'>s</span>",
       u"<span>s</span>"},
      {"image-set in an allowed property",
       u"<span style='color:red;background-color:image-set(\"x.png\" 1x)'>s</span>",
       u"<span style=\"color:red;\">s</span>"},
      {"only the failing declaration goes",
       u"<span style=\"color:red; transform:rotate(180deg); font-size:12px\">s</span>",
       u"<span style=\"color:red; font-size:12px\">s</span>"},
      {"font size above the bound", u"<font style=\"font-size:73px;color:#00f\">f</font>",
       u"<font style=\"color:#00f\">f</font>"},
      {"font size at the bound and keyword sizes",
       u"<font style=\"font-size:72px\">a</font><font style=\"font-size:x-large\">b</font>",
       u"<font style=\"font-size:72px\">a</font><font style=\"font-size:x-large\">b</font>"},
      {"margin shorthand, one value negative", u"<div style=\"margin:7px 0px -30px 0px;color:#333\">d</div>",
       u"<div style=\"color:#333\">d</div>"},
      {"padding above the bound", u"<div style=\"padding-left:51px;padding-top:50px\">d</div>",
       u"<div style=\"padding-top:50px\">d</div>"},
      {"width at the bound, height above it", u"<div style=\"width:800px;height:800.5px\">d</div>",
       u"<div style=\"width:800px;\">d</div>"},
      {"line height above the bound", u"<p style=\"line-height:400px;text-align:center\">p</p>",
       u"<p style=\"text-align:center\">p</p>"},
      {"properties outside the list",
       u"<div style=\"display:none;float:left;top:0;z-index:9;opacity:0\">d</div>", u"<div>d</div>"},
      {"comment inside a value", u"<span style=\"color:red/**/;font-weight:bold\">s</span>",
       u"<span style=\"font-weight:bold\">s</span>"},
      {"semicolon smuggled in a quoted family", u"<span style='font-family:\"a;margin-top:-900px\"'>s</span>",
       u"<span>s</span>"},
      {"quoted family", u"<span style=\"font-family:'Arial'\">s</span>", u"<span>s</span>"},
      {"at sign and escape", u"<span style=\"color:red@x;color:r\\65 d;font-style:italic\">s</span>",
       u"<span style=\"font-style:italic\">s</span>"},
      {"important marker", u"<span style=\"color:red !important\">s</span>", u"<span>s</span>"},
      {"vertical-align length shifts the line", u"<span style=\"vertical-align:-400px\">s</span>",
       u"<span>s</span>"},
      {"family outside the font whitelist",
       u"<span style=\"font-family:宋体, Arial;font-family:a{b}\">s</span>",
       u"<span style=\"font-family:宋体, Arial;\">s</span>"},
      {"colours: names and hex of 3, 4, 6 and 8 digits",
       u"<b style=\"color:Red;background-color:#abcd;color:#aabbcc;color:#aabbccdd;color:#abcde\">c</b>",
       u"<b style=\"color:Red;background-color:#abcd;color:#aabbcc;color:#aabbccdd;\">c</b>"},
      {"keyword properties",
       u"<u style=\"text-decoration:underline line-through;font-weight:700;vertical-align:middle\">k</u>",
       u"<u style=\"text-decoration:underline line-through;font-weight:700;vertical-align:middle\">k</u>"},
  });
}

// Horns as the formatter writes them, passed through the sanitiser with the
// formatter's picture folders allowed: a browser reads the same tree before
// and after.
TEST(Sanitizer, FormatterHornsPassUnchanged) {
  // Unlike Policy(), this allows the three picture folders used by the horns and no remote host,
  // so a horn that pointed to a remote picture would lose it and fail the comparison.
  const SanitizePolicy policy{{"/res/level", "/res/tip", "/res/gift"}, {}};
  // A row holds a function rather than finished markup, so that the horn is built inside the loop,
  // against the Env made for that row.
  struct Horn {
    const char* name;
    std::function<SafeHtml(Env&)> run;
  };
  // The braces fill the formatter's parameter structs by position, so reordering fields there
  // shifts the meaning of these values. The rows vary the room part and the hidden flag to reach
  // different shapes of markup.
  const std::vector<Horn> horns{
      {"small horn",
       [](Env& e) {
         return e.fmt.FormatSmallHornHtml(
             {7, Plain(u"Ann"), 5, 1, Msg(u"hi"), kBlueFont, 0, Plain(u"R"), 0, 0, false});
       }},
      {"large horn from a room, hidden",
       [](Env& e) {
         return e.fmt.FormatLargeHornHtml(
             {7, Plain(u"Ann"), 5, 0, Msg(u"hi"), kFont, 12, Plain(u"R"), 16777343, 8000, true});
       }},
      {"gift horn",
       [](Env& e) {
         return e.fmt.FormatGiftHornHtml(
             {7, 8, Plain(u"Ann"), Plain(u"Ben"), 5, 9, 0, 1, Plain(u"玫瑰"), Plain(u"朵"), 99, false});
       }},
      {"fire horn with room",
       [](Env& e) {
         return e.fmt.FormatFireHornHtml({7, Plain(u"Ann"), 5, 0, Plain(u"烟花"), Plain(u"个"), 2, 12,
                                          Plain(u"R"), 16777343, 8000, false});
       }},
      {"bonus horn",
       [](Env& e) {
         return e.fmt.FormatBounsHornHtml({7, 5, 0, Plain(u"Ann"), Plain(u"玫瑰"), 2, false, 3});
       }},
  };
  // Each horn is formatted, sanitised and parsed twice, once from the formatter's text and once
  // from the sanitiser's.
  for (const Horn& row : horns) {
    SCOPED_TRACE(row.name);
    // A fresh Env for each row keeps anything one horn changes in it from reaching the next.
    Env env;
    const SafeHtml horn = row.run(env);
    // Without this check a formatter that returned nothing would pass, since two empty fragments
    // parse to the same tree.
    ASSERT_FALSE(horn.empty());
    // The finished horn is wrapped as ServiceHtml again, so it gets the same treatment as markup
    // from the service.
    const SafeHtml out = html::SanitizeServiceHtml(ServiceHtml(horn.str()), policy);
    // Trees are compared instead of strings because the sanitiser may respell markup without
    // changing its meaning, for example size=3 as size="3" or br with a closing slash.
    const Parsed before = ParseFragment(horn.str());
    const Parsed after = ParseFragment(out.str());
    // A tree is worth comparing only if the output parsed, so a failure here ends the test.
    ASSERT_TRUE(after.ok);
    EXPECT_EQ(after.tree, before.tree);
  }
}

// Mixes several repairs in one nested input: the event attribute and the foreign id go, the object
// goes with its content, the unquoted href gains quotes, and the p left open is closed before the
// closing div.
TEST(Sanitizer, OutputParsesToAllowedTagsOnly) {
  const std::u16string input =
      u"<div onclick=x><p><b>t</b><object data=x>o</object><a "
      u"href=http://paramuser/1 id=9ThanksGive>l</a></div>";
  const auto out = html::SanitizeServiceHtml(ServiceHtml(input), Policy());
  // The exact text is checked first; the parse below then confirms that a parser reads the same
  // structure from it.
  EXPECT_EQ(platform::to_utf8(out.str()), "<div><p><b>t</b><a href=\"http://paramuser/1\">l</a></p></div>");
  const Parsed parsed = ParseFragment(out.str());
  ASSERT_TRUE(parsed.ok);
  // The skeleton lists tags in document order with attribute names in parentheses, so a surviving
  // onclick or id would show up here. The html and body entries do not come from the sanitised
  // text, which starts at the div.
  EXPECT_EQ(parsed.skeleton, "html() body() div() p() b() a(href) ");
}

}  // namespace
}  // namespace html_test
