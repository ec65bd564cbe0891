#pragma once

// "头像选择": the avatar picker. Three tabs of item pages (basic, VIP and
// noble avatars) from the face folder, a preview, OK and Cancel. Made for
// each modal use.

#include <QDialog>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "client/shell/AvatarChoice.h"

class QLabel;
class QTabBar;

namespace client {

class HtmlItemView;

class AvatarPicker final : public QDialog {
 public:
  using OnSelectFace = std::function<void(uint32_t face)>;
  // Message boxes (caption "信息提示"); empty: the client's message box.
  using Message = std::function<void(const QString& text)>;

  AvatarPicker(std::filesystem::path face_folder, int32_t face_index, uint8_t user_level, OnSelectFace on_select,
               Message message = {}, QWidget* parent = nullptr);

  // Shows the picker modally; `on_select` gets the chosen face on OK.
  // Answers the face shown when the dialog closed.
  static int32_t ShowSelFace(const std::filesystem::path& face_folder, int32_t face_index, uint8_t user_level,
                             const OnSelectFace& on_select, QWidget* parent = nullptr);

  // The buttons' work (tests call them too).
  void Confirm();
  // A pick in the view of the current tab.
  void Picked(int32_t face_id);

  const AvatarChoice& choice() const { return choice_; }
  QTabBar* tabFace() const { return tabFace_; }
  HtmlItemView* view() const { return wbvwx1_; }
  QLabel* preview() const { return img1_; }

 private:
  void LoadTab(int tab);
  void ShowPreview(int32_t face);

  std::filesystem::path folder_;
  AvatarChoice choice_;
  OnSelectFace on_select_;
  Message message_;
  QTabBar* tabFace_;
  HtmlItemView* wbvwx1_;
  QLabel* img1_;
};

}  // namespace client
