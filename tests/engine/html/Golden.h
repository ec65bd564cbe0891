/*
 * A table test lists Rows and hands them to RunTable, which runs each one in a new Env and
 * compares the result with the expected text as a whole, so even a moved space or attribute fails.
 * Expected texts are put together from the pieces below, and these hold only for Env's default
 * clock, picture folders and the users defined here. Change one of those and the matching pieces
 * must change too.
 */
#pragma once

// Golden tables: rows of inputs and whole fragments written by hand from the
// templates, and the fixture users and pieces they share.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Text.h"
#include "tests/engine/html/Fixture.h"

namespace html_test {

using html::Plain;
using html::SafeHtml;

// The name appears only in the failure message. The Env is passed non-const, so a row can adjust
// the formatter or clock before it formats.
struct Row {
  const char* name;
  std::function<SafeHtml(Env&)> run;
  std::u16string expected;
};

// The fixture users.
inline const TUserInRoomInfo kAlice = MakeUser({2000, u"Alice", 5});
inline const TUserInRoomInfo kBob = MakeUser({2001, u"Bob", 2});
// Special 1, level 9 and mng 2 give her links three pictures, in this order: s_1.gif, u_9.gif,
// m_2.gif.
inline const TUserInRoomInfo kCarol = MakeUser({2002, u"Carol", 9, 1, 2});
inline const TUserInRoomInfo kDave = MakeUser({2003, u"Dave", 3, 0, 0, 3});

// No entity step runs here, so a row must write its own entities.
inline SafeHtml Msg(const char16_t* s) {
  return SafeHtml::FromEscaped(s);
}
// The colour keeps red in its low byte: 255 is written as #ff0000 in kHi.
inline const TSysFontStyle kFont = MakeFont(u"宋体", 12, 255, true);
// By the same byte order 16711680, which is 0xFF0000, is pure blue.
inline const TSysFontStyle kBlueFont = MakeFont(u"楷体_GB2312", 10, 16711680, false, true, true);

// Hand-written pieces.
inline const std::u16string kDiv = u"<div style =\"margin:7px 0px 0px 0px;\">";
inline const std::u16string kTime =
    u"<font style=\"font-size:15px; color:#999; font-family:宋体;\">&nbsp(12:34:56)</font>";
inline const std::u16string kTo =
    u"<font style=\"font-size:14px; color:#000000; font-family:宋体;\">对</font>";
inline const std::u16string kSay =
    u"<font style=\"font-size:14px; color:#000000; font-family:宋体;\">说：</font>";
inline const std::u16string kYou =
    u"[<font style=\"font-size:14px; color:#296dcc; font-family:宋体;\">您</font>]";
inline const std::u16string kAll =
    u"[<font style=\"font-size:14px; color:#296dcc; font-family:宋体;\">大家</font>]";
inline const std::u16string kHi =
    u"<font style=\"font-size:12px; color:#ff0000; "
    u"font-weight:bold;font-family:宋体;word-break:break-all;\">hi</font>";
// The folder already starts with a slash, which is the third one after "file:".
inline const std::u16string kTip1 = u"<img src=\"file:///res/tip/private.png\" align=\"absmiddle\"/>";
inline const std::u16string kTip7 = u"<img src=\"file:///res/tip/tipg.png\" align=\"absmiddle\"/>";
inline const std::u16string kAliceLink =
    u"[<img src=\"file:///res/level/u_5.gif\" align=\"absmiddle\" style=\"margin-right:4px\"/><a "
    u"href=\"http://paramuser/2000\" ><font style=\"font-size:14px; color:#0066cc; "
    u"font-family:宋体;\">Alice</font></a>]";
// Only the shown text differs from kAliceLink; the link target is the same.
inline const std::u16string kAliceId =
    u"[<img src=\"file:///res/level/u_5.gif\" align=\"absmiddle\" style=\"margin-right:4px\"/><a "
    u"href=\"http://paramuser/2000\" ><font style=\"font-size:14px; color:#0066cc; "
    u"font-family:宋体;\">Alice(2000)</font></a>]";
// This form has no level picture although Bob is level 2, while kBobId has one, so the two differ
// in more than the shown id.
inline const std::u16string kBobLink =
    u"[<a href=\"http://paramuser/2001\" ><font style=\"font-size:14px; color:#0066cc; "
    u"font-family:宋体;\">Bob</font></a>]";
inline const std::u16string kBobId =
    u"[<img src=\"file:///res/level/u_2.gif\" align=\"absmiddle\" style=\"margin-right:4px\"/><a "
    u"href=\"http://paramuser/2001\" ><font style=\"font-size:14px; color:#0066cc; "
    u"font-family:宋体;\">Bob(2001)</font></a>]";
inline const std::u16string kCarolLink =
    u"[<img src=\"file:///res/level/s_1.gif\" align=\"absmiddle\" style=\"margin-right:4px\"/><img "
    u"src=\"file:///res/level/u_9.gif\" align=\"absmiddle\" style=\"margin-right:4px\"/><img "
    u"src=\"file:///res/level/m_2.gif\" align=\"absmiddle\" style=\"margin-right:4px\"/><a "
    u"href=\"http://paramuser/2002\" ><font style=\"font-size:14px; color:#0066cc; "
    u"font-family:宋体;\">Carol</font></a>]";
inline const std::u16string kCarolId =
    u"[<img src=\"file:///res/level/s_1.gif\" align=\"absmiddle\" style=\"margin-right:4px\"/><img "
    u"src=\"file:///res/level/u_9.gif\" align=\"absmiddle\" style=\"margin-right:4px\"/><img "
    u"src=\"file:///res/level/m_2.gif\" align=\"absmiddle\" style=\"margin-right:4px\"/><a "
    u"href=\"http://paramuser/2002\" ><font style=\"font-size:14px; color:#0066cc; "
    u"font-family:宋体;\">Carol(2002)</font></a>]";

// The empty names select the standard lists. EXPECT_EQ goes on after a mismatch, so one run
// reports each failing row.
inline void RunTable(const std::vector<Row>& rows, bool public_id = true, bool private_id = true) {
  for (const Row& row : rows) {
    Env env(u"", u"", u"", public_id, private_id);
    EXPECT_EQ(platform::to_utf8(row.run(env).str()), platform::to_utf8(row.expected)) << row.name;
  }
}

}  // namespace html_test
