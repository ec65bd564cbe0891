#pragma once

// What the client remembers between runs, per machine and per account: the
// accounts that logged in here, each account's login settings, room settings
// and chat fonts, the chosen devices, and the location lists of the profile
// dialog.
//
// Files (F = the data folder, id = the account number in decimal):
//   F/users.xml       the accounts list          encrypted
//   F/id/config.xml   one account's settings     encrypted
//   F/config.xml      the device settings        encrypted
// Encrypted files are decrypted and encrypted in memory and replaced
// atomically; files are created 0600 and the folders made here 0700. No plain
// copy of a file ever reaches the disk. An account file that does not read is
// kept beside it as F/id/config.xml.damaged-<yyyymmdd-hhmmss> (UTC; the last
// three per account).
//
// Threads: the user-interface thread writes while the engine's dispatch thread
// reads the room settings and fonts. A state lock guards the fields and every
// getter returns a copy; file operations build their values outside that
// lock, publish them under it, and are serialised by a second lock (taken
// first, never while holding the state lock).

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/Enums.h"
#include "common/MemoryRecords.h"
#include "common/Records.h"
#include "platform/Clock.h"

namespace common {

// A stored value that does not convert, or an account file that does not parse.
class EUserConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TUserConfigManager {
 public:
  // AFilePath: the per-user data folder. Fonts, the video device index, the
  // room settings and the seal start zeroed. AClock stamps the names of
  // damaged files moved aside.
  explicit TUserConfigManager(std::filesystem::path AFilePath,
                              const platform::Clock& AClock = platform::system_clock());
  TUserConfigManager(const TUserConfigManager&) = delete;
  TUserConfigManager& operator=(const TUserConfigManager&) = delete;

  const std::filesystem::path& FilePath() const { return FFilePath; }

  // ---- the in-memory settings (copies)
  TRoomConfig RoomConfig() const;
  // Copies the whole record but keeps the stored UserId.
  void SetRoomConfig(const TRoomConfig& AConfig);
  TSysFontStyle FontStyle(TFontType AFontType) const;
  void SetFontStyle(TFontType AFontType, const TSysFontStyle& AFontStyle);
  TSysFontStyle ChatFontStyle() const { return FontStyle(TFontType::ftChat); }
  TSysFontStyle NoticeFontStyle() const { return FontStyle(TFontType::ftNotice); }
  TSysFontStyle HornFontStyle() const { return FontStyle(TFontType::ftHorn); }
  TSysFontStyle WelcomeFontStyle() const { return FontStyle(TFontType::ftWelCome); }
  std::int32_t VideoDevIndex() const;
  std::u16string VideoDevName() const;
  std::int32_t AudioDevIndex() const;
  std::u16string AudioDevName() const;
  void SetVideoDevice(std::int32_t AIndex, std::u16string_view AName);
  void SetAudioDevice(std::int32_t AIndex, std::u16string_view AName);
  TSealItem SealItem() const;
  void SetSealItem(const TSealItem& AItem);

  // ---- the accounts list. A list read whole that does not decrypt or parse
  // (say, after the key setting changed) is moved aside, never deleted, and
  // counts as no list: the next login writes a fresh one.
  // Appends every stored account number, in file order; returns the index of
  // the last account marked as the last login and sets ANetIndex to its
  // network line; -1 (ANetIndex untouched) when there is none or no list.
  int GetUserList(std::vector<std::u16string>& AUserList, int& ANetIndex);
  // Marks AUserID as the last login with that network line (appending it
  // when new) and every other account as not.
  void SetLastLoginUser(std::uint32_t AUserID, int ANetIndex);
  // Forgets an account: its list entry, its settings file and the damaged
  // copies of it, and its folder when that is then empty.
  void DeleteUserConfig(std::uint32_t AUserID);

