// The room's text input without a screen: pictures as characters, tokens
// both ways, the moving GIFs, what paste and typing let in, the length limit
// on every way in, the own menu and copying between inputs.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QMovie>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextImageFormat>

#include "tests/client/room/QtTestApp.h"
#include "tests/client/room/TestGif.h"
#include "client/room/chat/RichEditEx.h"

namespace client::room {
namespace {

// Each test gets a fresh temporary folder with two GIFs of two frames, a still PNG and a file that
// only begins like a GIF. The folder is deleted with the fixture. Inputs made by Input() share one
// log, so a test that counts lines counts them over all its inputs.
class RichEditExTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApplication(); }

  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // The closing slash lets tests build a path by plain joining, as in folder_ + "3.gif".
    folder_ = dir_.path() + "/";
    ASSERT_TRUE(testing::WriteTestGif((folder_ + "3.gif").toStdString(), 24, 24,
                                      {0xFF0000, 0x00FF00}));
    ASSERT_TRUE(testing::WriteTestGif((folder_ + "12.gif").toStdString(), 20, 20,
                                      {0x0000FF, 0xFFFF00}));
    QImage png(10, 8, QImage::Format_RGB32);
    png.fill(Qt::blue);
    ASSERT_TRUE(png.save(folder_ + "a.png"));
    QFile broken(folder_ + "broken.gif");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("GIF89a not really");
  }

  // An input over the folder, logging into `log`.
  std::unique_ptr<RichEditEx> Input() {
    auto edit = std::make_unique<RichEditEx>();
    edit->SetFilePath(folder_);
    edit->SetLog([this](const std::string& line) { log.push_back(line); });
    return edit;
  }

  static void Paste(RichEditEx& edit, QMimeData* data) {
    // The clipboard takes ownership of the data, so callers pass a new object and must not delete
    // or reuse it.
    QApplication::clipboard()->setMimeData(data);
    edit.paste();
  }

  // The image formats of the content's pictures, one per picture character.
  static std::vector<QTextImageFormat> Pictures(const RichEditEx& edit) {
    std::vector<QTextImageFormat> out;
    for (QTextBlock b = edit.document()->begin(); b.isValid(); b = b.next()) {
      for (auto it = b.begin(); !it.atEnd(); ++it) {
        if (!it.fragment().charFormat().isImageFormat()) continue;
        // Neighbouring characters with an equal format merge into one fragment. "[3.gif][3.gif]"
        // can be a single fragment of length 2, and its format is then added twice.
        for (int i = 0; i < it.fragment().length(); ++i) {
          out.push_back(it.fragment().charFormat().toImageFormat());
        }
      }
    }
    return out;
  }

  QTemporaryDir dir_;
  QString folder_;
  std::vector<std::string> log;
};

TEST_F(RichEditExTest, InsertGifIsOneMovingPictureWithItsToken) {
  auto edit = Input();
  EXPECT_TRUE(edit->InsertGif(folder_ + "3.gif"));
  EXPECT_EQ(edit->GetOleCount(), 1);
  EXPECT_EQ(edit->Length(), 1);
  EXPECT_EQ(edit->GetTextEx(), "[3.gif]");
  EXPECT_EQ(edit->document()->toPlainText(), QString(QChar(0xFFFC)));
  EXPECT_TRUE(log.empty());

  // A new frame swaps the picture's image; the picture keeps its size.
  const auto movie = edit->MovieOf(folder_ + "3.gif");
  ASSERT_TRUE(movie);
  const QTextImageFormat format = Pictures(*edit).at(0);
  // The image is fetched again by name on each call, so the lambda sees whatever the last frame
  // change stored under that name.
  auto shown = [&] {
    return qvariant_cast<QImage>(
        edit->document()->resource(QTextDocument::ImageResource, QUrl(format.name())));
  };
  // While the movie is paused only the jumps below change the frame; otherwise its timer could
  // move on between a jump and the pixel read.
  movie->setPaused(true);
  ASSERT_TRUE(movie->jumpToFrame(0));
  const QRgb first = shown().pixel(5, 5);
  ASSERT_TRUE(movie->jumpToNextFrame());
  const QRgb second = shown().pixel(5, 5);
  // The test GIF was written with a red frame followed by a green one.
  EXPECT_EQ(qRed(first), 255);
  EXPECT_EQ(qGreen(second), 255);
  EXPECT_EQ(format.width(), 24);
  EXPECT_EQ(format.height(), 24);
}

