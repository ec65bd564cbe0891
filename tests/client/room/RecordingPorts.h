/*
 * One object stands in for ten port interfaces, and a single CallLog gathers their calls, so a
 * test can check the order of steps across ports. ports() hands the object out under each
 * interface, while the chat views are separate members that write to the same log under their own
 * names. Public fields such as welcome, grant, target and tool_bar hold the answers the room gets
 * back, so a test sets them before the room asks. Plain getters such as CurrentTarget and
 * EnableScroll leave no entry.
 */
#pragma once

// Ports that write every call into one log, in order, as "port.call(args)".
// A step can be told to throw, to show that a reset goes on past it.

#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "client/room/RoomPorts.h"
#include "platform/Text.h"

namespace client::room::testing {

class CallLog {
 public:
  void add(std::string call) {
    std::lock_guard lock(m_);
    // The check comes before the push, so a failing call leaves no entry. The setting stays armed,
    // and the same call throws again each time it is made.
    if (call == throw_at_) throw std::runtime_error("failing " + call);
    calls_.push_back(std::move(call));
  }
  std::vector<std::string> calls() const {
    std::lock_guard lock(m_);
    return calls_;
  }
  // Drops the entries only; a step set with throw_at still throws afterwards.
  void clear() {
    std::lock_guard lock(m_);
    calls_.clear();
  }
  // Takes the whole entry text, arguments included: "members.clear" makes DeleteAllUser throw,
  // while "members.delete" matches nothing because real entries carry an id.
  void throw_at(std::string call) { throw_at_ = std::move(call); }

 private:
  mutable std::mutex m_;
  std::vector<std::string> calls_;
  std::string throw_at_;
};

inline std::string u8(std::u16string_view s) {
  return platform::to_utf8(s);
}

// Keeps a reference to the log, which must outlive the view. The name is the prefix of its
// entries, so the view named "horn" logs horn.clear.
class RecordingView final : public IChatViewPort {
 public:
  RecordingView(CallLog& log, std::string name) : log_(log), name_(std::move(name)) {}
  void AppendHtml(std::u16string_view html) override {
    // Stored before logging, so the line is kept even when the log is told to throw at this call.
    lines.emplace_back(html);
    log_.add(name_ + ".append(" + u8(html) + ")");
  }
  void ClearView() override {
    lines.clear();
    log_.add(name_ + ".clear");
  }
  // The texts appended since the last ClearView; the log keeps the earlier ones as well.
  std::vector<std::u16string> lines;

