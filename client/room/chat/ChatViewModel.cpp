#include "client/room/chat/ChatViewModel.h"

#include <string>

#include "engine/html/ChatLink.h"
#include "platform/Text.h"

namespace client::room {

namespace {

using Kind = LinkEvent::Kind;

std::optional<int64_t> number(std::u16string_view text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  int64_t v = 0;
  bool negative = false;
  size_t i = 0;
  if (text[0] == u'-') {
    negative = true;
    i = 1;
    if (text.size() == 1) return std::nullopt;
  }
  for (; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
    v = v * 10 + (text[i] - u'0');
  }
  return negative ? -v : v;
}

int32_t int_or_zero(const std::vector<std::u16string>& segments, size_t at) {
  if (at >= segments.size()) return 0;
  const auto n = number(segments[at]);
  return n && *n >= INT32_MIN && *n <= INT32_MAX ? static_cast<int32_t>(*n) : 0;
}

std::u16string to_u16(int64_t v) {
  const std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

struct ActionRule {
  std::u16string_view word;
  Kind kind;
  std::u16string_view mark_suffix;  // empty: nothing marked
};

constexpr ActionRule kRules[] = {
    {u"ThanksGive", Kind::TransGift, u"ThanksGive"},
    {u"Welcome", Kind::TransLogin, u"welcome"},
    {u"TranBouns", Kind::TransBouns, u"TranBouns"},
    {u"AskMic", Kind::AskAcceptMic, u"AskMic"},
    {u"AskP2P", Kind::AskP2PMic, u"AskP2P"},
    {u"PrivatekMic", Kind::ReqPrivateMic, u"PrivatekMic"},
    {u"RoomID", Kind::EnterRoom, u""},
    {u"VTHONGBAO", Kind::GoHongBao, u"AskHongBao"},
    {u"OpenApp", Kind::OpenApp, u"OpenApp"},
};

ChatViewModel::Mark make_mark(std::u16string id, Kind kind) {
  ChatViewModel::Mark mark{std::move(id), std::nullopt, std::nullopt};
  switch (kind) {
    case Kind::TransLogin:
      mark.inner_html = u"已欢迎";
      break;
    case Kind::TransBouns:
      mark.inner_html = u"已转播";
      break;
    case Kind::TransGift:
      mark.inner_html = u"[已答谢]";
      break;
    case Kind::AskAcceptMic:
    case Kind::AskP2PMic:
      mark.color = u"#C6CACA";
      break;
    case Kind::OpenApp:
      mark.inner_html = u"<font style=\"font-size:14px; color:#333333; font-family:宋体;\"> 已查看</font>";
      break;
    default:
      break;
  }
  return mark;
}

}  // namespace

const char* LinkKindName(LinkEvent::Kind kind) {
  switch (kind) {
    case Kind::Select:
      return "select";
    case Kind::TransLogin:
      return "welcome";
    case Kind::TransBouns:
      return "relay";
    case Kind::TransGift:
      return "thanks";
    case Kind::AskAcceptMic:
      return "ask-mic";
    case Kind::AskP2PMic:
      return "ask-p2p";
    case Kind::ReqPrivateMic:
      return "private-mic";
    case Kind::OpenFile:
      return "open-file";
    case Kind::EnterRoom:
      return "enter-room";
    case Kind::GoHongBao:
      return "red-envelope";
    case Kind::OpenApp:
      return "open-app";
    case Kind::PopupUserMenu:
      return "user-menu";
  }
  return "?";
}

ChatViewModel::AppendPlan ChatViewModel::Append(std::u16string_view html) {
  AppendPlan plan;
  if (count_ >= kClearAfter && enable_clear) {
    plan.clear_first = true;
    plan.replay.assign(last_.begin(), last_.end());
    count_ = 0;
  }
  ++count_;
  if (last_.size() == kKeepLines) last_.pop_front();
  last_.emplace_back(html);
  return plan;
}

void ChatViewModel::Clear() {
  count_ = 0;
  last_.clear();
}

ChatViewModel::ClickOutcome ChatViewModel::Click(std::u16string_view href, uint32_t bound) {
  ClickOutcome out;
  LinkEvent event;
  const auto link = chat_link::ParseParamLink(href);
  const ActionRule* rule = nullptr;
  if (link && !link->is_user_link()) {
    for (const ActionRule& r : kRules) {
      if (link->action == r.word) rule = &r;
    }
  }
  if (rule == nullptr) {
    // User links, unknown actions and other addresses.
    event.kind = href.starts_with(u"http://openfile/") ? Kind::OpenFile : Kind::Select;
    event.address = std::u16string(href);
    if (link) {
      event.action = link->action;
      event.args = link->segments;
      if (link->is_user_link()) event.number = int_or_zero(link->segments, 0);
    }
    if ((bound & LinkKindBit(event.kind)) != 0) out.event = std::move(event);
    return out;
  }
  if ((bound & LinkKindBit(rule->kind)) == 0) return out;

  event.kind = rule->kind;
  event.action = link->action;
  if (rule->kind == Kind::EnterRoom) {
    // No link id: the whole address goes to the handler.
    event.args = link->segments;
    event.address = std::u16string(href);
    out.event = std::move(event);
    return out;
  }
  // Cut the link id out of the address as written (still encoded; the action
  // word as written may be longer than decoded).
  auto after_segment = [](std::u16string_view text) {
    const size_t slash = text.find(u'/');
    return slash == std::u16string_view::npos ? std::u16string_view() : text.substr(slash + 1);
  };
  const std::u16string_view rest = after_segment(after_segment(href.substr(chat_link::kParamPrefix.size())));
  event.address = std::u16string(chat_link::kParamPrefix) + link->action;
  if (!rest.empty()) event.address += u"/" + std::u16string(rest);
  if (!link->segments.empty()) {
    event.link_id = link->segments.front();
    event.args.assign(link->segments.begin() + 1, link->segments.end());
  }
  if (rule->kind == Kind::GoHongBao) event.number = int_or_zero(link->segments, 0);
  if (rule->kind == Kind::OpenApp) {
    event.number = int_or_zero(link->segments, 1);
    event.item_id = int_or_zero(link->segments, 2);
  }

  const std::u16string& id = event.link_id;
  const std::u16string suffix(rule->mark_suffix);
  const auto numeric = number(id);
  if (numeric && (rule->kind == Kind::AskAcceptMic || rule->kind == Kind::AskP2PMic)) {
    // A mic request's pair of answers ("允许", "拒绝") carries neighbouring ids.
    const std::u16string before = to_u16(*numeric - 1);
    const std::u16string next = to_u16(*numeric + 1);
    const std::vector<std::u16string> ids = rule->kind == Kind::AskAcceptMic
                                                ? std::vector<std::u16string>{before, next, id}
                                                : std::vector<std::u16string>{id, before, next};
    for (const auto& i : ids) out.marks.push_back(make_mark(i + suffix, rule->kind));
  } else if (!suffix.empty()) {
    out.marks.push_back(make_mark(id + suffix, rule->kind));
  }
  out.marks_first = rule->kind == Kind::GoHongBao || rule->kind == Kind::OpenApp;
  out.event = std::move(event);
  return out;
}

ChatViewModel::MenuChoice ChatViewModel::ContextMenu(std::u16string_view link_url, bool has_lines,
                                                     bool has_selection, uint32_t bound) {
  MenuChoice choice;
  if (link_url.starts_with(chat_link::kUserPrefix) && (bound & LinkKindBit(Kind::PopupUserMenu)) != 0) {
    const auto id = number(link_url.substr(chat_link::kUserPrefix.size()));
    if (id && *id > 0 && *id <= UINT32_MAX) {
      choice.user_menu_id = static_cast<uint32_t>(*id);
      return choice;
    }
  }
  choice.select_all = has_lines;
  choice.clear = has_lines;
  choice.copy = has_selection;
  return choice;
}

bool ChatViewModel::WebPageAllows(std::u16string_view url) {
  std::u16string scheme;
  for (const char16_t c : url.substr(0, 8)) scheme.push_back(c >= u'A' && c <= u'Z' ? c + 32 : c);
  return scheme.starts_with(u"http://") || scheme.starts_with(u"https://");
}

int64_t ChatViewModel::BatchWait(std::optional<int64_t> since_last_ms, int64_t gap_ms) {
  if (!since_last_ms || *since_last_ms < 0 || *since_last_ms >= gap_ms) return 0;
  return gap_ms - *since_last_ms;
}

}  // namespace client::room