TEST_F(RichEditExTest, InsertGifRefusesWhatItCannotShowAndInsertsNothing) {
  auto edit = Input();
  EXPECT_FALSE(edit->InsertGif(""));
  EXPECT_FALSE(edit->InsertGif(folder_ + "broken.gif"));
  EXPECT_FALSE(edit->InsertGif(folder_ + "missing.gif"));
  EXPECT_EQ(edit->Length(), 0);
  // Each refusal writes one line: the empty path, the unreadable file and the missing file.
  EXPECT_EQ(log.size(), 3u);
}

TEST_F(RichEditExTest, TokensComeInAsPicturesAndGoOutAsTokens) {
  struct Case {
    const char* what;
    QString in;
    int pictures;
    QString out;
  };
  // In the still picture case both blanks around the token remain, which gives two in a row. In
  // the breaks case the leading CRLF and blank and the trailing blank and LF are cut, while the
  // inner LF is written as CRLF.
  const std::vector<Case> cases = {
      {"word, picture, word", "hi [3.gif] there", 1, "hi [3.gif] there"},
      {"two equal pictures share a fragment", "[3.gif][3.gif]", 2, "[3.gif][3.gif]"},
      {"a still picture gives no token", "x [a.png] y", 1, "x  y"},
      {"missing, empty, escaping and unclosed tokens stay", "a[9.gif][][../3.gif][3.gif", 0,
       "a[9.gif][][../3.gif][3.gif"},
      {"breaks become CRLF, ends trimmed", "\r\n a\r\n[12.gif]\nb \n", 1, "a\r\n[12.gif]\r\nb"},
      {"control characters never come in", "a\x01[3.gif]\x7f", 1, "a[3.gif]"},
  };
  for (const Case& c : cases) {
    // SetTextEx adds at the caret and does not replace the content, so each case needs an empty
    // input.
    auto edit = Input();
    edit->SetTextEx(c.in);
    EXPECT_EQ(edit->GetOleCount(), c.pictures) << c.what;
    EXPECT_EQ(edit->GetTextEx(), c.out) << c.what;
    EXPECT_FALSE(edit->textCursor().hasSelection()) << c.what;
    // The caret ends after the inserted content. Length counts in document positions, where a
    // picture or a line break takes one place.
    EXPECT_EQ(edit->textCursor().position(), edit->Length()) << c.what;
  }

  // Without a folder, no token is looked up.
  RichEditEx bare;
  bare.SetTextEx("[3.gif]");
  EXPECT_EQ(bare.GetOleCount(), 0);
}

TEST_F(RichEditExTest, OneMovieServesEveryInput) {
  const QString path = folder_ + "3.gif";
  {
    // Both inputs live in this inner scope so that their holds on the movie are gone before the
    // cache is counted.
    auto a = Input();
    auto b = Input();
    a->SetTextEx("[3.gif][3.gif]");
    b->InsertGif(path);
    ASSERT_TRUE(a->MovieOf(path));
    EXPECT_EQ(a->MovieOf(path), b->MovieOf(path));
    a->Clear();
    // Clear gives up the hold of this input only, for both of its pictures; the other input keeps
    // the movie alive.
    EXPECT_FALSE(a->MovieOf(path));
    EXPECT_TRUE(b->MovieOf(path));
  }
  // The last holder gone, the movie is gone.
  EXPECT_FALSE(MovieCache::Instance().Acquire(folder_ + "broken.gif"));
  // Zero also shows that the failed Acquire of the broken file left no entry behind.
  EXPECT_EQ(MovieCache::Instance().size(), 0);
}

TEST_F(RichEditExTest, PasteTakesTextHtmlAsTextAndImagesAsStillPictures) {
  auto edit = Input();
  auto* html = new QMimeData;
  // The image address names a file that exists, so a picture would appear if HTML were inserted as
  // HTML.
  html->setHtml("<b>bold</b> <img src=\"file://" + folder_ + "a.png\"> <a href=\"http://x\">link</a>");
  Paste(*edit, html);
  // The image leaves nothing, and the blanks on either side of it stay.
  EXPECT_EQ(edit->GetTextEx(), "bold  link");
  EXPECT_EQ(edit->GetOleCount(), 0);

  edit->Clear();
  auto* big = new QMimeData;
  QImage image(4000, 3000, QImage::Format_RGB32);
  image.fill(Qt::green);
  big->setImageData(image);
  Paste(*edit, big);
  ASSERT_EQ(edit->GetOleCount(), 1);
  // The larger side is brought down to 512 and the other follows: 3000 * 512 / 4000 = 384.
  EXPECT_EQ(Pictures(*edit)[0].width(), 512);
  EXPECT_EQ(Pictures(*edit)[0].height(), 384);
  // A pasted image has no file name to write as a token, so it adds nothing to the text.
  EXPECT_EQ(edit->GetTextEx(), "");

  edit->Clear();
  auto* text = new QMimeData;
  text->setText(QString::fromUtf16(u"\u0001a\uFFFCb\r\nc"));
  Paste(*edit, text);
  // U+0001 and U+FFFC are dropped, and CRLF becomes one break. A U+FFFC let in as text would look
  // like a picture character.
  EXPECT_EQ(edit->document()->toPlainText(), "ab\nc");
  EXPECT_EQ(edit->GetOleCount(), 0);
}

