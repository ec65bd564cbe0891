#include "client/room/chat/RichEditEx.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDataStream>
#include <QFileInfo>
#include <QIODevice>
#include <QImageReader>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMovie>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextImageFormat>
#include <QUrl>

#include "client/base/DailyLog.h"
#include "client/room/chat/ChatInput.h"
#include "common/Color.h"

namespace client::room {
namespace {

// Where a picture character keeps what it shows.
enum PictureProperty {
  kPictureKind = QTextFormat::UserProperty + 1,  // 1 moving GIF, 2 still
  kPictureName,
  kPicturePath,
};
constexpr int kKindGif = 1;
constexpr int kKindStill = 2;

std::u16string U16(const QString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size()));
}
QString Q(std::u16string_view s) {
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

QUrl GifUrl(const QString& path) { return QUrl(QStringLiteral("chamberly-gif:") + path); }

// A document for turning pasted HTML into text that never loads what the
// HTML points at.
class NoFetchDocument final : public QTextDocument {
 protected:
  QVariant loadResource(int, const QUrl&) override { return {}; }
};

QImage FitPasted(const QImage& image) {
  const int side = RichEditEx::kPastedImageSide;
  if (image.width() <= side && image.height() <= side) return image;
  return image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

MovieCache& MovieCache::Instance() {
  static MovieCache cache;
  return cache;
}

std::shared_ptr<QMovie> MovieCache::Acquire(const QString& path) {
  if (auto live = movies_.value(path).lock()) return live;
  auto* movie = new QMovie(path);
  if (!movie->isValid() || movie->frameCount() == 0 || !movie->jumpToFrame(0)) {
    delete movie;
    return nullptr;
  }
  std::shared_ptr<QMovie> shared(movie, [this, path](QMovie* m) {
    movies_.remove(path);
    delete m;
  });
  movies_.insert(path, shared);
  movie->start();
  return shared;
}

RichEditEx::RichEditEx(QWidget* parent) : QTextEdit(parent) {
  setTabChangesFocus(true);
  setAcceptRichText(true);
  resize(185, 89);
}

RichEditEx::~RichEditEx() = default;

void RichEditEx::Log(const std::string& line) const {
  if (log_) {
    log_(line);
  } else {
    WriteDailyLog(line);
  }
}

int RichEditEx::Length() const { return document()->characterCount() - 1; }

std::shared_ptr<QMovie> RichEditEx::MovieOf(const QString& path) const { return movies_.value(path); }

void RichEditEx::AddMovie(const QString& path, const std::shared_ptr<QMovie>& movie) {
  if (movies_.contains(path)) return;
  movies_.insert(path, movie);
  const QUrl url = GifUrl(path);
  document()->addResource(QTextDocument::ImageResource, url, movie->currentImage());
  // A new frame only swaps the image: the format fixes the size, so nothing
  // is laid out again.
  QObject::connect(movie.get(), &QMovie::frameChanged, this, [this, url, m = movie.get()] {
    document()->addResource(QTextDocument::ImageResource, url, m->currentImage());
    viewport()->update();
  });
}

int RichEditEx::InsertPieces(const std::vector<Piece>& pieces) {
  QTextCursor cursor = textCursor();
  cursor.beginEditBlock();
  cursor.removeSelectedText();
  int room = Limit() - Length();
  int inserted = 0;
  for (const Piece& piece : pieces) {
    if (room <= 0) break;
    switch (piece.kind) {
      case Piece::Kind::Text: {
        const std::u16string_view text(reinterpret_cast<const char16_t*>(piece.text.utf16()),
                                       static_cast<size_t>(piece.text.size()));
        const size_t n = FitUnits(text, static_cast<size_t>(room));
        if (n == 0) {
          room = 0;
          break;
        }
        cursor.insertText(piece.text.left(static_cast<qsizetype>(n)));
        room -= static_cast<int>(n);
        inserted += static_cast<int>(n);
        break;
      }
      case Piece::Kind::Break:
        cursor.insertBlock();
        --room;
        ++inserted;
        break;
      case Piece::Kind::Gif: {
        auto movie = MovieCache::Instance().Acquire(piece.path);
        if (!movie) break;
        AddMovie(piece.path, movie);
        QTextImageFormat format;
        format.setName(GifUrl(piece.path).toString());
        format.setWidth(movie->currentImage().width());
        format.setHeight(movie->currentImage().height());
        format.setVerticalAlignment(QTextCharFormat::AlignBottom);
        format.setProperty(kPictureKind, kKindGif);
        format.setProperty(kPictureName, piece.text);
        format.setProperty(kPicturePath, piece.path);
        cursor.insertImage(format);
        --room;
        ++inserted;
        break;
      }
      case Piece::Kind::Still: {
        if (piece.image.isNull()) break;
        const QUrl url(QStringLiteral("chamberly-still:%1").arg(++still_serial_));
        document()->addResource(QTextDocument::ImageResource, url, piece.image);
        QTextImageFormat format;
        format.setName(url.toString());
        format.setWidth(piece.image.width());
        format.setHeight(piece.image.height());
        format.setVerticalAlignment(QTextCharFormat::AlignBottom);
        format.setProperty(kPictureKind, kKindStill);
        format.setProperty(kPictureName, piece.text);
        cursor.insertImage(format);
        --room;
        ++inserted;
        break;
      }
    }
  }
  cursor.endEditBlock();
  cursor.clearSelection();
  setTextCursor(cursor);
  ensureCursorVisible();
  return inserted;
}

void RichEditEx::InsertPlain(const QString& text) {
  const std::u16string clean = CleanInputText(U16(text));
  if (clean.empty()) return;
  // insertText makes a block of every LF, so the whole text goes in at once.
  InsertPieces({Piece{Piece::Kind::Text, Q(clean), {}, {}}});
}

bool RichEditEx::InsertGif(const QString& file_name) {
  if (file_name.isEmpty()) {
    Log("rich edit: no GIF file named");
    return false;
  }
  if (Length() - textCursor().selectedText().size() >= Limit()) {
    Log("rich edit: input full, " + file_name.toStdString() + " not inserted");
    return false;
  }
  // Held across the insertion, so the file is decoded once.
  const auto movie = MovieCache::Instance().Acquire(file_name);
  if (!movie) {
    Log("rich edit: " + file_name.toStdString() + " is no GIF that decodes");
    return false;
  }
  return InsertPieces({Piece{Piece::Kind::Gif, QFileInfo(file_name).fileName(), file_name, {}}}) == 1;
}

bool RichEditEx::InsertBitmap(const QImage& image) {
  if (image.isNull()) return false;
  return InsertPieces({Piece{Piece::Kind::Still, {}, {}, image.copy()}}) == 1;
}

void RichEditEx::InsertImage(const QString& file_name) {
  const QFileInfo info(file_name);
  if (!info.isFile()) return;
  if (info.suffix().toLower() == QStringLiteral("gif")) {
    InsertGif(file_name);
    return;
  }
  InsertPieces({Piece{Piece::Kind::Still, info.fileName(), {}, QImage(file_name)}});
}

std::vector<RichEditEx::Piece> RichEditEx::PiecesOf(const QString& token_text) const {
  const std::u16string folder = U16(file_path_);
  const auto items = EmoticonCodec::Decode(U16(token_text), folder, &EmoticonCodec::RegularFileExists);
  std::vector<Piece> pieces;
  pieces.reserve(items.size());
  for (const EmoticonItem& item : items) {
    switch (item.kind) {
      case EmoticonItem::Kind::Text: {
        const std::u16string clean = CleanInputText(item.text);
        if (!clean.empty()) pieces.push_back({Piece::Kind::Text, Q(clean), {}, {}});
        break;
      }
      case EmoticonItem::Kind::Break:
        pieces.push_back({Piece::Kind::Break, {}, {}, {}});
        break;
      case EmoticonItem::Kind::Picture: {
        const QString path = Q(EmoticonCodec::JoinPath(folder, item.text));
        if (item.animated) {
          pieces.push_back({Piece::Kind::Gif, Q(item.text), path, {}});
        } else {
          pieces.push_back({Piece::Kind::Still, Q(item.text), {}, QImage(path)});
        }
        break;
      }
    }
  }
  return pieces;
}

void RichEditEx::SetTextEx(const QString& value) { InsertPieces(PiecesOf(value)); }

std::vector<EmoticonItem> RichEditEx::Items(int from, int to) const {
  std::vector<EmoticonItem> items;
  auto text = [&](const QString& s) {
    if (s.isEmpty()) return;
    if (!items.empty() && items.back().kind == EmoticonItem::Kind::Text) {
      items.back().text += U16(s);
    } else {
      items.push_back({EmoticonItem::Kind::Text, U16(s), false});
    }
  };
  for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= to;
       block = block.next()) {
    if (block.position() > from) items.push_back({EmoticonItem::Kind::Break, u"\r\n", false});
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const int start = std::max(from, fragment.position());
      const int end = std::min(to, fragment.position() + fragment.length());
      if (start >= end) continue;
      const QTextCharFormat format = fragment.charFormat();
      if (format.isImageFormat()) {
        // Adjacent equal pictures share one fragment: one picture per unit.
        const int kind = format.intProperty(kPictureKind);
        const std::u16string name = U16(format.stringProperty(kPictureName));
        for (int i = start; i < end; ++i) {
          items.push_back({EmoticonItem::Kind::Picture, name, kind == kKindGif});
        }
        continue;
      }
      QString chunk = fragment.text().mid(start - fragment.position(), end - start);
      chunk.replace(QChar::LineSeparator, QChar(u'\n'));
      const qsizetype line = chunk.indexOf(u'\n');
      if (line < 0) {
        text(chunk);
        continue;
      }
      const QStringList lines = chunk.split(u'\n');
      for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) items.push_back({EmoticonItem::Kind::Break, u"\r\n", false});
        text(lines[i]);
      }
    }
  }
  return items;
}

