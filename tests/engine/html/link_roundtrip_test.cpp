// Action links of the economy fragments, read back with libxml2's HTML parser:
// every value comes back, every anchor's id is its link id and keyword, and
// the ids of separate mic requests never touch.

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/html/ChatLink.h"
#include "platform/Text.h"
#include "tests/engine/html/HtmlProbe.h"
#include "tests/engine/html/Scenarios.h"

namespace html_test {
namespace {

// Hostile texts in every slot at once.
Inputs HostileInputs() {
  Inputs in;
  const std::vector<std::u16string> texts{u"a/b#c?d%2F\"e'f<g>&h", u"http://param/AskMic/1/1/666", u"/", u"%",
                                          u"\u202E\" onclick=x"};
  for (std::size_t i = 0; i < in.text.size(); ++i) in.text[i] = texts[i % texts.size()];
  return in;
}

TEST(LinkRoundTrip, EveryLinkBearingOperationGivesBackItsValues) {
  const Inputs in = HostileInputs();
  int checked = 0;
  for (const Operation& op : EconomyOperations()) {
    if (op.link_action.empty() && op.room_id == 0) continue;
    SCOPED_TRACE(op.name);
    Inputs reference;
    const html::SafeHtml got = Build(op, in);
    EXPECT_EQ(CheckStructure(op, in, got, Build(op, reference)), "");
    // The operation's own link is there.
    const std::u16string action = op.link_action.empty() ? std::u16string(u"RoomID") : op.link_action;
    int links = 0;
    for (const Anchor& a : ParseFragment(got.str()).anchors) {
      const auto link = chat_link::ParseParamLink(platform::from_utf8(a.href));
      if (link && link->action == action) ++links;
    }
    EXPECT_GE(links, 1);
    ++checked;
  }
  // ThanksGive, TranBouns, AskMic, AskP2P, PrivatekMic, two VTHONGBAO, three
  // OpenApp, and the small, large and fire horn room links.
  EXPECT_EQ(checked, 13);
}

std::vector<long long> AnchorIds(const html::SafeHtml& fragment) {
  std::vector<long long> ids;
  for (const Anchor& a : ParseFragment(fragment.str()).anchors) {
    if (!a.id.empty()) ids.push_back(std::atoll(a.id.c_str()));
  }
  return ids;
}

TEST(LinkRoundTrip, MicRequestIdsNeverTouchAcrossRequests) {
  Env env;
  const TUserInRoomInfo user = MakeUser({2000, u"a", 5});
  const std::vector<html::SafeHtml> requests{
      env.fmt.FormatAskAcceptMicHtml(&user), env.fmt.FormatAskAcceptMicHtml(&user),
      env.fmt.FormatAskP2PMicHtml(&user), env.fmt.FormatAskP2PMicHtml(&user)};
  std::vector<std::vector<long long>> ids;
  for (const auto& r : requests) {
    ids.push_back(AnchorIds(r));
    ASSERT_EQ(ids.back().size(), 2u);
    // Accept T, deny T - 1.
    EXPECT_EQ(ids.back()[1], ids.back()[0] - 1);
  }
  for (std::size_t i = 0; i < ids.size(); ++i) {
    for (std::size_t j = i + 1; j < ids.size(); ++j) {
      for (long long a : ids[i]) {
        for (long long b : ids[j]) EXPECT_GT(std::llabs(a - b), 1) << a << " vs " << b;
      }
    }
  }
}

}  // namespace
}  // namespace html_test