TEST_F(RichEditExTest, TheLimitHoldsOnEveryWayIn) {
  auto edit = Input();
  edit->SetMaxLength(100);
  auto* text = new QMimeData;
  text->setText(QString(150, 'x'));
  Paste(*edit, text);
  EXPECT_EQ(edit->Length(), 100);
  EXPECT_FALSE(edit->InsertGif(folder_ + "3.gif"));
  EXPECT_EQ(edit->GetOleCount(), 0);
  // The cut paste and the refused picture leave one line between them.
  EXPECT_EQ(log.size(), 1u);
  // Typed keys, Enter and SetTextEx all meet a full input here, and none of them may change it.
  QTest::keyClicks(edit.get(), "yz");
  QTest::keyClick(edit.get(), Qt::Key_Return);
  edit->SetTextEx("more[3.gif]");
  EXPECT_EQ(edit->Length(), 100);
  EXPECT_EQ(edit->GetTextEx(), QString(100, 'x'));

  // A pair is never split: 99 units and a two-unit character leave 99.
  edit->Clear();
  auto* pair = new QMimeData;
  pair->setText(QString(99, 'a') + QString::fromUtf16(u"\U0001F600b"));
  Paste(*edit, pair);
  // The pair needs two units and one is free. Taking stops there, so the "b" after it, which would
  // fit, is not let in either.
  EXPECT_EQ(edit->Length(), 99);
  // A picture takes the last place; replacing a selection frees its room.
  EXPECT_TRUE(edit->InsertGif(folder_ + "3.gif"));
  EXPECT_EQ(edit->Length(), 100);
  edit->selectAll();
  // The selection frees all 100 places. The picture takes one and 99 of the 200 letters fill the
  // rest.
  edit->SetTextEx("[3.gif]" + QString(200, 'c'));
  EXPECT_EQ(edit->Length(), 100);
  EXPECT_EQ(edit->GetOleCount(), 1);

  // 0 means 16,777,215.
  edit->SetMaxLength(0);
  EXPECT_EQ(edit->Limit(), 16777215);
}

TEST_F(RichEditExTest, TypingEnterAndTheKeyHook) {
  auto edit = Input();
  QTest::keyClicks(edit.get(), "ab");
  QTest::keyClick(edit.get(), Qt::Key_Return);
  QTest::keyClicks(edit.get(), "c");
  EXPECT_EQ(edit->GetTextEx(), "ab\r\nc");
  int enters = 0;
  // Returning true swallows the key before the input handles it; false lets it through. The hook
  // is set after the first Enter, which is why that one made a line break.
  edit->SetKeyPress([&](QKeyEvent& key) {
    if (key.key() != Qt::Key_Return) return false;
    ++enters;
    return true;
  });
  QTest::keyClick(edit.get(), Qt::Key_Return);
  EXPECT_EQ(enters, 1);
  EXPECT_EQ(edit->GetTextEx(), "ab\r\nc");
  EXPECT_TRUE(edit->tabChangesFocus());
}

TEST_F(RichEditExTest, ClearEmptiesAndResetsModified) {
  auto edit = Input();
  edit->SetTextEx("a[3.gif]");
  // The flag has to be set first, or the check after Clear would prove nothing.
  EXPECT_TRUE(edit->document()->isModified());
  edit->Clear();
  EXPECT_EQ(edit->Length(), 0);
  EXPECT_EQ(edit->GetOleCount(), 0);
  EXPECT_FALSE(edit->document()->isModified());
  EXPECT_FALSE(edit->MovieOf(folder_ + "3.gif"));
  // Clear dropped the movie, so this insert has to load it again.
  EXPECT_TRUE(edit->InsertGif(folder_ + "3.gif"));
  EXPECT_EQ(edit->GetTextEx(), "[3.gif]");
}