QString RichEditEx::GetTextEx() const { return Q(EmoticonCodec::Encode(Items(0, Length()))); }

int RichEditEx::GetOleCount() const {
  int count = 0;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      if (it.fragment().charFormat().isImageFormat()) count += it.fragment().length();
    }
  }
  return count;
}

void RichEditEx::Clear() {
  clear();
  for (auto it = movies_.begin(); it != movies_.end(); ++it) {
    QObject::disconnect(it.value().get(), nullptr, this, nullptr);
  }
  movies_.clear();
  document()->clear();
  document()->setModified(false);
}

void RichEditEx::SetContentFont(const QFont& font, const QColor& colour) {
  QTextCharFormat format;
  format.setFont(font);
  format.setForeground(colour);
  document()->setDefaultFont(font);
  QTextCursor all(document());
  all.select(QTextCursor::Document);
  all.mergeCharFormat(format);
  mergeCurrentCharFormat(format);
}

void RichEditEx::SetInputFont(const common::TSysFontStyle& style) {
  const std::u16string name = style.FontName.str();
  QFont font(Q(TrimBlanks(name)));
  font.setPointSize(InputPointSize(style.FontSize));
  font.setBold(style.fsBold);
  font.setItalic(style.fsItalic);
  font.setUnderline(style.fsUnderline);
  SetContentFont(font, QColor::fromRgb(common::bgr_to_rgb(style.FontColor.get())));
}

