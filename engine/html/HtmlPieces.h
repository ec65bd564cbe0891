#pragma once

// Fixed pieces and record readers shared by the formatter's source files.
// Internal to engine_html, except AnonymousMark14 and RedColor: the engine's
// gift handler builds the gift roll's links with them, so a roll line and a
// formatter line show a hidden party alike.

#include <cstdint>

#include "common/Records.h"
#include "engine/html/HtmlText.h"

namespace html::pieces {

using common::TUserInRoomInfo;

inline const SafeHtml& YouMark() {
  static const SafeHtml piece =
      Literal<u"[<font style=\"font-size:14px; color:#296dcc; font-family:宋体;\">您</font>]">();
  return piece;
}
inline const SafeHtml& EverybodyMark() {
  static const SafeHtml piece =
      Literal<u"[<font style=\"font-size:14px; color:#296dcc; font-family:宋体;\">大家</font>]">();
  return piece;
}
inline const SafeHtml& ToMark() {
  static const SafeHtml piece =
      Literal<u"<font style=\"font-size:14px; color:#000000; font-family:宋体;\">对</font>">();
  return piece;
}
inline const SafeHtml& SayMark() {
  static const SafeHtml piece =
      Literal<u"<font style=\"font-size:14px; color:#000000; font-family:宋体;\">说：</font>">();
  return piece;
}
inline const SafeHtml& AnonymousMark14() {
  static const SafeHtml piece =
      Literal<u"<font style=\"font-size:14px; color:#ff0000; font-family:宋体;\">神秘人(0)</font>">();
  return piece;
}
inline const SafeHtml& AnonymousMark12() {
  static const SafeHtml piece =
      Literal<u"<font style=\"font-size:12px; color:#ff0000; font-family:宋体;\">神秘人(0)</font>">();
  return piece;
}
inline const SafeHtml& PublishMark() {
  static const SafeHtml piece =
      Literal<u"<font style=\"font-size:14px; color:#296dcc; font-family:宋体;\">[发布]</font>">();
  return piece;
}
inline const SafeHtml& Blank() {
  static const SafeHtml piece = Literal<u" ">();
  return piece;
}
inline const SafeHtml& YellowColor() {
  static const SafeHtml piece = Literal<u"#fff000">();
  return piece;
}
inline const SafeHtml& RedColor() {
  static const SafeHtml piece = Literal<u"#ff0000">();
  return piece;
}

// The 14-px grey piece around one of the fixed words.
inline SafeHtml Grey(const SafeHtml& word) {
  return Fill<u"<font style=\"font-size:14px; color:#333333; font-family:宋体;\">%s</font>">(word);
}

// The wrappers of the chat lines (7, 5 and 3 px above).
inline SafeHtml Line(const SafeHtml& pieces) {
  return Fill<u"<div style =\"margin:7px 0px 0px 0px;\">%s</div>">(pieces);
}

// Record fields as the templates print them: "%d" is a signed 32-bit number.
inline std::int32_t Id(const TUserInRoomInfo& user) {
  return static_cast<std::int32_t>(user.UserID.get());
}
inline int Level(const TUserInRoomInfo& user) {
  return user.UserLevel.raw();
}
inline Plain Nick(const TUserInRoomInfo& user) {
  return Plain(user.NickName.str());
}
// A user shown anonymously where an operation says so.
inline bool IsHidden(const TUserInRoomInfo& user) {
  return user.State.OnLineState.raw() == 3;
}

}  // namespace html::pieces
