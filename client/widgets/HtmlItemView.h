#pragma once

// A browser showing a local page of pickable items (emoticons, seals,
// avatars). A click on an item link ("vxp://<kind>...=<number>") is not
// navigated: the view reports the number through OnSelect. It can also add
// HTML at the end of the page's body, scrolling to the bottom.
//
// No context menu, no drops, no reload (F5), no find (Ctrl+F); Ctrl+A and
// Ctrl+C select and copy. Addresses of schemes the browser does not know
// are never handed to the desktop.

#include <QColor>
#include <QStringList>
#include <QUrl>
#include <QWebEngineView>
#include <cstdint>
#include <functional>
#include <string>

class QKeyEvent;

namespace client {

class HtmlItemPage;

class HtmlItemView final : public QWebEngineView {
 public:
  using SelectEvent = std::function<void(int32_t target_id)>;

  explicit HtmlItemView(QWidget* parent = nullptr);

  // Shows `address`, or a blank page when it is empty. Its own navigation is
  // never reported as a pick. `show_back` is not used.
  void Init(const QString& address, bool show_back = false);
  // Adds `html` at the end of the body and scrolls to the bottom when
  // EnableScroll. Before the page has loaded the text waits and goes in, in
  // order, once it has.
  void AppendHtml(const QString& html);
  void ScrollToBottom();

  SelectEvent OnSelect;

  bool EnableScroll() const { return enable_scroll_; }
  void SetEnableScroll(bool on) { enable_scroll_ = on; }
  QColor BackColor() const;
  void SetBackColor(const QColor& color);
  // Kept for the pages' owners; they do not change the display.
  int ItemWidth = 48;
  int ItemHeight = 24;
  int MarginTop = 0;
  int MarginRight = 0;
  int MarginBottom = 0;
  int MarginLeft = 0;

  // The last picked item and its kind ("Seal", "Face", "Emotion" or empty).
  int32_t TargetId() const { return target_id_; }
  const std::u16string& TargetType() const { return target_type_; }

  // What a key does in the view: true when the view handled it (so the
  // browser does not see it).
  bool HandleKey(const QKeyEvent& key);

  // Called by the page for every caught click on a "vxp://" link.
  void TakeLink(const QString& address);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void childEvent(QChildEvent* event) override;

 private:
  void Flush();

  HtmlItemPage* page_;
  bool enable_scroll_ = true;
  QUrl requested_;
  bool loaded_ = false;
  QStringList pending_;
  int32_t target_id_ = 0;
  std::u16string target_type_;
};

}  // namespace client
