#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>

// Stateless functions shared by the engine library and the client program:
// machine identifiers for the logins, XML files with optional encryption,
// and small formatting and system utilities. Never instantiated.
//
// The machine identifiers identify the user's machine: never log them.
class TCommonFun {
 public:
  TCommonFun() = delete;

  // ---- machine identifiers; `root` is "/" except in tests
  // The hardware address of the first real network adapter, 12 upper-case hex digits, or empty.
  static std::u16string GetAdapterAddress(const std::filesystem::path& root = "/");
  // The same address; the other lookup path of the older systems has no counterpart here.
  static std::u16string NBGetAdapterAddress(const std::filesystem::path& root = "/");
  // Best effort: the trimmed serial number of the first fixed disk, or empty.
  static std::u16string GetIdeDiskSerialNumber(const std::filesystem::path& root = "/");

  // ---- XML files. The key of encrypted files is the setting Security/AesKey.
  // Parses the file (decrypted in memory when IsDecrypt) into a fresh
  // document and swaps it into `doc` only on success; true when loaded.
  static bool LoadXmlFile(const std::shared_ptr<pugi::xml_document>& doc,
                          const std::filesystem::path& xmlFilename, bool IsDecrypt);
  // Replaces the file atomically (encrypted in memory when IsDecrypt),
  // creating it with `mode`; true when the new file is in place.
  static bool SaveXmlFile(const std::shared_ptr<pugi::xml_document>& doc,
                          const std::filesystem::path& xmlFilename, bool IsDecrypt, mode_t mode = 0600);

  // ---- utilities
  // Waits at least `ms`, sleeping 100 ms at a time and calling `pump` (the
  // caller's message processing, when it has any) between the sleeps.
  static void DelayAppTime(int ms, const std::function<void()>& pump = {});
  // "16909060" -> "1.2.3.4" (bytes from the high one down); blank -> "";
  // not a number -> "0.0.0.0".
  static std::u16string AccountVersionNum(std::u16string_view aVersion);
  // "1.2.3.4" -> "16909060"; parts that are not numbers count 0; a text
  // without exactly four parts comes back unchanged.
  static std::u16string ProductVersion(std::u16string_view aStr);
  // Paths have one form here: the input.
  static std::u16string GetLongPathName(std::u16string_view ShortName);
  // Removes the folder and everything in it; true on success.
  static bool DelDirectory(const std::filesystem::path& Source);
  // Versions of products this system does not have: empty.
  static std::u16string GetIEVersion();
  static std::u16string GetOSVersion();
  static std::u16string GetEXCELVersion();
  // Zodiac sign 1..12: year mod 12 = 4 gives 1 ... 3 gives 12; negative years give 1.
  static int ComputeSXByYear(int aYear);
  // "1234567" -> "1,234,567"; a leading "-" stays ahead of the groups.
  static std::u16string FormatMoney(std::u16string_view aMoney);
  // Whether a running process has that executable file name or full path,
  // compared without regard to case.
  static bool FindProcess(std::u16string_view AFileName, const std::filesystem::path& root = "/");
  // The process's date and time formats (at most 100 characters each). They
  // start from the user's locale; SetDateTimeFormat changes them for this
  // process only, to "yyyy-MM-dd" and "H:mm:ss".
  static void GetDateTimeFormat(std::u16string& ShortDate, std::u16string& LongDate,
                                std::u16string& TimeFormat);
  static void SetDateTimeFormat();
};
