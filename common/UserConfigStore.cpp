#include "common/UserConfigStore.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <span>
#include <system_error>
#include <tuple>
#include <utility>

#include "common/AES.h"
#include "common/AsciiText.h"
#include "common/AtomicFile.h"
#include "common/CommonFunctions.h"
#include "common/DamagedFiles.h"
#include "common/XmlHelper.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace common {

namespace {

constexpr mode_t kFileMode = 0600;
constexpr mode_t kFolderMode = 0700;

using Doc = std::shared_ptr<pugi::xml_document>;

// Creates the missing folders of `folder`, each 0700.
void make_folders(const fs::path& folder) {
  fs::path p;
  for (const fs::path& part : folder) {
    p /= part;
    if (::mkdir(p.c_str(), kFolderMode) != 0 && errno != EEXIST) {
      throw std::system_error(errno, std::generic_category(), "Cannot create folder \"" + p.string() + "\"");
    }
  }
}

enum class FileState { Missing, Unreadable, Damaged, Loaded };

// Reads an encrypted XML file into `doc`, telling a missing file, one that
// cannot be read, and one read whole that does not decrypt or parse apart.
FileState read_encrypted(const fs::path& file, pugi::xml_document& doc) {
  std::error_code ec;
  const bool exists = fs::exists(file, ec);
  if (ec) return FileState::Unreadable;
  if (!exists) return FileState::Missing;
  std::optional<std::string> bytes = ReadWholeFile(file);
  if (!bytes) return FileState::Unreadable;
  std::vector<uint8_t> plain;
  try {
    plain = AESDecryptBuffer(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()),
                             AESKeyText(), kAESKey128);
  } catch (const std::exception&) {
    return FileState::Damaged;
  }
  const std::string_view text(reinterpret_cast<const char*>(plain.data()), plain.size());
  return TXmlHelper::ParseInto(doc, text) ? FileState::Loaded : FileState::Damaged;
}

// As read_encrypted, except that a file read whole that does not decrypt or
// parse (a changed key setting makes a good file look so) is moved aside and
// counts as missing, so that the caller starts a fresh one. Should the move
// fail, it stays Damaged and must not be overwritten.
FileState read_or_set_aside(const fs::path& file, pugi::xml_document& doc,
                            std::chrono::system_clock::time_point now) {
  const FileState state = read_encrypted(file, doc);
  if (state != FileState::Damaged) return state;
  doc.reset();
  return MoveDamagedAside(file, now) ? FileState::Missing : FileState::Damaged;
}

// The document of an encrypted file, or a new one when there is no file;
// throws when the file exists but cannot be read, decrypted or parsed.
Doc load_or_throw(const fs::path& file) {
  auto doc = std::make_shared<pugi::xml_document>();
  switch (read_encrypted(file, *doc)) {
    case FileState::Missing:
      return nullptr;
    case FileState::Unreadable:
      throw EUserConfigError("Cannot read \"" + file.string() + "\"");
    case FileState::Damaged:
      throw EUserConfigError("\"" + file.string() + "\" does not decrypt or parse");
    case FileState::Loaded:
      break;
  }
  return doc;
}

// For readers that fall back to defaults: the document of a whole, readable
// file, else an empty one.
Doc read_or_empty(const fs::path& file) {
  auto doc = std::make_shared<pugi::xml_document>();
  if (read_encrypted(file, *doc) != FileState::Loaded) doc->reset();
  return doc;
}

void save_encrypted(const pugi::xml_document& doc, const fs::path& file) {
  const std::string text = TXmlHelper::Serialize(doc);
  EncryptBufferToFile(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), file,
                      AESKeyText(), kAESKey128, kFileMode);
}

std::u16string decimal(std::uint32_t v) {
  return platform::from_utf8(std::to_string(v));
}

std::u16string_view font_element(TFontType t) {
  switch (t) {
    case TFontType::ftChat:
      return u"chatfont";
    case TFontType::ftNotice:
      return u"noticefont";
    case TFontType::ftHorn:
      return u"hornfont";
    case TFontType::ftWelCome:
      return u"welcomefont";
  }
  throw EUserConfigError("Unknown font type");
}