  // ---- login settings of one account. The password is kept as the caller
  // hands it, never written plain and never logged.
  // An account file that is read whole but does not decrypt or parse (say,
  // after the key setting changed) is moved aside, never deleted; the outputs
  // then stay as they were and the next save writes a fresh file.
  void GetUserLoginConfig(std::uint32_t AUserID, bool& ARemPwd, std::u16string& APwd, bool& AAutoLogin);
  void SetUserLoginConfig(std::uint32_t AUserID, bool ARemPwd, std::u16string_view APwd, bool AAutoLogin);

  // ---- room settings of one account
  // Replaces the room settings by the stored ones (defaults for what is
  // missing) and sets their UserId; true unless an error occurred.
  bool LoadRoomConfig(std::uint32_t AUserID);
  // Stores the room settings; false without writing when AUserID is not the
  // account they belong to, and false when the file could not be written.
  bool SaveRoomConfig(std::uint32_t AUserID);

  // ---- fonts of one account. ReadFontConfig and SetFontConfig throw when the
  // file does not decrypt or parse or a value does not convert;
  // SaveFontConfig swallows every error.
  void ReadFontConfig(std::uint32_t AUserID);
  void SetFontConfig(std::uint32_t AUserID, TFontType AFontType, const TSysFontStyle& AFontStyle);
  void SaveFontConfig(std::uint32_t AUserID);

  // ---- devices, shared by every account of the machine. A device file that
  // does not decrypt or parse is moved aside like the accounts list.
  // Set the room settings' UserId to AUserID, then load the device index and
  // name (0 and empty when not stored).
  void GetDevIndex(std::uint32_t AUserID);
  void GetAudioDevIndex(std::uint32_t AUserID);
  // False without writing unless AUserID is the room settings' account, and
  // false when the file could not be written.
  bool SetDevIndex(std::uint32_t AUserID, std::int32_t AIndex, std::u16string_view ADevName);
  bool SetAudioDevIndex(std::uint32_t AUserID, std::int32_t AIndex, std::u16string_view ADevName);

  // ---- the location list of the profile dialog (plain XML). Each clears
  // Item first; a missing or broken file leaves it empty.
  static void LoadCountryList(std::vector<std::u16string>& Item, const std::filesystem::path& xmlFilename);
  static void LoadProvinceList(std::vector<std::u16string>& Item, const std::filesystem::path& xmlFilename,
                               std::u16string_view CountryName);
  static void LoadCityList(std::vector<std::u16string>& Item, const std::filesystem::path& xmlFilename,
                           std::u16string_view ProvinceName, std::u16string_view CountryName);

 private:
  std::filesystem::path UsersFile() const;
  std::filesystem::path AccountFolder(std::uint32_t AUserID) const;
  std::filesystem::path AccountFile(std::uint32_t AUserID) const;
  std::filesystem::path DeviceFile() const;
  void LoadDevice(std::uint32_t AUserID, bool AAudio);
  bool SaveDevice(std::uint32_t AUserID, bool AAudio, std::int32_t AIndex, std::u16string_view ADevName);
  // One read and one write of the account file for any number of fonts; FFileLock held.
  void WriteFontsLocked(std::uint32_t AUserID, std::span<const std::pair<TFontType, TSysFontStyle>> AFonts);

  const std::filesystem::path FFilePath;
  const platform::Clock& FClock;

  mutable std::mutex FFileLock;   // serialises the file operations; taken before FStateLock
  mutable std::mutex FStateLock;  // guards the fields below
  TSysFontStyle FChatFontStyle;
  TSysFontStyle FNoticeFontStyle;
  TSysFontStyle FHornFontStyle;
  TSysFontStyle FWelcomeFontStyle;
  std::int32_t FVideoDevIndex = 0;
  std::u16string FVideoDevName;
  std::int32_t FAudioDevIndex = 0;
  std::u16string FAudioDevName;
  TRoomConfig FRoomConfig;
  TSealItem FSealItem;
};

}  // namespace common
