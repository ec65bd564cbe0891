#pragma once

// The two kinds of text the chat formatter handles, and the only ways to make
// markup. Text from a peer, a download or a list is `Plain`; it becomes markup
// only through Escape (or by being passed to Fill, which escapes it). `SafeHtml`
// is made from escaped text, the formatter's own literals and templates,
// joins of those, and FromEscaped for texts that an earlier step already wrote
// with entities. A bare std::u16string is neither, so passing one where
// markup is expected, or escaping markup a second time, does not compile.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace html {

class Plain {
 public:
  Plain() = default;
  explicit Plain(std::u16string text) : text_(std::move(text)) {}
  explicit Plain(std::u16string_view text) : text_(text) {}
  explicit Plain(const char16_t* text) : text_(text) {}

  const std::u16string& str() const { return text_; }
  bool empty() const { return text_.empty(); }

 private:
  std::u16string text_;
};

namespace detail {
struct MarkupMaker;
}

class SafeHtml {
 public:
  // The empty text.
  SafeHtml() = default;

  // For texts whose characters an earlier step already wrote as entities
  // (received chat and notice texts after the entity step, with their
  // emoticon pictures). The caller vouches for the text. A U+0000 becomes
  // U+FFFD, and direction controls are closed at its end, as in Escape.
  static SafeHtml FromEscaped(std::u16string markup);

  const std::u16string& str() const { return text_; }
  bool empty() const { return text_.empty(); }

  SafeHtml& operator+=(const SafeHtml& other) {
    text_ += other.text_;
    return *this;
  }
  friend SafeHtml operator+(SafeHtml a, const SafeHtml& b) { return a += b; }
  friend bool operator==(const SafeHtml& a, const SafeHtml& b) = default;

 private:
  explicit SafeHtml(std::u16string markup) : text_(std::move(markup)) {}

  friend SafeHtml Escape(const Plain& text);
  friend SafeHtml operator+(SafeHtml a, const Plain& b);
  friend struct detail::MarkupMaker;  // for Fill
  friend SafeHtml LinkSegment(const Plain& value);
  friend SafeHtml FileUrlPrefix(const std::filesystem::path& folder);
  friend SafeHtml FontFamily(std::u16string_view font_name);
  friend SafeHtml ColorText(std::uint32_t color);

  std::u16string text_;
};

// & < > " ' become &amp; &lt; &gt; &quot; &#39;. U+0000, which browsers drop
// and other HTML readers take for the end of the text, becomes U+FFFD.
// Direction controls (embeddings, overrides, isolates) the text opens are
// closed at its end, and closers that close nothing of its own are dropped:
// peer text cannot turn round what follows it.
SafeHtml Escape(const Plain& text);

// The text with the direction controls it opens closed at its end and
// closers that close nothing of its own dropped: for peer pieces joined into
// a longer plain text before it is escaped.
std::u16string BalanceDirection(std::u16string_view text);

// Joining plain text to markup escapes the plain text.
inline SafeHtml operator+(SafeHtml a, const Plain& b) {
  return a += Escape(b);
}

// A template literal: "%s" takes the next argument as text (markup as it is,
// plain text escaped), "%d" an integer as a signed decimal number. Every other
// character, "%" included, is copied. The count and the kinds of the
// placeholders are known at compile time.
template <std::size_t N>
struct Template {
  char16_t text[N]{};

  consteval Template(const char16_t (&literal)[N]) {  // NOLINT: built from literals only
    for (std::size_t i = 0; i < N; ++i) text[i] = literal[i];
  }

  static constexpr std::size_t size() { return N - 1; }

  constexpr bool is_placeholder(std::size_t i) const {
    return i + 1 < size() && text[i] == u'%' && (text[i + 1] == u's' || text[i + 1] == u'd');
  }

  constexpr std::size_t count() const {
    std::size_t n = 0;
    for (std::size_t i = 0; i < size(); ++i) {
      if (is_placeholder(i)) {
        ++n;
        ++i;
      }
    }
    return n;
  }

  // 's' or 'd' for placeholder k.
  constexpr char16_t kind(std::size_t k) const {
    for (std::size_t i = 0; i < size(); ++i) {
      if (is_placeholder(i)) {
        if (k == 0) return text[i + 1];
        --k;
        ++i;
      }
    }
    return u'\0';
  }
};

namespace detail {

struct MarkupMaker {
  static SafeHtml Make(std::u16string markup) { return SafeHtml(std::move(markup)); }
};

template <typename A>
concept TextArg = std::same_as<A, SafeHtml> || std::same_as<A, Plain>;

template <typename A>
concept NumberArg = std::integral<A> && !std::same_as<A, bool> && !std::same_as<A, char16_t> &&
                    !std::same_as<A, char> && !std::same_as<A, char32_t>;

template <char16_t Kind, typename A>
constexpr bool fits() {
  if constexpr (Kind == u's') return TextArg<A>;
  if constexpr (Kind == u'd') return NumberArg<A>;
  return false;
}

void append_number(std::u16string& out, long long value);

inline void append_arg(std::u16string& out, const SafeHtml& v) {
  out += v.str();
}
inline void append_arg(std::u16string& out, const Plain& v) {
  out += Escape(v).str();
}
template <NumberArg A>
void append_arg(std::u16string& out, A v) {
  append_number(out, static_cast<long long>(v));
}

}  // namespace detail

// Fills the template T with the arguments in order.
template <Template T, typename... Args>
SafeHtml Fill(const Args&... args) {
  static_assert(T.count() == sizeof...(Args), "argument count differs from the template's placeholders");
  []<std::size_t... I>(std::index_sequence<I...>) {
    static_assert((detail::fits<T.kind(I), Args>() && ...),
                  "%s takes SafeHtml or Plain, %d takes an integer");
  }
  (std::index_sequence_for<Args...>{});

  const std::u16string_view text(T.text, T.size());
  std::u16string out;
  out.reserve(text.size() + 16 * sizeof...(Args));
  std::size_t pos = 0;
  [[maybe_unused]] auto put = [&](const auto& arg) {
    std::size_t i = pos;
    while (!T.is_placeholder(i)) ++i;
    out.append(text.substr(pos, i - pos));
    detail::append_arg(out, arg);
    pos = i + 2;
  };
  (put(args), ...);
  out.append(text.substr(pos));
  return detail::MarkupMaker::Make(std::move(out));
}

// A literal piece of markup (a template without placeholders).
template <Template T>
SafeHtml Literal() {
  return Fill<T>();
}

// The font name of a peer's font record, kept to a whitelist because it lands
// inside a style attribute: ASCII letters and digits, blank, "-", "_", and the
// letters of the scripts fonts are named in; cut to 20 units; "宋体" when
// nothing is left.
std::u16string FilterFontName(std::u16string_view font_name);
SafeHtml FontFamily(std::u16string_view font_name);

// "file://", the percent-encoded UTF-8 path (everything but A-Z a-z 0-9 - . _ ~
// and "/"), then "/" when the path does not end in one.
SafeHtml FileUrlPrefix(const std::filesystem::path& folder);

// One path segment of a pseudo link, percent-encoded.
SafeHtml LinkSegment(const Plain& value);

// "#rrggbb" of a colour number whose lowest byte is red.
SafeHtml ColorText(std::uint32_t color);

// The text with characters up to and including the blank removed at both ends.
std::u16string TrimBlanks(std::u16string_view text);

}  // namespace html