constexpr TFontType kFontTypes[] = {TFontType::ftChat, TFontType::ftNotice, TFontType::ftHorn,
                                    TFontType::ftWelCome};

// Strict conversions for the font values: a value that does not convert is an error.
std::int32_t strict_int(const TXmlHelper& h, pugi::xml_node parent, std::u16string_view name) {
  const std::u16string text = h.GetChildNodeValue(parent, name);
  if (const std::optional<std::int32_t> v = TXmlHelper::ParseInt32(common::TrimBlanks(text))) return *v;
  throw EUserConfigError("'" + platform::to_utf8(text) + "' is not a valid integer value");
}

bool strict_bool(const TXmlHelper& h, pugi::xml_node parent, std::u16string_view name) {
  const std::u16string text = h.GetChildNodeValue(parent, name);
  const std::u16string v = common::AsciiLower(common::TrimBlanks(text));
  if (v == u"true") return true;
  if (v == u"false") return false;
  if (const std::optional<std::int32_t> n = TXmlHelper::ParseInt32(v)) return *n != 0;
  throw EUserConfigError("'" + platform::to_utf8(text) + "' is not a valid boolean value");
}

// ---- location lists

// The location list read through the helper; null when missing or broken.
std::optional<TXmlHelper> load_locations(const fs::path& file) {
  std::optional<std::string> text = ReadWholeFile(file);
  if (!text) return std::nullopt;
  auto doc = std::make_shared<pugi::xml_document>();
  if (!TXmlHelper::ParseInto(*doc, *text)) return std::nullopt;
  return TXmlHelper(doc, u"");
}

// The first element `name` below `parent` in document order, then its
// following sibling elements for as long as they carry the same name.
std::vector<pugi::xml_node> run_below(const TXmlHelper& h, pugi::xml_node parent, std::u16string_view name) {
  std::vector<pugi::xml_node> out;
  if (!parent || !parent.first_child()) return out;
  const std::string tag = platform::to_utf8(name);
  for (pugi::xml_node n = h.FindNode(parent.first_child(), name); n; n = n.next_sibling()) {
    if (n.type() != pugi::node_element) continue;
    if (tag != n.name()) break;
    out.push_back(n);
  }
  return out;
}

pugi::xml_node find_country(const TXmlHelper& h, std::u16string_view CountryName) {
  for (pugi::xml_node c : run_below(h, h.GetRootNode(), u"CountryRegion")) {
    if (h.GetAttributeValue(c, u"Name") == CountryName) return c;
  }
  return {};
}

void add_names(const TXmlHelper& h, std::vector<std::u16string>& Item,
               const std::vector<pugi::xml_node>& nodes) {
  for (pugi::xml_node n : nodes) Item.push_back(h.GetAttributeValue(n, u"Name"));
}

}  // namespace

TUserConfigManager::TUserConfigManager(fs::path AFilePath, const platform::Clock& AClock)
    : FFilePath(std::move(AFilePath)), FClock(AClock) {}

fs::path TUserConfigManager::UsersFile() const {
  return FFilePath / "users.xml";
}
fs::path TUserConfigManager::AccountFolder(std::uint32_t AUserID) const {
  return FFilePath / std::to_string(AUserID);
}
fs::path TUserConfigManager::AccountFile(std::uint32_t AUserID) const {
  return AccountFolder(AUserID) / "config.xml";
}
fs::path TUserConfigManager::DeviceFile() const {
  return FFilePath / "config.xml";
}

// ---------------------------------------------------------------- in-memory settings

TRoomConfig TUserConfigManager::RoomConfig() const {
  std::lock_guard lock(FStateLock);
  return FRoomConfig;
}

void TUserConfigManager::SetRoomConfig(const TRoomConfig& AConfig) {
  std::lock_guard lock(FStateLock);
  const std::uint32_t user = FRoomConfig.UserId;
  FRoomConfig = AConfig;
  FRoomConfig.UserId = user;
}

TSysFontStyle TUserConfigManager::FontStyle(TFontType AFontType) const {
  std::lock_guard lock(FStateLock);
  switch (AFontType) {
    case TFontType::ftChat:
      return FChatFontStyle;
    case TFontType::ftNotice:
      return FNoticeFontStyle;
    case TFontType::ftHorn:
      return FHornFontStyle;
    case TFontType::ftWelCome:
      return FWelcomeFontStyle;
  }
  return {};
}

