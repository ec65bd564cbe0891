#include "client/room/options/TemplateEditorModel.h"

#include <algorithm>
#include <charconv>

#include "client/base/MessageTemplates.h"
#include "client/shell/ClientConstants.h"

namespace client::room {

namespace {

std::u16string Trimmed(std::u16string_view text) {
  auto blank = [](char16_t c) { return c <= u' '; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::u16string(text);
}

int32_t IdOf(const std::u16string& text) {
  std::string narrow;
  for (char16_t c : text) narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  int32_t id = 0;
  const auto [end, ec] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), id);
  return ec == std::errc() && end == narrow.data() + narrow.size() ? id : 0;
}

}  // namespace

common::TSysFontStyle TemplateEditorModel::DefaultFont() {
  common::TSysFontStyle font{};
  font.FontName = u"宋体";
  font.FontSize = 12;
  font.FontColor = 0;  // the window-text colour
  return font;
}

void TemplateEditorModel::Open(common::TMsgEditType kind) {
  if (!opened_ || kind != kind_) {
    kind_ = kind;
    opened_ = true;
    selected_ = -1;
    Reload();
  }
  new_ = false;
  switch (kind) {
    case common::TMsgEditType::metRoomAffiche: caption_ = u"房间公告编辑"; break;
    case common::TMsgEditType::metSalutatory: caption_ = u"迎宾词编辑"; break;
    case common::TMsgEditType::metBroadcast: caption_ = u"广播编辑"; break;
    case common::TMsgEditType::metReason: caption_ = u"操作理由"; break;
    default: break;  // the caption shown last stays
  }
  Select(selected_ >= 0 && selected_ < static_cast<int>(ids_.size()) ? selected_ : -1);
}

void TemplateEditorModel::Reload() {
  titles_.clear();
  ids_.clear();
  if (store_ == nullptr) return;
  std::vector<std::u16string> ids;
  store_->LoadMsgEditList(titles_, ids, kind_);
  for (const auto& id : ids) ids_.push_back(IdOf(id));
  titles_.resize(ids_.size());
}

void TemplateEditorModel::ClearFields() {
  fields_ = Fields{};
  fields_.font = DefaultFont();
}

void TemplateEditorModel::Select(int index) {
  ClearFields();
  selected_ = index >= 0 && index < static_cast<int>(ids_.size()) ? index : -1;
  if (selected_ < 0 || store_ == nullptr) return;
  common::TMsgEditInfo item;
  if (store_->GetMsgEditItem(ids_[selected_], item)) {
    fields_.title = item.MsgEditName;
    fields_.content = item.MsgEditContent;
    fields_.font = item.MsgEditFontStyle;
  }
  new_ = false;
}

void TemplateEditorModel::New() {
  new_ = true;
  ClearFields();
}

void TemplateEditorModel::Delete() {
  const int32_t id = new_ || selected_ < 0 ? 0 : ids_[selected_];
  if (id == 0) {
    new_ = false;
    Select(selected_);
    return;
  }
  if (store_ == nullptr || !store_->DeleteMsgEdit(id)) return;
  const auto at = std::find(ids_.begin(), ids_.end(), id);
  if (at == ids_.end()) return;
  const int position = static_cast<int>(at - ids_.begin());
  ids_.erase(at);
  titles_.erase(titles_.begin() + position);
  ClearFields();
  Select(position < static_cast<int>(ids_.size()) ? position : position - 1);
}

std::u16string TemplateEditorModel::Save(const SaveInput& input) {
  fields_.title = Trimmed(input.title);
  // The title is never filtered; the content is, as every text the user sends.
  if (ContainsText(input.plain_content, u"script") || ContainsText(input.plain_content, u"XSS:EXPRESSION"))
    return u"包含非法字符,请重新输入！";
  if (fields_.title.empty()) return u"请输入标题！";
  if (input.content.empty()) return u"请输入内容！";
  common::TMsgEditInfo item;
  item.MsgEditType = kind_;
  item.MsgEditID = new_ || selected_ < 0 ? 0 : ids_[selected_];
  item.MsgEditName = fields_.title;
  item.MsgEditContent = input.content;
  item.MsgEditFontStyle = input.font;
  item.MsgEditFontStyle.FontName = std::u16string_view(input.font_name).substr(0, 21);
  if (store_ == nullptr || !store_->AddMagEditItem(item)) return {};
  new_ = false;
  fields_.content = item.MsgEditContent;
  fields_.font = item.MsgEditFontStyle;
  const auto at = std::find(ids_.begin(), ids_.end(), item.MsgEditID);
  if (at == ids_.end()) {
    ids_.push_back(item.MsgEditID);
    titles_.push_back(item.MsgEditName);
    selected_ = static_cast<int>(ids_.size()) - 1;
  } else {
    selected_ = static_cast<int>(at - ids_.begin());
    titles_[selected_] = item.MsgEditName;
  }
  return {};
}

}  // namespace client::room
