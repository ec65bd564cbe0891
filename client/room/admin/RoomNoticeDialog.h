#pragma once

// The room broadcast dialog ("房间广播"): a notice written in the rich edit
// with its font bar, or one of the user's broadcast templates, sent as a
// room broadcast or (for the top manager levels) a system broadcast, and a
// template previewed locally. The notice font is the per-user one: a font
// change is stored, and a template's font replaces it during that send only.

#include <QDialog>
#include <functional>
#include <vector>

#include "client/room/RoomActionPorts.h"
#include "client/room/admin/DialogRules.h"
#include "client/room/admin/SmallDialogs.h"
#include "common/MemoryRecords.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace client::room {
class FontBar;
class RichEditEx;
}

namespace client::room::admin {

class RoomNoticeDialog final : public QDialog, public NoticeDialog {
 public:
  struct Setup {
    // The per-user notice font, read and stored.
    std::function<common::TSysFontStyle()> font;
    std::function<void(const common::TSysFontStyle&)> set_font;
    // The user's broadcast templates.
    std::function<std::vector<common::TMsgEditInfo>()> templates;
    QString emotion_folder;
    // The template editor for a kind; returns once it is closed.
    std::function<void(common::TMsgEditType)> edit_templates;
  };
  explicit RoomNoticeDialog(Setup setup, QWidget* parent = nullptr);

  // The box "系统广播" (shown for the top manager levels only).
  void SetSysHornVisible(bool value);
  // NoticeDialog: loads the templates, selects the first, shows.
  void Show() override;
  bool InsertEmotion(std::u16string_view file) override;
  std::optional<PickerAnchor> EmotionAnchor() const override;

  // The buttons.
  void SendEdit();
  void SendTemplate();
  void Preview();
  // "编辑": the editor for broadcasts, then the list again, the first selected.
  void EditTemplates();
  std::function<void(uint8_t kind, const std::u16string& html, bool test)> OnSendNotice;
  // The font bar's emoticon button: the room opens its picker for this edit.
  std::function<void()> OnShowEmotion;
  void SetInfoBox(InfoBox box) { info_ = std::move(box); }

  FontBar* frameFont1() const { return font_bar_; }
  RichEditEx* edtNotice() const { return edit_; }
  QCheckBox* cbSys() const { return sys_; }
  QComboBox* cmbSalatory() const { return templates_; }
  QLabel* lblEdit() const { return edit_link_; }
  QPushButton* btnSend() const { return send_; }
  QPushButton* btnSendTemplate() const { return send_template_; }
  QPushButton* btnPreview() const { return preview_; }

 private:
  void ApplyFont(const common::TSysFontStyle& style);
  void LoadTemplates();
  const common::TMsgEditInfo* Selected() const;
  void Raise(const NoticeResult& result);
  // Raises a template's send with the template's font stored meanwhile.
  void RaiseInFont(const common::TMsgEditInfo* t, const NoticeResult& result);
  static NoticeTemplate Chosen(const common::TMsgEditInfo* t);

  Setup setup_;
  std::vector<common::TMsgEditInfo> loaded_;
  FontBar* font_bar_;
  RichEditEx* edit_;
  QCheckBox* sys_;
  QComboBox* templates_;
  QLabel* edit_link_;
  QPushButton* send_;
  QPushButton* send_template_;
  QPushButton* preview_;
  InfoBox info_;
};

}  // namespace client::room::admin