void TUserConfigManager::SetFontStyle(TFontType AFontType, const TSysFontStyle& AFontStyle) {
  std::lock_guard lock(FStateLock);
  switch (AFontType) {
    case TFontType::ftChat:
      FChatFontStyle = AFontStyle;
      break;
    case TFontType::ftNotice:
      FNoticeFontStyle = AFontStyle;
      break;
    case TFontType::ftHorn:
      FHornFontStyle = AFontStyle;
      break;
    case TFontType::ftWelCome:
      FWelcomeFontStyle = AFontStyle;
      break;
  }
}

std::int32_t TUserConfigManager::VideoDevIndex() const {
  std::lock_guard lock(FStateLock);
  return FVideoDevIndex;
}
std::u16string TUserConfigManager::VideoDevName() const {
  std::lock_guard lock(FStateLock);
  return FVideoDevName;
}
std::int32_t TUserConfigManager::AudioDevIndex() const {
  std::lock_guard lock(FStateLock);
  return FAudioDevIndex;
}
std::u16string TUserConfigManager::AudioDevName() const {
  std::lock_guard lock(FStateLock);
  return FAudioDevName;
}
void TUserConfigManager::SetVideoDevice(std::int32_t AIndex, std::u16string_view AName) {
  std::lock_guard lock(FStateLock);
  FVideoDevIndex = AIndex;
  FVideoDevName = AName;
}
void TUserConfigManager::SetAudioDevice(std::int32_t AIndex, std::u16string_view AName) {
  std::lock_guard lock(FStateLock);
  FAudioDevIndex = AIndex;
  FAudioDevName = AName;
}
TSealItem TUserConfigManager::SealItem() const {
  std::lock_guard lock(FStateLock);
  return FSealItem;
}
void TUserConfigManager::SetSealItem(const TSealItem& AItem) {
  std::lock_guard lock(FStateLock);
  FSealItem = AItem;
}

// ---------------------------------------------------------------- accounts list

int TUserConfigManager::GetUserList(std::vector<std::u16string>& AUserList, int& ANetIndex) {
  try {
    std::lock_guard file(FFileLock);
    auto doc = std::make_shared<pugi::xml_document>();
    if (read_or_set_aside(UsersFile(), *doc, FClock.now()) != FileState::Loaded) return -1;
    const TXmlHelper h(doc, u"users");
    std::vector<std::u16string> ids;
    int last = -1;
    int net = 0;
    int index = 0;
    for (const TXmlNodeObject& user : h.GetChildNodesFromRoot(u"user")) {
      ids.push_back(h.GetChildNodeValue(user.XmlNode, u"userid"));
      if (h.GetChildNodeBoolean(user.XmlNode, u"lastlogin", false)) {
        last = index;
        net = h.GetChildNodeInt32(user.XmlNode, u"nettype", 0);
      }
      ++index;
    }
    AUserList.insert(AUserList.end(), ids.begin(), ids.end());
    if (last >= 0) ANetIndex = net;
    return last;
  } catch (const std::exception&) {
    return -1;
  }
}

void TUserConfigManager::SetLastLoginUser(std::uint32_t AUserID, int ANetIndex) {
  try {
    std::lock_guard file(FFileLock);
    make_folders(FFilePath);
    const std::u16string id = decimal(AUserID);
    auto doc = std::make_shared<pugi::xml_document>();
    const FileState state = read_or_set_aside(UsersFile(), *doc, FClock.now());
    if (state == FileState::Unreadable || state == FileState::Damaged) return;
    if (state == FileState::Loaded) {
      TXmlHelper h(doc, u"users");
      bool matched = false;
      for (const TXmlNodeObject& user : h.GetChildNodesFromRoot(u"user")) {
        if (h.GetChildNodeValue(user.XmlNode, u"userid") == id) {
          h.SetChildNodeValue(user.XmlNode, u"lastlogin", u"true");
          h.SetChildNodeInt32(user.XmlNode, u"nettype", ANetIndex);
          matched = true;
        } else {
          h.SetChildNodeValue(user.XmlNode, u"lastlogin", u"false");
        }
      }
      if (!matched) {
        pugi::xml_node user = h.AddNode(u"user");
        h.SetChildNodeValue(user, u"userid", id);
        h.SetChildNodeValue(user, u"lastlogin", u"1");
        h.SetChildNodeInt32(user, u"nettype", ANetIndex);
      }
    } else {
      TXmlHelper h(u"users");
      doc = h.GetDocument();
      pugi::xml_node user = h.AddNode(u"user");
      h.SetChildNodeValue(user, u"userid", id);
      h.SetChildNodeValue(user, u"lastlogin", u"true");
      h.SetChildNodeInt32(user, u"nettype", ANetIndex);
    }
    save_encrypted(*doc, UsersFile());
  } catch (const std::exception&) {
  }
}

