#pragma once

// The display names and sort orders of the user, manager and special levels,
// read from the service's encrypted level file, and the member list's sort
// key. The tables are an immutable snapshot: a load builds new tables and
// swaps them in, readers on other threads keep the ones they hold.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "common/Enums.h"

namespace common {

// A level file entry whose numbers do not convert, or a file that does not parse.
class ELevelFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One level: the name as the system's 8-bit code page holds it in 10 bytes
// (whole characters only), and two sort orders.
struct TUserLevelEntry {
  static constexpr std::size_t kNameBytes = 10;
  std::u16string Name;
  std::uint8_t MainOrder = 0;
  std::uint8_t LevelOrder = 0;
};

struct TUserLevelTables {
  std::array<TUserLevelEntry, 16> UserLevels;
  std::array<TUserLevelEntry, 28> MngLevels;
  std::array<TUserLevelEntry, 21> SpecialLevels;
};

class TUserLevelManager {
 public:
  TUserLevelManager();
  TUserLevelManager(const TUserLevelManager&) = delete;
  TUserLevelManager& operator=(const TUserLevelManager&) = delete;

  // Loads the tables from the encrypted level file AXMLFile; nothing happens
  // when it does not exist. The file is decrypted in memory, so AFilePath
  // (once a folder for a plain copy) is not used. Throws when the file does
  // not decrypt or parse, or an entry's numbers do not convert; the entries
  // read before the bad one are published.
  void InitUserLevel(const std::filesystem::path& AXMLFile, const std::filesystem::path& AFilePath = {});

  std::shared_ptr<const TUserLevelTables> Tables() const;

  // Names and orders; an index outside its table gives "" and 0.
  std::u16string GetUserLevelName(TUserLevel AUserLevel) const;
  std::u16string GetUserLevelName(int AUserLevel) const;
  std::u16string GetMngLevelName(TMngLevel AMngLevel) const;
  std::u16string GetMngLevelName(int AMngLevel) const;
  std::u16string GetSpecialLevelName(TSpecialLevel ASpecialLevel) const;
  std::u16string GetSpecialLevelName(int ASpecialLevel) const;
  std::uint8_t GetUserMainOrder(TUserLevel AUserLevel) const;
  std::uint8_t GetUserMainOrder(int AUserLevel) const;
  std::uint8_t GetMngMainOrder(TMngLevel AMngLevel) const;
  std::uint8_t GetMngMainOrder(int AMngLevel) const;
  std::uint8_t GetSpecialMainOrder(TSpecialLevel ASpecialLevel) const;
  std::uint8_t GetSpecialMainOrder(int ASpecialLevel) const;
  std::uint8_t GetUserLevelOrder(TUserLevel AUserLevel) const;
  std::uint8_t GetUserLevelOrder(int AUserLevel) const;
  std::uint8_t GetMngLevelOrder(TMngLevel AMngLevel) const;
  std::uint8_t GetMngLevelOrder(int AMngLevel) const;
  std::uint8_t GetSpecialLevelOrder(TSpecialLevel ASpecialLevel) const;
  std::uint8_t GetSpecialLevelOrder(int ASpecialLevel) const;

  // The member list's sort key: the digits of the higher main order (the
  // user's on a tie), the other level order, the special level order and the
  // consume star, read as a signed 32-bit number; 0 when it does not fit.
  // AUserID is not used.
  std::uint32_t MakeOrderNo(std::uint32_t AUserID, TUserLevel AUserLevel, TMngLevel AMngLevel,
                            TSpecialLevel ASpecialLevel, TConsumeStar AConsumeStar) const;
  // The same digits read as an unsigned 64-bit number (the batch list's key,
  // whose digits often pass 32 bits); 0 when they do not fit.
  std::uint64_t MakeOrderNo64(TUserLevel AUserLevel, TMngLevel AMngLevel, TSpecialLevel ASpecialLevel,
                              TConsumeStar AConsumeStar) const;

  // The longest run of whole characters of AName whose code-page bytes fit in
  // ABytes, as text.
  static std::u16string CutName(std::u16string_view AName, std::size_t ABytes = TUserLevelEntry::kNameBytes);

 private:
  std::string OrderDigits(TUserLevel AUserLevel, TMngLevel AMngLevel, TSpecialLevel ASpecialLevel,
                          TConsumeStar AConsumeStar) const;

  mutable std::mutex FLock;
  std::shared_ptr<const TUserLevelTables> FTables;
};

}  // namespace common
