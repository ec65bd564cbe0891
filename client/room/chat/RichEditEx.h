#pragma once

// The room's text input: text mixed with pictures. A picture is one U+FFFC
// character whose image format keeps its kind (moving GIF or still), its file
// name and path. GIFs move through MovieCache: one QMovie per file, shared by
// every input; a new frame swaps the image resource and repaints without a
// new layout. For sending and storing the content is text with "[name]"
// tokens (GetTextEx); such text comes back in with SetTextEx.
//
// Every way in (typing, input methods, paste, drop, SetTextEx, InsertGif,
// InsertBitmap) goes through one insertion that removes control characters
// and holds MaxLength, a picture counting as one character.

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QTextEdit>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/room/chat/EmoticonCodec.h"
#include "common/Records.h"

class QMenu;
class QMovie;

namespace client::room {

// One counted QMovie per GIF path, shared by all inputs of the program; a
// movie ends with its last holder. User-interface thread only.
class MovieCache {
 public:
  static MovieCache& Instance();
  // The running movie of the file, or null when it does not decode.
  std::shared_ptr<QMovie> Acquire(const QString& path);
  // How many files have a live movie (tests and the benchmark).
  int size() const { return static_cast<int>(movies_.size()); }

 private:
  QHash<QString, std::weak_ptr<QMovie>> movies_;
};

class RichEditEx : public QTextEdit {
 public:
  static constexpr int kDefaultLimit = 16777215;
  // The largest side of a pasted or dropped image; bigger ones are scaled down.
  static constexpr int kPastedImageSide = 512;
  // The clipboard format that keeps pictures between our inputs.
  static constexpr const char* kFragmentMime = "application/x-chamberly-chat-fragment";

  explicit RichEditEx(QWidget* parent = nullptr);
  ~RichEditEx() override;

  // The folder token names are resolved in. Empty (the default): no token
  // becomes a picture.
  void SetFilePath(const QString& folder) { file_path_ = folder; }
  const QString& FilePath() const { return file_path_; }

  // Characters the content may hold; 0 is 16,777,215. A picture counts one.
  void SetMaxLength(int max_length) { max_length_ = max_length; }
  int MaxLength() const { return max_length_; }
  int Limit() const { return max_length_ > 0 ? max_length_ : kDefaultLimit; }
  // The content's length as the limit counts it.
  int Length() const;

  // A moving picture from a GIF file at the selection. False, with a daily-log
  // line and nothing inserted, for an empty path, a file that does not decode
  // or a full input.
  bool InsertGif(const QString& file_name);
  // A still picture (a copy of the image) at the selection; false when the
  // image is null or the input is full.
  bool InsertBitmap(const QImage& image);
  // Nothing for a missing file; a ".gif" moves, any other picture is still.
  void InsertImage(const QString& file_name);

  // The content as text with tokens: a moving picture is "[" + its file
  // name + "]", a still one gives nothing; trimmed; CRLF per line break.
  QString GetTextEx() const;
  // Text with tokens at the selection, in text order, nothing left selected.
  void SetTextEx(const QString& value);
  // How many pictures the content holds.
  int GetOleCount() const;

  // Empties the content, lets go of its movies, resets the modified flag.
  void Clear();

  // The whole content and what is typed next take this font and colour.
  void SetContentFont(const QFont& font, const QColor& colour);
  // The same from a stored style: the trimmed name, two points less than its
  // size (6 to 72), its BGR colour and its styles.
  void SetInputFont(const common::TSysFontStyle& style);

  // The own edit menu "RPopoMenu", made on first use, its items enabled for
  // the present selection and clipboard. A right click pops it up.
  QMenu* OwnMenu();

  // Called first for every key press; true swallows the key (the chat input
  // sends on Enter).
  void SetKeyPress(std::function<bool(QKeyEvent&)> handler) { key_press_ = std::move(handler); }
  // Where a failed insertion is reported; the daily log by default.
  void SetLog(std::function<void(const std::string&)> log) { log_ = std::move(log); }

  // The movies this input holds, by path (tests).
  std::shared_ptr<QMovie> MovieOf(const QString& path) const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
  QMimeData* createMimeDataFromSelection() const override;

 private:
  // One piece to insert: text (already cleaned), a break, or a picture.
  struct Piece {
    enum class Kind { Text, Break, Gif, Still } kind;
    QString text;   // Text: the characters; Gif/Still: the file name (may be empty)
    QString path;   // Gif: the file
    QImage image;   // Still
  };
  // Inserts the pieces at the selection in order, cut at the limit (a text
  // at a whole character). Returns how many characters went in.
  int InsertPieces(const std::vector<Piece>& pieces);
  // Text from outside: cleaned, then inserted up to the limit.
  void InsertPlain(const QString& text);
  std::vector<Piece> PiecesOf(const QString& token_text) const;
  std::vector<EmoticonItem> Items(int from, int to) const;
  void AddMovie(const QString& path, const std::shared_ptr<QMovie>& movie);
  void Log(const std::string& line) const;

  QString file_path_;
  int max_length_ = 0;
  int still_serial_ = 0;
  QHash<QString, std::shared_ptr<QMovie>> movies_;
  QMenu* menu_ = nullptr;
  std::function<bool(QKeyEvent&)> key_press_;
  std::function<void(const std::string&)> log_;
};

}  // namespace client::room
