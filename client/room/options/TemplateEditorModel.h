#pragma once

// The template editor without widgets: the list of one kind's templates,
// the entry shown, "新建", "删除" and the checks and store of "保存" (in the
// order the user meets them), and the editor's caption. The editor widget
// shows `fields()` and hands its fields to Save. No Qt. User-interface thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/MemoryRecords.h"

namespace client {
class TMsgEditManager;
}

namespace client::room {

class TemplateEditorModel {
 public:
  static constexpr int kTitleUnits = 15;
  static constexpr int kContentUnits = 450;

  struct Fields {
    std::u16string title;
    std::u16string content;  // with emoticon tokens
    common::TSysFontStyle font{};
  };
  // What "保存" reads from the editor.
  struct SaveInput {
    std::u16string title;
    std::u16string plain_content;  // the text as shown (the filter's input)
    std::u16string content;        // with emoticon tokens
    std::u16string font_name;      // as typed in the font bar's name box
    common::TSysFontStyle font{};  // the content's size, colour and styles
  };

  // `store` may be null: the list is empty and every change fails.
  explicit TemplateEditorModel(TMsgEditManager* store) : store_(store) {}

  // The cleared editor's font: "宋体", 12, the window-text colour, no styles.
  static common::TSysFontStyle DefaultFont();

  // Opening for a kind: a new kind reloads the list; "新建" is forgotten;
  // the current entry is shown again when it is still listed.
  void Open(common::TMsgEditType kind);
  // The caption for the kind last opened ("编辑" before any kind with a
  // caption of its own).
  const std::u16string& Caption() const { return caption_; }
  common::TMsgEditType Kind() const { return kind_; }

  const std::vector<std::u16string>& Titles() const { return titles_; }
  const std::vector<int32_t>& Ids() const { return ids_; }
  int Selected() const { return selected_; }
  bool IsNew() const { return new_; }
  const Fields& fields() const { return fields_; }

  // Shows entry `index` (-1: none); its fields, or cleared ones when the
  // store does not have it.
  void Select(int index);
  void New();
  void Delete();
  // The message box text of a refusal, or empty when stored (or when the
  // store failed: the list stays as it was).
  std::u16string Save(const SaveInput& input);

 private:
  void Reload();
  void ClearFields();

  TMsgEditManager* store_;
  common::TMsgEditType kind_ = common::TMsgEditType::metRoomAffiche;
  bool opened_ = false;
  std::u16string caption_ = u"编辑";
  std::vector<std::u16string> titles_;
  std::vector<int32_t> ids_;
  int selected_ = -1;
  bool new_ = false;
  Fields fields_{};
};

}  // namespace client::room
