#include "common/CommonFunctions.h"

#include <langinfo.h>
#include <locale.h>

#include <charconv>
#include <mutex>
#include <thread>
#include <vector>

#include "common/AES.h"
#include "common/AsciiText.h"
#include "common/AtomicFile.h"
#include "common/XmlHelper.h"
#include "platform/Machine.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace {

std::u16string widen(std::string_view ascii) {
  return platform::from_utf8(ascii);
}

// Non-negative decimal that fits 32 bits unsigned; nullopt otherwise.
std::optional<uint32_t> parse_u32(std::u16string_view text) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::string ascii;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    ascii += static_cast<char>(c);
  }
  uint32_t v = 0;
  const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
  if (ec != std::errc{} || end != ascii.data() + ascii.size()) return std::nullopt;
  return v;
}

// ---- the process's date and time formats

// strftime directives of the locale -> the pattern letters the program uses.
std::u16string from_strftime(std::string_view f) {
  std::u16string out;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '%' || i + 1 == f.size()) {
      out += static_cast<char16_t>(static_cast<unsigned char>(f[i]) < 0x80 ? f[i] : '?');
      continue;
    }
    char d = f[++i];
    if (d == 'E' || d == 'O' || d == '-') {  // modifiers
      if (i + 1 == f.size()) break;
      d = f[++i];
    }
    switch (d) {
      case 'Y':
        out += u"yyyy";
        break;
      case 'y':
        out += u"yy";
        break;
      case 'm':
        out += u"MM";
        break;
      case 'd':
        out += u"dd";
        break;
      case 'e':
        out += u"d";
        break;
      case 'b':
      case 'h':
        out += u"MMM";
        break;
      case 'B':
        out += u"MMMM";
        break;
      case 'a':
        out += u"ddd";
        break;
      case 'A':
        out += u"dddd";
        break;
      case 'H':
        out += u"HH";
        break;
      case 'k':
        out += u"H";
        break;
      case 'I':
        out += u"hh";
        break;
      case 'l':
        out += u"h";
        break;
      case 'M':
        out += u"mm";
        break;
      case 'S':
        out += u"ss";
        break;
      case 'p':
        out += u"tt";
        break;
      case 'D':
        out += u"MM/dd/yy";
        break;
      case 'F':
        out += u"yyyy-MM-dd";
        break;
      case 'T':
        out += u"HH:mm:ss";
        break;
      case 'R':
        out += u"HH:mm";
        break;
      case '%':
        out += u'%';
        break;
      default:
        break;  // a directive with no counterpart is left out
    }
  }
  return out.substr(0, 100);
}

struct DateTimeFormats {
  std::mutex mutex;
  std::u16string short_date, long_date, time;
};

DateTimeFormats& formats() {
  static DateTimeFormats* f = [] {
    auto* made = new DateTimeFormats;
    locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr))
      loc = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
    if (loc != static_cast<locale_t>(nullptr)) {
      made->short_date = from_strftime(nl_langinfo_l(D_FMT, loc));
      made->long_date = from_strftime(nl_langinfo_l(D_T_FMT, loc));
      made->time = from_strftime(nl_langinfo_l(T_FMT, loc));
      freelocale(loc);
    }
    return made;
  }();
  return *f;
}

}  // namespace

// ---------------------------------------------------------------- machine identifiers

std::u16string TCommonFun::GetAdapterAddress(const fs::path& root) {
  return widen(platform::adapter_address(root));
}

std::u16string TCommonFun::NBGetAdapterAddress(const fs::path& root) {
  return GetAdapterAddress(root);
}

std::u16string TCommonFun::GetIdeDiskSerialNumber(const fs::path& root) {
  return platform::from_utf8(platform::disk_serial(root));
}

// ---------------------------------------------------------------- XML files