void TUserConfigManager::DeleteUserConfig(std::uint32_t AUserID) {
  try {
    std::lock_guard file(FFileLock);
    auto doc = std::make_shared<pugi::xml_document>();
    if (read_or_set_aside(UsersFile(), *doc, FClock.now()) != FileState::Loaded) return;
    TXmlHelper h(doc, u"users");
    const std::u16string id = decimal(AUserID);
    for (const TXmlNodeObject& user : h.GetChildNodesFromRoot(u"user")) {
      if (h.GetChildNodeValue(user.XmlNode, u"userid") == id) {
        h.DeleteNode(user.XmlNode);
        break;
      }
    }
    save_encrypted(*doc, UsersFile());
    std::error_code ec;
    fs::remove(AccountFile(AUserID), ec);
    RemoveDamagedCopies(AccountFile(AUserID));
    fs::remove(AccountFolder(AUserID), ec);  // only an empty folder goes
  } catch (const std::exception&) {
  }
}

// ---------------------------------------------------------------- login settings

void TUserConfigManager::GetUserLoginConfig(std::uint32_t AUserID, bool& ARemPwd, std::u16string& APwd,
                                            bool& AAutoLogin) {
  try {
    std::lock_guard file(FFileLock);
    auto doc = std::make_shared<pugi::xml_document>();
    switch (read_encrypted(AccountFile(AUserID), *doc)) {
      case FileState::Missing:
      case FileState::Unreadable:
        return;
      case FileState::Damaged:
        // Kept for the user (a changed key setting makes a good file look
        // damaged); without it in place the next save starts a fresh one.
        MoveDamagedAside(AccountFile(AUserID), FClock.now());
        return;
      case FileState::Loaded:
        break;
    }
    const TXmlHelper h(doc, u"config");
    bool rem = ARemPwd;
    bool autologin = AAutoLogin;
    std::u16string pwd = APwd;
    for (const TXmlNodeObject& set : h.GetChildNodesFromRoot(u"loginset")) {
      rem = h.GetChildNodeBoolean(set.XmlNode, u"rempwd", rem);
      pwd = h.GetChildNodeValue(set.XmlNode, u"password", pwd);
      autologin = h.GetChildNodeBoolean(set.XmlNode, u"autologin", autologin);
    }
    ARemPwd = rem;
    APwd = std::move(pwd);
    AAutoLogin = autologin;
  } catch (const std::exception&) {
  }
}

void TUserConfigManager::SetUserLoginConfig(std::uint32_t AUserID, bool ARemPwd, std::u16string_view APwd,
                                            bool AAutoLogin) {
  try {
    std::lock_guard file(FFileLock);
    make_folders(AccountFolder(AUserID));
    auto doc = std::make_shared<pugi::xml_document>();
    const FileState state = read_encrypted(AccountFile(AUserID), *doc);
    if (state == FileState::Unreadable || state == FileState::Damaged) return;
    TXmlHelper h(doc, u"config");
    pugi::xml_node set = h.GetChildNode(h.GetRootNode(), u"loginset");
    if (!set) set = h.AddNode(u"loginset");
    h.SetChildNodeBoolean(set, u"rempwd", ARemPwd);
    h.SetChildNodeBoolean(set, u"autologin", AAutoLogin);
    h.SetChildNodeValue(set, u"password", APwd);
    save_encrypted(*doc, AccountFile(AUserID));
  } catch (const std::exception&) {
  }
}

// ---------------------------------------------------------------- room settings