void RichEditEx::keyPressEvent(QKeyEvent* event) {
  if (key_press_ && key_press_(*event)) return;
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    InsertPieces({Piece{Piece::Kind::Break, {}, {}, {}}});
    event->accept();
    return;
  }
  const QString typed = event->text();
  const bool printable =
      !typed.isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) &&
      std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.unicode() >= 0x20 && c != QChar(0x7F); });
  if (printable) {
    InsertPlain(typed);
    event->accept();
    return;
  }
  QTextEdit::keyPressEvent(event);
}

void RichEditEx::inputMethodEvent(QInputMethodEvent* event) {
  if (event->commitString().isEmpty()) {
    QTextEdit::inputMethodEvent(event);
    return;
  }
  const QString commit = event->commitString();
  QInputMethodEvent rest(event->preeditString(), event->attributes());
  rest.setCommitString({}, event->replacementStart(), event->replacementLength());
  QTextEdit::inputMethodEvent(&rest);
  InsertPlain(commit);
  event->accept();
}

QMenu* RichEditEx::OwnMenu() {
  if (!menu_) {
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("RPopoMenu"));
    const struct {
      const char* name;
      QString caption;
      std::function<void()> act;
    } items[] = {
        {"NRCopy", QStringLiteral("复制(&Ctrl+C)"), [this] { copy(); }},
        {"NRCut", QStringLiteral("剪切(&Ctrl+X)"), [this] { cut(); }},
        {"NRPast", QStringLiteral("粘贴(&Ctrl+V)"), [this] { paste(); }},
        {"NRSelAll", QStringLiteral("全选(&Ctrl+A)"), [this] { selectAll(); }},
    };
    for (const auto& item : items) {
      QAction* action = menu_->addAction(item.caption);
      action->setObjectName(QString::fromLatin1(item.name));
      QObject::connect(action, &QAction::triggered, this, item.act);
    }
  }
  const QList<QAction*> actions = menu_->actions();
  const QString selected = textCursor().selectedText();
  const QMimeData* clip = QApplication::clipboard()->mimeData();
  actions[0]->setEnabled(!selected.isEmpty());
  actions[1]->setEnabled(!selected.isEmpty() && !isReadOnly());
  actions[2]->setEnabled(clip && clip->hasText() && !isReadOnly());
  actions[3]->setEnabled(document()->toPlainText() != selected);
  return menu_;
}

