#pragma once

// The program's one catcher of clicked links in its browsers, for links the
// browser's own address type cannot carry as written: a script in our own
// isolated world sees each click before the page does, cancels the ones it
// takes and reports them in a console message carrying a mark. The mark
// holds a random word made once per process that only our script's source
// holds, so no page can speak for the catcher.

#include <QString>
#include <QWebEngineScript>
#include <optional>

namespace client {

enum class CaughtLinks {
  // Links whose raw "href" begins with "vxp://" (ASCII case ignored): the
  // item pages' picks, reported exactly as written.
  Items,
  // Links whose host the browser escaped (it holds "%"): reported with the
  // host decoded (the hall's room links).
  EscapedHosts,
};

// The script for a page's profile or page (DocumentCreation, our world).
QWebEngineScript LinkCatcher(CaughtLinks kind);
// The link a console message of the catcher reports; none for any other.
std::optional<QString> CaughtLink(const QString& console_message);

}  // namespace client
