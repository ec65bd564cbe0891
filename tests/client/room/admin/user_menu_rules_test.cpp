// Which user-menu items show for own and other targets, by mic state, manager
// level and rights.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "client/room/admin/UserMenuRules.h"

namespace client::room::admin {
namespace {

Rights With(std::initializer_list<int> rights) {
  Rights r;
  for (int n : rights) r.set(static_cast<std::size_t>(n));
  return r;
}

Rights All() {
  Rights r;
  r.set();
  return r;
}

// The shown items in menu order, by caption ("*" for the profile item).
std::string Names(const Visible& v) {
  std::string out;
  for (std::size_t i = 0; i < kMenuActionCount; ++i) {
    if (!v.test(i)) continue;
    if (!out.empty()) out += ",";
    out += i == 0 ? "*" : Caption(static_cast<MenuAction>(i));
  }
  return out;
}

const MenuTarget kTarget{7, u"小明"};

std::string For(const TargetState& s, const Rights& r) {
  auto v = VisibleItems(kTarget, s, r);
  return v ? Names(*v) : "<unchanged>";
}

TEST(UserMenuRules, OtherTargetByMicStateLevelAndRights) {
  const struct {
    uint8_t mic, level;
    bool recv, speak, horn;
    Rights rights;
    const char* shown;
  } cases[] = {
      // No rights: seal, the chat toggle and the copy items.
      {0, 0, false, true, false, Rights{}, "接收聊天消息,盖章,复制用户ID,复制用户昵称"},
      {0, 0, true, true, false, Rights{}, "拒绝聊天消息,盖章,复制用户ID,复制用户昵称"},
      // Every right over a plain member with no mic.
      {0, 0, true, true, false, All(),
       "*,递到一麦,准备接麦,插麦到,拒绝聊天消息,禁止发言,允许发送喇叭,踢出聊天室,限时踢出,查看用户金币,查看用户IP,"
       "限时封IP,请出并封Mac,任命房间管理员,任命临时管理员,盖章,复制用户ID,复制用户昵称"},
      // Muted, may send horns, a temporary manager on a public mic.
      {2, 1, false, false, true, All(),
       "*,递到一麦,接收聊天消息,允许发言,禁止发送喇叭,踢出聊天室,限时踢出,查看用户金币,查看用户IP,限时封IP,"
       "请出并封Mac,取消临时管理员,盖章,复制用户ID,复制用户昵称"},
      // A room manager: removal needs right 2.
      {2, 2, false, true, false, With({2}), "接收聊天消息,取消房间管理员,盖章,复制用户ID,复制用户昵称"},
      {2, 2, false, true, false, With({1}), "接收聊天消息,盖章,复制用户ID,复制用户昵称"},
      // Level 0: right 1 alone appoints a manager, right 2 alone a temporary one.
      {0, 0, false, true, false, With({1}), "接收聊天消息,任命房间管理员,盖章,复制用户ID,复制用户昵称"},
      {0, 0, false, true, false, With({2}), "接收聊天消息,任命临时管理员,盖章,复制用户ID,复制用户昵称"},
      // Levels above 2 offer no manager item.
      {0, 3, false, true, false, With({1, 2}), "接收聊天消息,盖章,复制用户ID,复制用户昵称"},
      // VIP mic: the private mic needs right 14.
      {3, 0, false, true, false, Rights{}, "接收聊天消息,盖章,复制用户ID,复制用户昵称"},
      {3, 0, false, true, false, With({14}), "接收VIP私麦,接收聊天消息,盖章,复制用户ID,复制用户昵称"},
      // Secret mic: always.
      {4, 0, false, true, false, Rights{}, "接收密麦,接收聊天消息,盖章,复制用户ID,复制用户昵称"},
      // Right 6 on a queued member: only 递到一麦.
      {2, 0, false, true, false, With({6}), "递到一麦,接收聊天消息,盖章,复制用户ID,复制用户昵称"},
      // The kick items split by right.
      {0, 0, false, true, false, With({3}), "接收聊天消息,踢出聊天室,限时踢出,盖章,复制用户ID,复制用户昵称"},
      {0, 0, false, true, false, With({15}), "接收聊天消息,限时封IP,盖章,复制用户ID,复制用户昵称"},
      {0, 0, false, true, false, With({11}), "接收聊天消息,请出并封Mac,盖章,复制用户ID,复制用户昵称"},
      {0, 0, false, true, false, With({5, 10, 13}), "*,接收聊天消息,查看用户金币,查看用户IP,盖章,复制用户ID,复制用户昵称"},
      // Speech and horn toggles follow the target's state.
      {0, 0, false, true, false, With({4, 12}), "接收聊天消息,禁止发言,允许发送喇叭,盖章,复制用户ID,复制用户昵称"},
      {0, 0, false, false, true, With({4, 12}), "接收聊天消息,允许发言,禁止发送喇叭,盖章,复制用户ID,复制用户昵称"},
  };
  for (const auto& c : cases) {
    TargetState s;
    s.mic_state = c.mic;
    s.mng_level = c.level;
    s.recv_chat_msg = c.recv;
    s.can_speak = c.speak;
    s.can_send_horn = c.horn;
    EXPECT_EQ(For(s, c.rights), c.shown) << "mic " << int(c.mic) << " level " << int(c.level) << " rights "
                                         << c.rights.to_string();
  }
}

TEST(UserMenuRules, OwnRowNeverOffersKickOrManagerItems) {
  const struct {
    uint8_t mic, level;
    Rights rights;
    const char* shown;
  } cases[] = {
      {0, 0, Rights{}, "盖章,清除印章,复制用户ID,复制用户昵称"},
      // Every right over oneself (a rights file granting a level rights over
      // itself): still no chat, speech, horn, kick or manager item.
      {0, 0, All(), "*,递到一麦,准备接麦,插麦到,查看用户金币,查看用户IP,盖章,清除印章,复制用户ID,复制用户昵称"},
      {0, 2, All(), "*,递到一麦,准备接麦,插麦到,查看用户金币,查看用户IP,盖章,清除印章,复制用户ID,复制用户昵称"},
      {2, 1, All(), "*,递到一麦,查看用户金币,查看用户IP,盖章,清除印章,复制用户ID,复制用户昵称"},
      {3, 0, All(), "*,接收VIP私麦,查看用户金币,查看用户IP,盖章,清除印章,复制用户ID,复制用户昵称"},
      {4, 0, Rights{}, "接收密麦,盖章,清除印章,复制用户ID,复制用户昵称"},
      {2, 0, Rights{}, "盖章,清除印章,复制用户ID,复制用户昵称"},
  };
  for (const auto& c : cases) {
    TargetState s;
    s.is_own = true;
    s.mic_state = c.mic;
    s.mng_level = c.level;
    s.recv_chat_msg = true;
    s.can_speak = false;
    EXPECT_EQ(For(s, c.rights), c.shown) << "mic " << int(c.mic) << " level " << int(c.level);
  }
}

TEST(UserMenuRules, EmptyOrUnknownTargets) {
  // An empty target changes nothing.
  EXPECT_FALSE(VisibleItems(MenuTarget{0, u"小明"}, TargetState{}, All()).has_value());
  EXPECT_FALSE(VisibleItems(MenuTarget{7, u""}, TargetState{}, All()).has_value());
  // A target the engine does not know shows nothing at all.
  auto none = VisibleItems(kTarget, std::nullopt, All());
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->none());
}

TEST(UserMenuRules, CaptionsOrderAndMicOne) {
  EXPECT_EQ(ViewInfoCaption(kTarget), u"小明(7)");
  EXPECT_EQ(ViewInfoCaption(MenuTarget{4294967295u, u"a"}), u"a(4294967295)");
  EXPECT_STREQ(Caption(MenuAction::KickIPTime), "限时封IP");
  EXPECT_STREQ(Caption(MenuAction::CopyUserNick), "复制用户昵称");
  int separators = 0;
  for (std::size_t i = 0; i < kMenuActionCount; ++i) separators += SeparatorAfter(static_cast<MenuAction>(i));
  EXPECT_EQ(separators, 3);
  EXPECT_TRUE(SeparatorAfter(MenuAction::RecvAcceptMic));
  EXPECT_TRUE(SeparatorAfter(MenuAction::UnSetUserHorn));
  EXPECT_TRUE(SeparatorAfter(MenuAction::KickMac));

  EXPECT_TRUE(MayHandMicOne(0, false));
  EXPECT_TRUE(MayHandMicOne(9, true));
  EXPECT_FALSE(MayHandMicOne(9, false));
}

}  // namespace
}  // namespace client::room::admin