bool TCommonFun::LoadXmlFile(const std::shared_ptr<pugi::xml_document>& doc, const fs::path& xmlFilename,
                             bool IsDecrypt) {
  if (!doc) return false;
  try {
    std::error_code ec;
    if (!fs::is_regular_file(xmlFilename, ec)) return false;
    std::string text;
    if (IsDecrypt) {
      const std::vector<uint8_t> plain = DecryptFileToBuffer(xmlFilename, AESKeyText(), kAESKey128);
      text.assign(plain.begin(), plain.end());
    } else {
      std::optional<std::string> data = ReadWholeFile(xmlFilename);
      if (!data) return false;
      text = std::move(*data);
    }
    return TXmlHelper::ParseInto(*doc, text);
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommonFun::SaveXmlFile(const std::shared_ptr<pugi::xml_document>& doc, const fs::path& xmlFilename,
                             bool IsDecrypt, mode_t mode) {
  if (!doc) return false;
  try {
    const std::string text = TXmlHelper::Serialize(*doc);
    const std::span bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (IsDecrypt) {
      EncryptBufferToFile(bytes, xmlFilename, AESKeyText(), kAESKey128, mode);
    } else {
      WriteFileAtomic(xmlFilename, bytes, mode);
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// ---------------------------------------------------------------- utilities

void TCommonFun::DelayAppTime(int ms, const std::function<void()>& pump) {
  using clock = std::chrono::steady_clock;
  const auto until = clock::now() + std::chrono::milliseconds(ms);
  while (clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (pump) pump();
  }
}

std::u16string TCommonFun::AccountVersionNum(std::u16string_view aVersion) {
  if (common::TrimBlanks(aVersion).empty()) return {};
  const uint32_t v = parse_u32(common::TrimBlanks(aVersion)).value_or(0);
  return widen(std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 0xFF) + "." +
               std::to_string((v >> 8) & 0xFF) + "." + std::to_string(v & 0xFF));
}

std::u16string TCommonFun::ProductVersion(std::u16string_view aStr) {
  std::vector<std::u16string_view> parts;
  for (size_t start = 0;;) {
    const size_t dot = aStr.find(u'.', start);
    parts.push_back(
        aStr.substr(start, dot == std::u16string_view::npos ? std::u16string_view::npos : dot - start));
    if (dot == std::u16string_view::npos) break;
    start = dot + 1;
  }
  if (parts.size() != 4) return std::u16string(aStr);
  // Unsigned, so that a first part of 128 or more gives a positive number
  // that AccountVersionNum turns back into the same a.b.c.d.
  uint32_t v = 0;
  int shift = 24;
  for (const auto part : parts) {
    v += parse_u32(part).value_or(0) << shift;
    shift -= 8;
  }
  return widen(std::to_string(v));
}

std::u16string TCommonFun::GetLongPathName(std::u16string_view ShortName) {
  return std::u16string(ShortName);
}

bool TCommonFun::DelDirectory(const fs::path& Source) {
  std::error_code ec;
  if (!fs::is_directory(Source, ec)) return false;
  fs::remove_all(Source, ec);
  return !ec;
}

std::u16string TCommonFun::GetIEVersion() {
  return {};
}
std::u16string TCommonFun::GetOSVersion() {
  return {};
}
std::u16string TCommonFun::GetEXCELVersion() {
  return {};
}

int TCommonFun::ComputeSXByYear(int aYear) {
  if (aYear < 0) return 1;
  return ((aYear % 12) + 8) % 12 + 1;
}

std::u16string TCommonFun::FormatMoney(std::u16string_view aMoney) {
  std::u16string_view sign;
  if (!aMoney.empty() && aMoney.front() == u'-') {
    sign = aMoney.substr(0, 1);
    aMoney.remove_prefix(1);
  }
  std::u16string out(sign);
  for (size_t i = 0; i < aMoney.size(); ++i) {
    if (i > 0 && (aMoney.size() - i) % 3 == 0) out += u',';
    out += aMoney[i];
  }
  return out;
}

bool TCommonFun::FindProcess(std::u16string_view AFileName, const fs::path& root) {
  return platform::find_process(platform::to_utf8(AFileName), root);
}

void TCommonFun::GetDateTimeFormat(std::u16string& ShortDate, std::u16string& LongDate,
                                   std::u16string& TimeFormat) {
  DateTimeFormats& f = formats();
  std::lock_guard lock(f.mutex);
  ShortDate = f.short_date;
  LongDate = f.long_date;
  TimeFormat = f.time;
}

void TCommonFun::SetDateTimeFormat() {
  DateTimeFormats& f = formats();
  std::lock_guard lock(f.mutex);
  f.short_date = u"yyyy-MM-dd";
  f.time = u"H:mm:ss";
}
