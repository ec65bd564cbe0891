// Text with picture tokens both ways: which tokens become pictures, what
// stays literal, line ends, the names that are never looked up, and the
// written text.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "client/room/chat/EmoticonCodec.h"

namespace client::room {
namespace {

using Kind = EmoticonItem::Kind;

// These helpers build the expected items. The third field is true only for a picture that moves,
// so text, breaks and still pictures carry false.
EmoticonItem T(std::u16string s) { return {Kind::Text, std::move(s), false}; }
// A break keeps the characters it was read from, so CR, LF and CRLF give three different items.
// The default is CRLF.
EmoticonItem B(std::u16string s = u"\r\n") { return {Kind::Break, std::move(s), false}; }
EmoticonItem Gif(std::u16string s) { return {Kind::Picture, std::move(s), true}; }
EmoticonItem Still(std::u16string s) { return {Kind::Picture, std::move(s), false}; }

// A folder holding 12.gif, 3.gif and a.png; it records every path asked.
struct Folder {
  std::vector<std::u16string> asked;
  EmoticonCodec::Exists exists() {
    // The callback holds a pointer to this Folder, so the Folder has to outlive the Decode call
    // that uses it.
    return [this](const std::u16string& path) {
      asked.push_back(path);
      // Paths are compared exactly, so "emo/3.GIF" or a name with a leading blank counts as
      // missing.
      static const std::set<std::u16string> files = {u"emo/12.gif", u"emo/3.gif", u"emo/a.png"};
      return files.contains(path);
    };
  }
};

struct DecodeCase {
  const char* what;
  std::u16string text;
  std::vector<EmoticonItem> items;
};

TEST(EmoticonCodec, DecodeFollowsTheTokenRule) {
  // Neighbouring literal pieces come back as one Text item: "a[9.gif]b" is one item, not three. In
  // "[[3.gif]" the token opens at the first bracket, so the name asked for is "[3.gif", which the
  // folder lacks, and the whole run stays text. A U+FFFC inside a name is dropped before the
  // lookup, so that token still finds 3.gif.
  const std::vector<DecodeCase> cases = {
      {"word, picture, word keeps the blanks", u"hi [3.gif] there",
       {T(u"hi "), Gif(u"3.gif"), T(u" there")}},
      {"a picture alone", u"[12.gif]", {Gif(u"12.gif")}},
      {"two adjacent pictures", u"[3.gif][3.gif]", {Gif(u"3.gif"), Gif(u"3.gif")}},
      {"a missing file stays literal with its neighbours", u"a[9.gif]b", {T(u"a[9.gif]b")}},
      {"an unclosed bracket", u"a[3.gif", {T(u"a[3.gif")}},
      {"a lone closing bracket", u"a]b[3.gif]", {T(u"a]b"), Gif(u"3.gif")}},
      {"a bracket inside a token names \"[3.gif\"", u"[[3.gif]", {T(u"[[3.gif]")}},
      {"an empty token names the folder", u"[]x", {T(u"[]x")}},
      {"a static picture", u"x[a.png]y", {T(u"x"), Still(u"a.png"), T(u"y")}},
      {"names are taken as they are", u"[3.GIF][ 3.gif]", {T(u"[3.GIF][ 3.gif]")}},
      {"CR, LF and CRLF each give one break", u"a\rb\nc\r\nd\n\re",
       {T(u"a"), B(u"\r"), T(u"b"), B(u"\n"), T(u"c"), B(u"\r\n"), T(u"d"), B(u"\n"), B(u"\r"),
        T(u"e")}},
      {"a break inside a literal token", u"[x\ny]", {T(u"[x"), B(u"\n"), T(u"y]")}},
      {"U+FFFC is never text", u"a\uFFFCb[3.gif]\uFFFC", {T(u"ab"), Gif(u"3.gif")}},
      {"nor part of a name", u"[3.g\uFFFCif]", {Gif(u"3.gif")}},
      {"empty", u"", {}},
  };
  for (const DecodeCase& c : cases) {
    Folder folder;
    EXPECT_EQ(EmoticonCodec::Decode(c.text, u"emo", folder.exists()), c.items) << c.what;
  }
}

TEST(EmoticonCodec, OnlyPlainNamesInTheFolderAreLookedUp) {
  Folder folder;
  std::u16string text = u"[../x.gif][/etc/passwd][a\\b][.][..][x\u0001.gif][?.gif][3.gif]";
  // A u"" literal cannot spell half a surrogate pair, so the only '?' in the text is swapped for
  // one here.
  text[text.find(u'?')] = char16_t(0xD800);  // a lone surrogate
  const auto items = EmoticonCodec::Decode(text, u"emo/", folder.exists());
  // Seven of the eight tokens are refused before the callback runs. The slash already ending
  // "emo/" is not doubled in the path.
  EXPECT_EQ(folder.asked, std::vector<std::u16string>{u"emo/3.gif"});
  // The seven refused tokens join into a single Text item, and the picture follows it.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1], Gif(u"3.gif"));

  // Without a folder nothing is looked up, not even in the working directory.
  Folder none;
  EXPECT_EQ(EmoticonCodec::Decode(u"[3.gif]", u"", none.exists()),
            std::vector<EmoticonItem>{T(u"[3.gif]")});
  EXPECT_TRUE(none.asked.empty());
}

TEST(EmoticonCodec, PlainNameRule) {
  EXPECT_TRUE(EmoticonCodec::IsPlainName(u"3.gif"));
  EXPECT_TRUE(EmoticonCodec::IsPlainName(u"[x"));
  // A name is refused for its dots only when it is exactly "." or "..".
  EXPECT_TRUE(EmoticonCodec::IsPlainName(u"...gif"));
  EXPECT_TRUE(EmoticonCodec::IsPlainName(u"笑\U0001F600.gif"));
  // The limit is counted in UTF-8 bytes. These letters take one byte each, so 255 fit and 256 do
  // not.
  EXPECT_TRUE(EmoticonCodec::IsPlainName(std::u16string(255, u'a')));
  EXPECT_FALSE(EmoticonCodec::IsPlainName(std::u16string(256, u'a')));
  // 85 three-byte characters are 255 bytes; one more is too long.
  EXPECT_TRUE(EmoticonCodec::IsPlainName(std::u16string(85, u'笑')));
  EXPECT_FALSE(EmoticonCodec::IsPlainName(std::u16string(86, u'笑')));
  const std::u16string low(1, char16_t(0xDC00));
  const std::u16string high(1, char16_t(0xD800));
  // The lone halves cover three places: a low half with nothing before it, a high half at the end,
  // and a high half followed by an ordinary letter.
  for (const std::u16string& bad : {std::u16string(), std::u16string(u"."), std::u16string(u".."),
                                    std::u16string(u"a/b"), std::u16string(u"a\\b"),
                                    std::u16string(u"\u007F"), std::u16string(u"\u0085x"),
                                    std::u16string(u"x\u001F"), low, u"a" + high, high + u"a"}) {
    // The length is printed instead of the name, because some of these names are not valid UTF-16.
    EXPECT_FALSE(EmoticonCodec::IsPlainName(bad)) << bad.size();
  }
}

TEST(EmoticonCodec, TenThousandOpeningBracketsStayLiteralInOneAsk) {
  Folder folder;
  const std::u16string many(10000, u'[');
  EXPECT_EQ(EmoticonCodec::Decode(many, u"emo", folder.exists()),
            std::vector<EmoticonItem>{T(many)});
  EXPECT_TRUE(folder.asked.empty());
  // Closed at the end: one token, its name too long to look up.
  EXPECT_EQ(EmoticonCodec::Decode(many + u"]", u"emo", folder.exists()),
            std::vector<EmoticonItem>{T(many + u"]")});
  EXPECT_TRUE(folder.asked.empty());
  // A short run closed at the end is one plain name, asked once, never once
  // per bracket.
  const std::u16string few(200, u'[');
  // The name is the 199 brackets after the first one, within 255 bytes, so it may be asked for.
  // Starting again at each bracket would make the number of lookups grow with the run.
  EXPECT_EQ(EmoticonCodec::Decode(few + u"]", u"emo", folder.exists()),
            std::vector<EmoticonItem>{T(few + u"]")});
  EXPECT_EQ(folder.asked.size(), 1u);
}

TEST(EmoticonCodec, EncodeWritesAnimatedTokensTrimsAndEndsLinesWithCrLf) {
  struct Case {
    const char* what;
    std::vector<EmoticonItem> items;
    std::u16string text;
  };
  // Trimming works on the joined text, not on single items. In the third case the items join to
  // CRLF, blanks, "a", CRLF, "b", CRLF, a blank and CRLF; cutting both ends leaves "a", CRLF, "b".
  const std::vector<Case> cases = {
      {"word, picture, word", {T(u"hi "), Gif(u"3.gif"), T(u" there")}, u"hi [3.gif] there"},
      {"a static picture writes nothing", {T(u"a"), Still(u"a.png"), T(u"b")}, u"ab"},
      {"trimmed at both ends, breaks as CRLF",
       {B(u"\n"), T(u" \t a"), B(u"\r"), T(u"b"), B(u"\n"), T(u" "), B(u"\r\n")}, u"a\r\nb"},
      {"a picture keeps the blanks around it trimmed off", {T(u"  "), Gif(u"12.gif"), T(u"\n ")},
       u"[12.gif]"},
      {"U+FFFC is never written", {T(u"a\uFFFC"), Gif(u"3.gif")}, u"a[3.gif]"},
      {"only blanks", {T(u" \t"), B()}, u""},
  };
  for (const Case& c : cases) EXPECT_EQ(EmoticonCodec::Encode(c.items), c.text) << c.what;
}

TEST(EmoticonCodec, RoundTripOverGifs) {
  Folder folder;
  const std::u16string text = u"你好[3.gif] 世界\r\n[12.gif][12.gif][x]end";
  const auto items = EmoticonCodec::Decode(text, u"emo", folder.exists());
  // The text comes back unchanged because its break is already CRLF, its ends have no blanks and
  // its pictures are GIFs. "[x]" is not in the folder and passes through as text.
  EXPECT_EQ(EmoticonCodec::Encode(items), text);
  EXPECT_EQ(EmoticonCodec::Decode(EmoticonCodec::Encode(items), u"emo", folder.exists()), items);
}

TEST(EmoticonCodec, GifNamesAndPaths) {
  // The ending is matched without regard to case, and the dot is part of it.
  EXPECT_TRUE(EmoticonCodec::IsGifName(u"a.GiF"));
  EXPECT_FALSE(EmoticonCodec::IsGifName(u"gif"));
  EXPECT_FALSE(EmoticonCodec::IsGifName(u"a.gifs"));
  EXPECT_EQ(EmoticonCodec::JoinPath(u"/e", u"1.gif"), u"/e/1.gif");
  EXPECT_EQ(EmoticonCodec::JoinPath(u"/e/", u"1.gif"), u"/e/1.gif");
  EXPECT_EQ(EmoticonCodec::JoinPath(u"e\\", u"1.gif"), u"e\\1.gif");
}

}  // namespace
}  // namespace client::room