 private:
  CallLog& log_;
  std::string name_;
};

class RecordingPorts final : public ChatCentre,
                             public MemberList,
                             public ChatSender,
                             public LinkActions,
                             public MicViews,
                             public RoomWindows,
                             public Announcement,
                             public RoomOptions,
                             public Authority,
                             public Attention {
 public:
  // Declared before the views, which hold references to it, so that it is built first and
  // destroyed last.
  CallLog log;
  RecordingView public_view{log, "public"};
  RecordingView private_view{log, "private"};
  RecordingView to_me_view{log, "tome"};
  RecordingView horn_view{log, "horn"};
  AutoWelcome welcome;
  // The answer CheckOA gives for any pair of users and any operation. It starts as refusal, so a
  // test of a permitted action must set it.
  bool grant = false;
  // The chat centre's input side.
  ChatTarget target;
  // Empty until a test sets it, and EmotionAnchor then reports that there is no anchor.
  std::optional<PickerAnchor> tool_bar;
  // Whether each mic-view call ran while a cross-thread send was served.
  std::vector<bool> mic_calls_in_send;

  // The set points into this object and owns nothing, so the object must outlive the room that
  // uses it.
  RoomPorts ports() {
    RoomPorts p;
    p.chat_centre = this;
    p.horn_view = &horn_view;
    p.member_list = this;
    p.chat_sender = this;
    p.link_actions = this;
    p.mic_views = this;
    p.room_windows = this;
    p.announcement = this;
    p.room_options = this;
    p.authority = this;
    p.attention = this;
    return p;
  }

  // ChatCentre
  IChatViewPort& PublicView() override { return public_view; }
  IChatViewPort& PrivateView() override { return private_view; }
  IChatViewPort& ToMeView() override { return to_me_view; }
  // Only logs: the three views keep their lines, and no clear entry of their own appears.
  void ClearView() override { log.add("centre.clear"); }
  void ClearGiftPanel() override { log.add("centre.gift-panel"); }
  void ShowMoney(int64_t money) override { log.add("centre.money(" + std::to_string(money) + ")"); }
  // Does not touch the target field, so CurrentTarget goes on answering what the test set. Id 7,
  // nick Ann and select true give centre.target(7,Ann,1).
  void SetChatGiftTarget(uint32_t id, std::u16string_view nick, bool select) override {
    log.add("centre.target(" + std::to_string(id) + "," + u8(nick) + "," + (select ? "1" : "0") + ")");
  }
  void RemoveTarget(uint32_t id) override { log.add("centre.untarget(" + std::to_string(id) + ")"); }
  void AppendGiftUser(uint32_t id, std::u16string_view nick, bool select) override {
    log.add("centre.gift-user(" + std::to_string(id) + "," + u8(nick) + "," + (select ? "1" : "0") + ")");
  }
  void RemoveGiftUser(uint32_t id) override { log.add("centre.gift-remove(" + std::to_string(id) + ")"); }
  ChatTarget CurrentTarget() const override { return target; }
  bool InsertEmotion(std::u16string_view file) override {
    log.add("centre.insert(" + u8(file) + ")");
    return true;
  }
  std::optional<PickerAnchor> EmotionAnchor() const override { return tool_bar; }

  // MemberList
  void AddUser(const MemberRow& r) override {
    // The sixteen values carry no labels, so expected texts depend on their order; a changed order
    // breaks each test that spells out a row.
    log.add("members.add(" + std::to_string(r.user_id) + "," + u8(r.nick_name) + "," +
            std::to_string(r.face_id) + "," + std::to_string(r.user_level) + "," +
            std::to_string(r.mng_level) + "," + std::to_string(r.special_level) + "," +
            std::to_string(r.consume_level) + "," + std::to_string(r.online_state) + "," +
            std::to_string(r.has_dev) + "," + std::to_string(r.mic_state) + "," + std::to_string(r.seal_id) +
            "," + std::to_string(r.week_star) + "," + std::to_string(r.can_say) + "," +
            std::to_string(r.can_see_dev) + "," + std::to_string(r.can_see_hide) + "," +
            std::to_string(r.is_show_in_room) + ")");
  }
  void UpdateUserInfo(const MemberUpdate& u) override {
    log.add("members.update(" + std::to_string(u.user_id) + "," + u8(u.nick_name) + "," +
            std::to_string(u.face_index) + "," + std::to_string(u.can_say) + "," +
            std::to_string(u.mic_state) + "," + std::to_string(u.mic_order_index) + "," +
            std::to_string(u.mng_level) + "," + std::to_string(u.online_state) + "," +
            std::to_string(u.seal_id) + "," + std::to_string(u.can_see_hide) +
            (u.has_levels ? ";levels " + std::to_string(u.user_level) + "," + std::to_string(u.special_level) +
                                "," + std::to_string(u.consume_level) + "," + std::to_string(u.week_star) + "," +
                                std::to_string(u.has_dev) + "," + std::to_string(u.can_see_dev)
                          : std::string()) +
            ")");
  }
  void DeleteUser(uint32_t id) override { log.add("members.delete(" + std::to_string(id) + ")"); }
  void DeleteAllUser() override { log.add("members.clear"); }
  void SetUserID(uint32_t id) override { log.add("members.own(" + std::to_string(id) + ")"); }
  void ShowUsers() override { log.add("members.show"); }
  void LocationUser(uint32_t id) override { log.add("members.locate(" + std::to_string(id) + ")"); }
  void ResetMicOrder(std::span<const uint32_t> ids) override {
    // Logs the number of ids but not the ids, so three users in any order give
    // members.mic-order(3).
    log.add("members.mic-order(" + std::to_string(ids.size()) + ")");
  }

  // ChatSender
  void SendAutoWelcome(uint32_t id, std::u16string_view text) override {
    log.add("sender.welcome(" + std::to_string(id) + "," + u8(text) + ")");
  }

  // LinkActions
  void OnLink(const LinkEvent& e) override {
    log.add(std::string("links.") + LinkKindName(e.kind) + "(" + u8(e.link_id) + ")");
  }

  // MicViews
  void UserDownMic(uint32_t id, common::TMicState state) override {
    // Only this call and ClearPrivateMic note whether a cross-thread send is being served, so the
    // flags line up in order with those two kinds of entry and not with the other mic calls. The
    // flag is stored before logging and therefore survives a throw from the log.
    mic_calls_in_send.push_back(platform::serving_cross_thread_send());
    log.add("mics.down(" + std::to_string(id) + "," + std::to_string(common::ordinal(state)) + ")");
  }
  void ClearPrivateMic() override {
    mic_calls_in_send.push_back(platform::serving_cross_thread_send());
    log.add("mics.clear-private");
  }
  void ReleaseMuteButtons() override { log.add("mics.mute-buttons"); }
  void ReleaseQueueButton() override { log.add("mics.queue-button"); }
  void EnableMic1AV() override { log.add("mics.mic1-av"); }

  // RoomWindows
  void HideGiftAnimation() override { log.add("windows.gift-animation"); }
  void ClearWebWindows() override { log.add("windows.web"); }
  void HideRelayTab() override { log.add("windows.relay-tab"); }
  void ClearBag() override { log.add("windows.bag"); }
  void ClearBatchSend() override { log.add("windows.batch-send"); }
  // Logged as hide-all, which is the text that throw_at and the expected lists must use.
  void HideDynamicForm() override { log.add("windows.hide-all"); }
  void UserGone(uint32_t id) override { log.add("windows.gone(" + std::to_string(id) + ")"); }
  void SetDialogUser(uint32_t id, std::u16string_view nick, bool is_add) override {
    log.add("windows.dialog-user(" + std::to_string(id) + "," + u8(nick) + "," + (is_add ? "1" : "0") + ")");
  }

  // Announcement
  void ShowTitle(std::u16string_view t) override { log.add("announcement(" + u8(t) + ")"); }

  // RoomOptions
  bool EnableScroll() const override { return true; }
  bool EnableClear() const override { return true; }
  AutoWelcome AutoWelcomeSetting() const override { return welcome; }
  void ClearLecturer() override { log.add("options.lecturer"); }
  void SaveConfigs() override { log.add("options.save"); }

  // Authority
  bool CheckOA(const common::TUserInRoomInfo&, const common::TUserInRoomInfo&,
               uint8_t operate) const override {
    // The method is const but logging changes the log, hence the cast; this is well defined as
    // long as the object itself was not created const. Only the operation code is logged, not the
    // two users.
    const_cast<CallLog&>(log).add("authority(" + std::to_string(operate) + ")");
    return grant;
  }

  // Attention
  void Alert() override { log.add("attention"); }
};

}  // namespace client::room::testing