TEST_F(RichEditExTest, OwnMenuCaptionsAndEnableRules) {
  auto edit = Input();
  // The clipboard is shared by the whole process, so text left by an earlier test would enable the
  // paste entry.
  QApplication::clipboard()->clear();
  QMenu* menu = edit->OwnMenu();
  EXPECT_EQ(menu->objectName(), "RPopoMenu");
  const QList<QAction*> a = menu->actions();
  ASSERT_EQ(a.size(), 4);
  const QStringList names = {"NRCopy", "NRCut", "NRPast", "NRSelAll"};
  const QStringList captions = {"复制(&Ctrl+C)", "剪切(&Ctrl+X)", "粘贴(&Ctrl+V)", "全选(&Ctrl+A)"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(a[i]->objectName(), names[i]);
    EXPECT_EQ(a[i]->text(), captions[i]);
  }
  // OwnMenu refreshes the enabled states and returns the same menu each time, so the actions held
  // in `a` stay valid. The order is copy, cut, paste, select all.
  auto enabled = [&] {
    edit->OwnMenu();
    return QList<bool>{a[0]->isEnabled(), a[1]->isEnabled(), a[2]->isEnabled(), a[3]->isEnabled()};
  };
  EXPECT_EQ(enabled(), (QList<bool>{false, false, false, false}));
  edit->SetTextEx("hello");
  EXPECT_EQ(enabled(), (QList<bool>{false, false, false, true}));
  a[3]->trigger();  // select all
  EXPECT_EQ(edit->textCursor().selectedText(), "hello");
  // With everything selected there is nothing more to select, so the last entry turns off while
  // copy and cut turn on.
  EXPECT_EQ(enabled(), (QList<bool>{true, true, false, false}));
  a[0]->trigger();  // copy
  EXPECT_EQ(QApplication::clipboard()->text(), "hello");
  EXPECT_EQ(enabled(), (QList<bool>{true, true, true, false}));
  a[1]->trigger();  // cut
  EXPECT_EQ(edit->Length(), 0);
  a[2]->trigger();  // paste
  a[2]->trigger();
  // The caret stands after the first paste, so the second one is appended.
  EXPECT_EQ(edit->GetTextEx(), "hellohello");
  EXPECT_EQ(edit->findChildren<QMenu*>().size(), 1);  // made once
}

TEST_F(RichEditExTest, CopyKeepsPicturesBetweenInputs) {
  auto from = Input();
  auto to = Input();
  from->SetTextEx("x[3.gif]y[a.png]");
  from->selectAll();
  from->copy();
  // The plain text for other programs has the GIF as a token and omits the still picture. Inputs
  // read a private format beside it that carries both.
  EXPECT_EQ(QApplication::clipboard()->text(), "x[3.gif]y");
  to->paste();
  EXPECT_EQ(to->GetOleCount(), 2);
  EXPECT_EQ(to->GetTextEx(), "x[3.gif]y");

  // An input without the folder gets the moving picture back as its token.
  RichEditEx bare;
  bare.paste();
  // The one picture is the still one, which travels as image data and needs no folder. The GIF
  // depends on the folder, so here its token is ordinary text.
  EXPECT_EQ(bare.GetOleCount(), 1);
  EXPECT_EQ(bare.GetTextEx(), "x[3.gif]y");
  EXPECT_EQ(bare.document()->toPlainText(), QString("x[3.gif]y") + QChar(0xFFFC));
}

// The resident size and its peak since the last reset, in bytes; the
// reset makes the peak start from now.
struct Resident {
  static long long Field(const char* name) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
      // The kernel gives the value in kB: "VmRSS: 2048 kB" yields 2048 * 1024 = 2097152. A missing
      // field or a file that does not open gives -1.
      if (line.startsWith(name)) return line.mid(int(qstrlen(name))).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
  }
  static bool ResetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
  }
};