void RichEditEx::contextMenuEvent(QContextMenuEvent* event) {
  OwnMenu()->popup(event->globalPos());
  event->accept();
}

bool RichEditEx::canInsertFromMimeData(const QMimeData* source) const {
  return source->hasFormat(QString::fromLatin1(kFragmentMime)) || source->hasImage() ||
         source->hasHtml() || source->hasText();
}

// Our own fragment: the items of a copied range, pictures included. Moving
// pictures come back only by a plain name in this input's folder; still ones
// carry their image, cut to the pasted size.
void RichEditEx::insertFromMimeData(const QMimeData* source) {
  const QString fragment_mime = QString::fromLatin1(kFragmentMime);
  if (source->hasFormat(fragment_mime)) {
    QDataStream in(source->data(fragment_mime));
    quint32 count = 0;
    in >> count;
    std::vector<Piece> pieces;
    const std::u16string folder = U16(file_path_);
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
      qint32 kind = 0;
      QString text;
      QImage image;
      in >> kind >> text;
      if (kind == kKindStill) in >> image;
      if (in.status() != QDataStream::Ok) break;
      if (kind == 0) {
        pieces.push_back({Piece::Kind::Text, Q(CleanInputText(U16(text))), {}, {}});
      } else if (kind == -1) {
        pieces.push_back({Piece::Kind::Break, {}, {}, {}});
      } else if (kind == kKindGif) {
        const std::u16string name = U16(text);
        const std::u16string path = EmoticonCodec::JoinPath(folder, name);
        if (!folder.empty() && EmoticonCodec::IsPlainName(name) &&
            EmoticonCodec::RegularFileExists(path)) {
          pieces.push_back({Piece::Kind::Gif, text, Q(path), {}});
        } else {
          pieces.push_back({Piece::Kind::Text, Q(CleanInputText(U16('[' + text + ']'))), {}, {}});
        }
      } else if (kind == kKindStill) {
        pieces.push_back({Piece::Kind::Still, {}, {}, FitPasted(image)});
      }
    }
    InsertPieces(pieces);
    return;
  }
  if (source->hasImage()) {
    const QImage image = qvariant_cast<QImage>(source->imageData());
    if (!image.isNull()) InsertPieces({Piece{Piece::Kind::Still, {}, {}, FitPasted(image)}});
    return;
  }
  if (source->hasHtml() && !source->hasText()) {
    NoFetchDocument doc;
    doc.setHtml(source->html());
    InsertPlain(doc.toPlainText());
    return;
  }
  if (source->hasText()) InsertPlain(source->text());
}

QMimeData* RichEditEx::createMimeDataFromSelection() const {
  const QTextCursor cursor = textCursor();
  const int from = cursor.selectionStart();
  const int to = cursor.selectionEnd();
  auto* data = new QMimeData;
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  const auto items = Items(from, to);
  out << quint32(items.size());
  // Still pictures carry their image: find them in order in the range.
  std::vector<QImage> stills;
  for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= to;
       block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      const QTextCharFormat format = f.charFormat();
      if (!format.isImageFormat() || format.intProperty(kPictureKind) != kKindStill) continue;
      const QImage image = qvariant_cast<QImage>(
          document()->resource(QTextDocument::ImageResource, QUrl(format.toImageFormat().name())));
      for (int i = std::max(from, f.position()); i < std::min(to, f.position() + f.length()); ++i) {
        stills.push_back(image);
      }
    }
  }
  size_t still = 0;
  for (const EmoticonItem& item : items) {
    switch (item.kind) {
      case EmoticonItem::Kind::Text:
        out << qint32(0) << Q(item.text);
        break;
      case EmoticonItem::Kind::Break:
        out << qint32(-1) << QString();
        break;
      case EmoticonItem::Kind::Picture:
        if (item.animated) {
          out << qint32(kKindGif) << Q(item.text);
        } else {
          out << qint32(kKindStill) << Q(item.text) << (still < stills.size() ? stills[still] : QImage());
          ++still;
        }
        break;
    }
  }
  data->setData(QString::fromLatin1(kFragmentMime), bytes);
  data->setText(Q(EmoticonCodec::Encode(items)));
  return data;
}

}  // namespace client::room