bool TUserConfigManager::LoadRoomConfig(std::uint32_t AUserID) {
  try {
    TRoomConfig rc;
    rc.UserId = AUserID;
    {
      std::lock_guard file(FFileLock);
      const TXmlHelper h(read_or_empty(AccountFile(AUserID)), u"config");
      const pugi::xml_node n = h.GetNode(u"roomconfig");
      const auto flag = [&](std::u16string_view name, bool def) {
        return n ? h.GetChildNodeBoolean(n, name, def) : def;
      };
      const auto number = [&](std::u16string_view name, std::int32_t def) {
        return n ? h.GetChildNodeInt32(n, name, def) : def;
      };
      const auto text = [&](std::u16string_view name) {
        return n ? h.GetChildNodeValue(n, name) : std::u16string();
      };
      rc.HidePublicChat = flag(u"HidePublicChat", false);
      rc.HidePrivateChat = flag(u"HidePrivateChat", false);
      rc.HideAccliam = flag(u"HideAccliam", false);
      rc.HideSound = flag(u"HideSound", false);
      rc.HideGiftRoll = flag(u"HideGiftRoll", false);
      rc.HideBouns = flag(u"HideBouns", false);
      rc.HideUserInOut = flag(u"HideUserInOut", false);
      rc.HideFlash = flag(u"HideFlash", false);
      rc.HideFirework = flag(u"HideFirework", false);
      rc.PublicChatShowID = flag(u"PublicChatShowID", true);
      rc.PrivateChatShowID = flag(u"PrivateChatShowID", true);
      rc.AutoLoginAfterStarting = flag(u"chkAutoLoginAfterStarting", false);
      rc.StartWitwindows = flag(u"chkStartWitwindows", false);
      rc.AutoReply = flag(u"autoReply", false);
      rc.AutoReplyStr = text(u"autoReplyStr");
      rc.AutoWelcome = flag(u"autoWelcome", false);
      rc.AutoWelcomeStr = text(u"autoWelcomeStr");
      rc.AutoWelcomeID = text(u"autoWelcomeID");
      rc.ExitByQuery = static_cast<std::uint8_t>(number(u"ExitByQuery", 0));
      rc.GiftCount = number(u"GiftCount", 0);
      rc.GiftValue = number(u"GiftValue", 0);
    }
    if (rc.GiftValue <= 0) rc.GiftValue = 30000;
    if (rc.GiftCount == -2 || rc.GiftCount == -11 || rc.GiftCount == -51) rc.GiftCount = 1;
    std::lock_guard lock(FStateLock);
    FRoomConfig = std::move(rc);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TUserConfigManager::SaveRoomConfig(std::uint32_t AUserID) {
  try {
    const TRoomConfig rc = RoomConfig();
    if (rc.UserId != AUserID) return false;
    std::lock_guard file(FFileLock);
    make_folders(AccountFolder(AUserID));
    TXmlHelper h(load_or_throw(AccountFile(AUserID)), u"config");
    pugi::xml_node n = h.GetChildNode(h.GetRootNode(), u"roomconfig");
    if (!n) n = h.AddNode(u"roomconfig");
    const std::pair<std::u16string_view, bool> flags[] = {
        {u"HidePublicChat", rc.HidePublicChat},
        {u"HidePrivateChat", rc.HidePrivateChat},
        {u"HideAccliam", rc.HideAccliam},
        {u"HideSound", rc.HideSound},
        {u"HideGiftRoll", rc.HideGiftRoll},
        {u"HideBouns", rc.HideBouns},
        {u"HideUserInOut", rc.HideUserInOut},
        {u"HideFlash", rc.HideFlash},
        {u"HideFirework", rc.HideFirework},
        {u"PublicChatShowID", rc.PublicChatShowID},
        {u"PrivateChatShowID", rc.PrivateChatShowID},
        {u"chkAutoLoginAfterStarting", rc.AutoLoginAfterStarting},
        {u"chkStartWitwindows", rc.StartWitwindows},
        {u"autoReply", rc.AutoReply},
    };
    for (const auto& [name, value] : flags) h.SetChildNodeBoolean(n, name, value);
    h.SetChildNodeValue(n, u"autoReplyStr", rc.AutoReplyStr);
    // Automatic welcome starts switched off in every run.
    h.SetChildNodeBoolean(n, u"autoWelcome", false);
    h.SetChildNodeBoolean(n, u"noWelcomeName", false);
    h.SetChildNodeValue(n, u"autoWelcomeStr", rc.AutoWelcomeStr);
    h.SetChildNodeValue(n, u"autoWelcomeID", rc.AutoWelcomeID);
    h.SetChildNodeInt32(n, u"ExitByQuery", rc.ExitByQuery);
    h.SetChildNodeInt32(n, u"GiftCount", rc.GiftCount);
    h.SetChildNodeInt32(n, u"GiftValue", rc.GiftValue);
    save_encrypted(*h.GetDocument(), AccountFile(AUserID));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// ---------------------------------------------------------------- fonts

void TUserConfigManager::ReadFontConfig(std::uint32_t AUserID) {
  std::optional<TSysFontStyle> read[4];
  {
    std::lock_guard file(FFileLock);
    const Doc doc = load_or_throw(AccountFile(AUserID));
    if (!doc) return;
    const TXmlHelper h(doc, u"config");
    for (pugi::xml_node child : h.GetRootNode().children()) {
      if (child.type() != pugi::node_element) continue;
      const std::u16string name = platform::from_utf8(child.name());
      for (std::size_t i = 0; i < 4; ++i) {
        if (name != font_element(kFontTypes[i])) continue;
        TSysFontStyle f;
        f.FontName = h.GetChildNodeValue(child, u"name");  // cut to the array's 21 units
        f.FontSize = static_cast<std::uint8_t>(strict_int(h, child, u"size"));
        f.FontColor = strict_int(h, child, u"color");
        f.fsBold = strict_bool(h, child, u"bold");
        f.fsItalic = strict_bool(h, child, u"italic");
        f.fsUnderline = strict_bool(h, child, u"underline");
        read[i] = f;
      }
    }
  }
  for (std::size_t i = 0; i < 4; ++i) {
    if (read[i]) SetFontStyle(kFontTypes[i], *read[i]);
  }
}

void TUserConfigManager::SetFontConfig(std::uint32_t AUserID, TFontType AFontType,
                                       const TSysFontStyle& AFontStyle) {
  std::lock_guard file(FFileLock);
  const std::pair<TFontType, TSysFontStyle> font[] = {{AFontType, AFontStyle}};
  WriteFontsLocked(AUserID, font);
}

void TUserConfigManager::WriteFontsLocked(std::uint32_t AUserID,
                                          std::span<const std::pair<TFontType, TSysFontStyle>> AFonts) {
  make_folders(AccountFolder(AUserID));
  TXmlHelper h(load_or_throw(AccountFile(AUserID)), u"config");  // a new "config" when there was no file
  for (const auto& [type, style] : AFonts) {
    const std::u16string_view element = font_element(type);
    pugi::xml_node n = h.GetChildNode(h.GetRootNode(), element);
    if (!n) n = h.AddNode(element);
    h.SetChildNodeValue(n, u"name", common::TrimBlanks(style.FontName.str()));
    h.SetChildNodeInt32(n, u"size", style.FontSize);
    h.SetChildNodeInt32(n, u"color", style.FontColor);
    h.SetChildNodeBoolean(n, u"bold", style.fsBold);
    h.SetChildNodeBoolean(n, u"italic", style.fsItalic);
    h.SetChildNodeBoolean(n, u"underline", style.fsUnderline);
  }
  save_encrypted(*h.GetDocument(), AccountFile(AUserID));
}

void TUserConfigManager::SaveFontConfig(std::uint32_t AUserID) {
  try {
    std::pair<TFontType, TSysFontStyle> fonts[4];
    for (std::size_t i = 0; i < 4; ++i) fonts[i] = {kFontTypes[i], FontStyle(kFontTypes[i])};
    std::lock_guard file(FFileLock);
    WriteFontsLocked(AUserID, fonts);
  } catch (const std::exception&) {
  }
}

// ---------------------------------------------------------------- devices

void TUserConfigManager::GetDevIndex(std::uint32_t AUserID) {
  LoadDevice(AUserID, false);
}
void TUserConfigManager::GetAudioDevIndex(std::uint32_t AUserID) {
  LoadDevice(AUserID, true);
}

void TUserConfigManager::LoadDevice(std::uint32_t AUserID, bool AAudio) {
  try {
    {
      std::lock_guard lock(FStateLock);
      FRoomConfig.UserId = AUserID;
    }
    std::int32_t index = 0;
    std::u16string name;
    {
      std::lock_guard file(FFileLock);
      auto doc = std::make_shared<pugi::xml_document>();
      if (read_or_set_aside(DeviceFile(), *doc, FClock.now()) != FileState::Loaded) doc->reset();
      const TXmlHelper h(doc, u"config");
      if (const pugi::xml_node n = h.GetNode(AAudio ? u"audioset" : u"videoset")) {
        index = h.GetChildNodeInt32(n, u"devIndex", 0);
        name = h.GetChildNodeValue(n, u"devName");
      }
    }
    if (AAudio) {
      SetAudioDevice(index, name);
    } else {
      SetVideoDevice(index, name);
    }
  } catch (const std::exception&) {
  }
}

bool TUserConfigManager::SetDevIndex(std::uint32_t AUserID, std::int32_t AIndex,
                                     std::u16string_view ADevName) {
  return SaveDevice(AUserID, false, AIndex, ADevName);
}
bool TUserConfigManager::SetAudioDevIndex(std::uint32_t AUserID, std::int32_t AIndex,
                                          std::u16string_view ADevName) {
  return SaveDevice(AUserID, true, AIndex, ADevName);
}

bool TUserConfigManager::SaveDevice(std::uint32_t AUserID, bool AAudio, std::int32_t AIndex,
                                    std::u16string_view ADevName) {
  try {
    if (RoomConfig().UserId != AUserID) return false;
    std::lock_guard file(FFileLock);
    make_folders(FFilePath);
    auto doc = std::make_shared<pugi::xml_document>();
    switch (read_or_set_aside(DeviceFile(), *doc, FClock.now())) {
      case FileState::Missing:
        doc = nullptr;  // a new "config"
        break;
      case FileState::Unreadable:
      case FileState::Damaged:
        return false;
      case FileState::Loaded:
        break;
    }
    TXmlHelper h(doc, u"config");
    const std::u16string_view element = AAudio ? u"audioset" : u"videoset";
    pugi::xml_node n = h.GetChildNode(h.GetRootNode(), element);
    if (!n) n = h.AddNode(element);
    h.SetChildNodeInt32(n, u"devIndex", AIndex);
    h.SetChildNodeValue(n, u"devName", ADevName);
    save_encrypted(*h.GetDocument(), DeviceFile());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// ---------------------------------------------------------------- location lists

void TUserConfigManager::LoadCountryList(std::vector<std::u16string>& Item, const fs::path& xmlFilename) {
  Item.clear();
  try {
    const std::optional<TXmlHelper> h = load_locations(xmlFilename);
    if (h) add_names(*h, Item, run_below(*h, h->GetRootNode(), u"CountryRegion"));
  } catch (const std::exception&) {
    Item.clear();
  }
}

void TUserConfigManager::LoadProvinceList(std::vector<std::u16string>& Item, const fs::path& xmlFilename,
                                          std::u16string_view CountryName) {
  Item.clear();
  try {
    const std::optional<TXmlHelper> h = load_locations(xmlFilename);
    if (!h) return;
    if (const pugi::xml_node country = find_country(*h, CountryName)) {
      add_names(*h, Item, run_below(*h, country, u"State"));
    }
  } catch (const std::exception&) {
    Item.clear();
  }
}

void TUserConfigManager::LoadCityList(std::vector<std::u16string>& Item, const fs::path& xmlFilename,
                                      std::u16string_view ProvinceName, std::u16string_view CountryName) {
  Item.clear();
  try {
    const std::optional<TXmlHelper> h = load_locations(xmlFilename);
    if (!h) return;
    const pugi::xml_node country = find_country(*h, CountryName);
    if (!country) return;
    // Inside the country first, then in the countries after it.
    if (const pugi::xml_node state = h->FindNode(country, u"State", ProvinceName, u"Name")) {
      add_names(*h, Item, run_below(*h, state, u"City"));
    }
  } catch (const std::exception&) {
    Item.clear();
  }
}

}  // namespace common
