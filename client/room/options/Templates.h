#pragma once

// The template editor (one for the whole program, modal, reused for every
// kind of template) and the room's quick-reply window.

#include <QDialog>
#include <QWidget>
#include <functional>
#include <memory>

#include "client/room/RoomActionPorts.h"
#include "client/room/options/TemplateEditorModel.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace client {
class TMsgEditManager;
}

namespace client::room {

class FontBar;
class RichEditEx;

class MessageTemplateEditor final : public QDialog {
 public:
  // Opens the program's editor for `kind` over `store` (made on first use,
  // over the active window) and returns when it closes. `picture_folder`:
  // where the content's picture tokens are found (empty: none are shown).
  static bool ShowMagEditForm(common::TMsgEditType kind, const std::shared_ptr<TMsgEditManager>& store,
                              const QString& picture_folder = QString());
  // Frees the editor (at program end).
  static void CloseMagEditForm();
  // The editor, when it exists.
  static MessageTemplateEditor* Instance();

  MessageTemplateEditor(std::shared_ptr<TMsgEditManager> store, QWidget* parent = nullptr);

  // Opens for a kind without showing (ShowMagEditForm's first half).
  void OpenKind(common::TMsgEditType kind);
  void SelectEntry(int index);
  void New();
  void Delete();
  void Save();
  const TemplateEditorModel& model() const { return model_; }
  // Message boxes (caption "信息提示"); tests record them.
  std::function<void(const QString& text)> OnMessage;

  QComboBox* cbbMsgEdit() const { return list_; }
  QLineEdit* edtMsgEditname() const { return title_; }
  RichEditEx* edtContent() const { return content_; }
  FontBar* frameFont() const { return font_bar_; }
  QPushButton* btnNew() const { return new_; }
  QPushButton* btnSave() const { return save_; }
  QPushButton* btnDelete() const { return delete_; }

 protected:
  void enterEvent(QEnterEvent* event) override;

 private:
  void ShowFields();
  void Fill();

  std::shared_ptr<TMsgEditManager> store_;
  TemplateEditorModel model_;
  QComboBox* list_;
  QLineEdit* title_;
  RichEditEx* content_;
  FontBar* font_bar_;
  QPushButton* new_;
  QPushButton* save_;
  QPushButton* delete_;
  bool filling_ = false;
};

class QuickReplyList final : public QWidget, public QuickReplyWindow {
 public:
  // `templates`: the store asked at each show (none: an empty list);
  // `edit`: the template editor for quick replies.
  QuickReplyList(std::function<std::shared_ptr<TMsgEditManager>()> templates, std::function<void()> edit,
                 QWidget* parent = nullptr);

  std::function<void(const std::u16string& msg)> OnSendQuickMsg;

  // QuickReplyWindow
  ScreenSize Size() const override { return {width(), height()}; }
  void Show(ScreenPoint top_left) override;

  void LoadList();
  // A double click on entry `row`.
  void Choose(int row);

  QListWidget* lbMesg() const { return list_; }
  QPushButton* btnEdit() const { return edit_button_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::function<std::shared_ptr<TMsgEditManager>()> templates_;
  std::function<void()> edit_;
  std::vector<int32_t> ids_;
  QListWidget* list_;
  QPushButton* edit_button_;
};

}  // namespace client::room