TEST_F(RichEditExTest, PastingOurOwnFormatDecodesABoundedNumberOfPictures) {
  // 400 pictures of 512 x 512 that pack small: 1 MiB each once decoded.
  QByteArray bytes;
  {
    QDataStream out(&bytes, QIODevice::WriteOnly);
    QImage picture(512, 512, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    // The stream starts with the number of items, here one text and 400 pictures. Each item begins
    // with its kind: 0 is followed by a string, 2 by a string and an image.
    out << quint32(401) << qint32(0) << QStringLiteral("a");
    for (int i = 0; i < 400; ++i) out << qint32(2) << QString() << picture;
  }
  // The data is small on the clipboard but would take about 400 MiB if every picture were decoded,
  // so a limit on the byte size alone would not catch it.
  ASSERT_LT(bytes.size(), 4 * 1024 * 1024);
  auto edit = Input();
  auto* data = new QMimeData;
  data->setData(RichEditEx::kFragmentMime, bytes);
  // The base is read after the test data is built, so the growth measured below comes from the
  // paste.
  const long long before = Resident::Field("VmRSS:");
  ASSERT_GT(before, 0);
  ASSERT_TRUE(Resident::ResetPeak());
  Paste(*edit, data);
  // The peak is read, not the current size, because pictures decoded and then thrown away would no
  // longer show in the latter.
  const long long peak = Resident::Field("VmHWM:");
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer's shadow memory is resident too: several times what the
  // program itself takes.
  constexpr long long kGrowthLimit = 5 * 64LL * 1024 * 1024;
#else
  constexpr long long kGrowthLimit = 64LL * 1024 * 1024;
#endif
  EXPECT_LT(peak - before, kGrowthLimit) << "grew from " << before << " to " << peak;
  EXPECT_EQ(edit->GetTextEx(), "a");
  EXPECT_GT(edit->GetOleCount(), 0);
  // The paste is cut short, not refused: the text and the first pictures stay. At 1 MiB each, 20
  // pictures remain well under the growth limit.
  EXPECT_LE(edit->GetOleCount(), 20);
  // One line covers the whole cut, however many pictures were left out.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("paste"), std::string::npos) << log[0];

  // Under the budget everything comes in, in order.
  QByteArray few;
  {
    QDataStream out(&few, QIODevice::WriteOnly);
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    out << quint32(3) << qint32(2) << QString() << picture << qint32(0) << QStringLiteral("b") << qint32(2)
        << QString() << picture;
  }
  auto small = Input();
  auto* small_data = new QMimeData;
  small_data->setData(RichEditEx::kFragmentMime, few);
  // The line from the first paste is removed so that the final check speaks for the small paste
  // alone.
  log.clear();
  Paste(*small, small_data);
  EXPECT_EQ(small->GetOleCount(), 2);
  EXPECT_EQ(small->document()->toPlainText(), QString(QChar(0xFFFC)) + "b" + QChar(0xFFFC));
  EXPECT_TRUE(log.empty());
}

TEST_F(RichEditExTest, ContentFontCoversEverything) {
  auto edit = Input();
  edit->SetTextEx("ab\ncd");
  QFont font("Noto Sans CJK SC");
  font.setPointSize(16);
  font.setBold(true);
  edit->SetContentFont(font, QColor(255, 0, 0));
  // A cursor reports the format of the character before it. In "ab", break, "cd", position 1 reads
  // the "a" and position 4 the "c", one character from each line.
  for (int pos : {1, 4}) {
    QTextCursor c(edit->document());
    c.setPosition(pos);
    EXPECT_EQ(c.charFormat().font().pointSize(), 16) << pos;
    EXPECT_TRUE(c.charFormat().font().bold()) << pos;
    EXPECT_EQ(c.charFormat().foreground().color(), QColor(255, 0, 0)) << pos;
  }
  // This is the format that the next typed character gets, so new text matches the old.
  EXPECT_EQ(edit->currentCharFormat().font().pointSize(), 16);

  // A stored style: trimmed name, two points less, BGR colour, its styles.
  common::TSysFontStyle style{};
  style.FontName = u" 黑体 ";
  style.FontSize = 22;
  style.FontColor = 0x0000FF;
  style.fsItalic = true;
  edit->SetInputFont(style);
  QTextCursor c(edit->document());
  c.setPosition(2);
  EXPECT_EQ(c.charFormat().font().family(), "黑体");
  // 22 less two points is 20.
  EXPECT_EQ(c.charFormat().font().pointSize(), 20);
  EXPECT_TRUE(c.charFormat().font().italic());
  // Bold was set by the font before; the stored style replaces the whole format, so it must be
  // gone.
  EXPECT_FALSE(c.charFormat().font().bold());
  EXPECT_EQ(c.charFormat().foreground().color(), QColor(255, 0, 0));
  EXPECT_EQ(edit->currentCharFormat().font().pointSize(), 20);
}

}  // namespace
}  // namespace client::room
