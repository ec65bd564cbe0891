#pragma once

// What the chat view tests share: waiting on the event loop (never longer
// than the deadline, never a fixed sleep) and reading a view's document.

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTest>
#include <functional>
#include <optional>

#include "client/room/chat/ChatView.h"
#include "tests/support/EventLoopWait.h"

namespace client::room::testing {

inline constexpr int kDeadlineMs = 20000;

inline bool WaitFor(const std::function<bool()>& pred) {
  return testsupport::WaitServingEvents(pred, kDeadlineMs);
}

template <class T, class Read>
T ReadNow(Read read) {
  std::optional<T> got;
  read([&](T value) { got = std::move(value); });
  if (!WaitFor([&] { return got.has_value(); })) ADD_FAILURE() << "no answer from the page";
  return got.value_or(T{});
}

inline QStringList Lines(ChatView& v) {
  return ReadNow<QStringList>([&](auto done) { v.ReadLines(done); });
}
inline QString Html(ChatView& v) {
  return ReadNow<QString>([&](auto done) { v.ReadHtml(done); });
}
inline QVariantList Pictures(ChatView& v) {
  return ReadNow<QVariantList>([&](auto done) { v.ReadPictures(done); });
}
// The middle of an element, in the view's (and its focus proxy's) coordinates.
inline std::optional<QPoint> Middle(ChatView& v, const QString& id) {
  const QList<double> box = ReadNow<QList<double>>([&](auto done) { v.ReadRect(id, done); });
  if (box.size() != 4) return std::nullopt;
  return QPoint(static_cast<int>(box[0] + box[2] / 2), static_cast<int>(box[1] + box[3] / 2));
}

inline bool Loaded(ChatView& v) {
  return WaitFor([&] { return v.document_loaded(); });
}

}  // namespace client::room::testing
