#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace updater {

// One `item` element of an update list: a file of the installation. A view
// on the document's node; it lives as long as the list it came from. Texts
// are UTF-8, element and attribute names exactly those of the file format.
class UpdateItem {
 public:
  UpdateItem() = default;
  explicit UpdateItem(pugi::xml_node node) : node_(node) {}
  explicit operator bool() const { return bool(node_); }
  pugi::xml_node node() const { return node_; }

  // "true" is true; anything else, and a missing attribute, is false.
  bool FileDown() const;
  bool FinishDown() const;
  std::string DolwnLoadUrl() const;
  std::string FileName() const;
  std::string FileMd5Value() const;
  std::string LocalRelavivePath() const;
  // 0 when missing; nullopt from TryFileSize when the text is not a number.
  int64_t FileSize() const;
  std::optional<int64_t> TryFileSize() const;

  void SetFileDown(bool v);
  void SetFinishDown(bool v);
  void SetDolwnLoadUrl(std::string_view v);
  void SetFileName(std::string_view v);
  void SetFileMd5Value(std::string_view v);
  void SetLocalRelavivePath(std::string_view v);
  void SetFileSize(int64_t v);

 private:
  pugi::xml_node node_;
};

// The `items` container: one `item` per file, in list order.
class UpdateItems {
 public:
  UpdateItems() = default;
  explicit UpdateItems(pugi::xml_node node) : node_(node) {}

  size_t Count() const;
  UpdateItem Get(size_t index) const;  // empty item when out of range
  UpdateItem Add();
  UpdateItem Insert(size_t index);
  void Clear();
  void Delete(size_t index);
  // Removes that item; its index, or -1 when it is not in this list.
  int64_t Remove(const UpdateItem& item);

 private:
  pugi::xml_node node_;
};

// One update list document with root `config`. Copies share the document.
class UpdateList {
 public:
  // `version` as a number; nullopt when missing or not a decimal integer.
  std::optional<int64_t> ReadVersion() const;
  int64_t version() const { return ReadVersion().value_or(0); }
  std::string createtime() const;
  std::string vertype() const;
  UpdateItems items() const;
  void SetVersion(int64_t v);
  void SetCreatetime(std::string_view v);
  void SetVertype(std::string_view v);

  // The whole document, indented, with its declaration.
  std::string Text() const;
  // Writes the document through the atomic writer; false when that fails.
  bool Save(const std::filesystem::path& file) const;

  // Binds text to a list; nullopt when it is not XML or its root is not `config`.
  static std::optional<UpdateList> Parse(std::string_view text);

 private:
  friend UpdateList NewConfig();
  explicit UpdateList(std::shared_ptr<pugi::xml_document> doc);
  pugi::xml_node root() const { return doc_->child("config"); }
  pugi::xml_node child(const char* name) const;

  std::shared_ptr<pugi::xml_document> doc_;
};

// A new, empty list: version 0, the current time, vertype "1.0", no items.
UpdateList NewConfig();
// The list in `file`; NewConfig() when the file is missing or cannot be bound.
UpdateList LoadConfig(const std::filesystem::path& file);
// The first item of `items` with the same FileName and LocalRelavivePath
// (exact texts), or an empty item.
UpdateItem FindConfigItem(const UpdateItems& items, const UpdateItem& item);

}  // namespace updater
