/*
 * Writes the page script that intercepts link clicks, and recognises its reports when they come
 * back as console messages. LinkCatcher builds the script around the mark, and CaughtLink returns
 * the text that follows the mark in a message. Both take it from Mark, so they agree only within
 * one process.
 */
#include "client/widgets/LinkCatcher.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

namespace client {

namespace {

const QString& Mark() {
  static const QString mark = [] {
    QString word;
    // Each 32-bit number is padded to 8 hex digits, 31 becoming 0000001f, so the word is 32 digits
    // long whatever is drawn.
    for (int i = 0; i < 4; ++i) word += QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, u'0');
    // The literal is split after the control character because its hex escape would otherwise take
    // in the c that follows.
    return QStringLiteral("\x01" "chamberly-link ") + word + u' ';
  }();
  return mark;
}

}  // namespace

QWebEngineScript LinkCatcher(CaughtLinks kind) {
  QWebEngineScript script;
  script.setWorldId(QWebEngineScript::ApplicationWorld);
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  // The mark goes in as a JSON string: it holds a control character.
  const QString mark = QString::fromUtf8(QJsonDocument(QJsonArray{Mark()}).toJson(QJsonDocument::Compact));
  // The click on a link, seen before the page's own handlers; then the rule
  // of the kind.
  const QString head = QStringLiteral("var chamberlyMark = ") + mark + QStringLiteral("[0];") +
                       QStringLiteral("document.addEventListener('click', function (e) {");
  // A click may land on an image or span inside the link, so closest walks up to the enclosing
  // one.
  const QString link = QStringLiteral(
      "  var a = e.target && e.target.closest ? e.target.closest('a[href]') : null;"
      "  if (!a) return;");
  const QString tail = QStringLiteral("}, true);");
  // Items tests the raw attribute as the page wrote it. The other kind parses a.href, because it
  // looks for escapes in the browser's form of the host: hostname a%20b with port 81 is reported
  // as a b:81.
  if (kind == CaughtLinks::Items) {
    script.setName(QStringLiteral("chamberly-items"));
    script.setRunsOnSubFrames(true);
    script.setSourceCode(head + link + QStringLiteral(
        "  var href = a.getAttribute('href') || '';"
        "  if (href.slice(0, 6).toLowerCase() !== 'vxp://') return;"
        "  e.preventDefault();"
        "  e.stopPropagation();"
        "  console.info(chamberlyMark + href);") + tail);
  } else {
    script.setName(QStringLiteral("chamberly-links"));
    script.setRunsOnSubFrames(false);
    script.setSourceCode(head + QStringLiteral("  if (e.defaultPrevented || e.button !== 0) return;") + link +
                         QStringLiteral(
        "  var u; try { u = new URL(a.href); } catch (x) { return; }"
        "  if (u.hostname.indexOf('%') < 0) return;"
        "  e.preventDefault();"
        "  var host = decodeURIComponent(u.hostname) + (u.port ? ':' + u.port : '');"
        "  console.info(chamberlyMark + u.protocol + '//' + host + u.pathname + u.search + u.hash);") + tail);
  }
  return script;
}

std::optional<QString> CaughtLink(const QString& console_message) {
  if (!console_message.startsWith(Mark())) return std::nullopt;
  return console_message.mid(Mark().size());
}

}  // namespace client
