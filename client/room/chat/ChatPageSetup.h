#pragma once

// What every chat view shares: the page scheme, the off-the-record profile
// with its page handler and request filter, the page template and the
// renderer flags. Qt WebEngine.

#include <QByteArray>
#include <string>
#include <string_view>

#include "engine/html/HtmlSanitizer.h"

class QWebEngineProfile;

namespace client::room {

// The address of a chat view's document.
inline constexpr char kChatViewUrl[] = "chamberly-chat://view/";
inline constexpr char kChatScheme[] = "chamberly-chat";

// Registers the chat views' scheme. Call it in main before the application
// object exists, in every program that shows a chat view.
void registerChatViewScheme();

// `flags` with `flag` added at the end, unless it is one of them already.
std::string WithChromiumFlag(std::string_view flags, std::string_view flag);
// Adds `flag` to QTWEBENGINE_CHROMIUM_FLAGS, keeping what it held. Before
// the first web view exists.
void AddChromiumFlag(std::string_view flag);

// The content-security rule that opens the document's head.
inline constexpr char kChatViewPolicy[] =
    "default-src 'none'; img-src file: http: https:; style-src 'unsafe-inline'; base-uri 'none'; "
    "form-action 'none'";

// The document: the art library's "template"/"html" resource, or an empty
// page (and a daily-log line) without the library, with the policy meta
// placed first in its head.
QByteArray ChatViewDocument();

// The pictures chat pages may load: what the formatter's policy keeps (the
// picture folders and the site hosts). Every other request is blocked.
void SetChatPicturePolicy(html::SanitizePolicy policy);

// The chat views' profile (off the record, created on first use, owned by
// the application object).
QWebEngineProfile* ChatViewProfile();

// Requests the filter let through and blocked, since the process started
// (for tests and logs).
struct ChatRequestCounts {
  int allowed = 0;
  int blocked = 0;
};
ChatRequestCounts ChatRequestCountsNow();

}  // namespace client::room
