// A recording update view and an install folder with lists, for the flow
// tests of the update controller.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/TempDir.h"
#include "updater/core/FileHelpers.h"
#include "updater/core/UpdateController.h"

namespace testing_support {

// Remembers what the controller asked of the window; the test runs the
// timer itself.
class RecordingView : public updater::UpdateView {
 public:
  void SetCaption(const std::string& text) override { caption = text; }
  // `desc` holds the latest text, even an empty one, while `descs` keeps the history without the
  // clearing calls: "a", "", "b" leaves desc "b" and descs {"a", "b"}.
  void SetDesc(const std::string& text) override {
    desc = text;
    if (!text.empty()) descs.push_back(text);
  }
  void SetFigure(const std::string& text) override { figure = text; }
  void SetBar(int64_t position, int64_t maximum) override {
    bar = position;
    bar_max = maximum;
  }
  void SetButtonVisible(updater::UpdateButton b, bool v) override { visible[b] = v; }
  void SetButtonCaption(updater::UpdateButton b, const std::string& text) override { captions[b] = text; }
  // `shown` follows the current state, `raised` counts the calls, so a test can tell a second
  // raise from the first.
  void ShowAndRaise() override {
    shown = true;
    ++raised;
  }
  void HideWindow() override { shown = false; }
  void AwaitUser() override { ++awaits; }
  // Returns at once with the answer the test has set, yes unless changed, and keeps the question
  // as "title|text".
  bool AskYesNo(const std::string& title, const std::string& text) override {
    questions.push_back(title + "|" + text);
    return answer;
  }
  // Only counts; nothing fires by itself.
  void StartTimer() override { ++timer; }
  void Close() override { closed = true; }
  void ProcessMessages() override { ++processed; }

  std::string caption, desc, figure;
  std::vector<std::string> descs, questions;
  int64_t bar = 0, bar_max = 0;
  std::map<updater::UpdateButton, bool> visible;
  std::map<updater::UpdateButton, std::string> captions;
  bool shown = false, closed = false, answer = true;
  int raised = 0, awaits = 0, timer = 0, processed = 0;
};

// Goes through a file because the updater's function takes a path; a list built with it carries
// the digest in the form the updater computes.
inline std::string md5_of(std::string_view bytes) {
  TempDir scratch;
  write_bytes(scratch / "f", bytes);
  return updater::GetFileMD5(scratch / "f");
}

struct ListItem {
  std::string folder;  // LocalRelavivePath
  std::string name;
  std::string url;
  std::string md5;
  std::string size;
};

// Values go into the XML unescaped, so a & or < in one of them makes the list malformed.
inline std::string list_text(int version, const std::vector<ListItem>& items) {
  std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?><config><version>" + std::to_string(version) +
                  "</version><createtime>2013-01-01T00:00:00</createtime><vertype>1.0</vertype><items>";
  for (const auto& i : items) {
    s += "<item><DolwnLoadUrl>" + i.url + "</DolwnLoadUrl><FileName>" + i.name + "</FileName><FileMd5Value>" +
         i.md5 + "</FileMd5Value><LocalRelavivePath>" + i.folder + "</LocalRelavivePath><FileSize>" + i.size +
         "</FileSize></item>";
  }
  return s + "</items></config>";
}

// The lines of a log file without their time stamps.
inline std::vector<std::string> log_lines(const std::filesystem::path& file) {
  std::vector<std::string> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    // The \r goes first, so that the length test below sees the text alone.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The stamp takes the first nine characters. A line of nine or fewer cannot hold a stamp and
    // text, and is kept whole.
    out.push_back(line.size() > 9 ? line.substr(9) : line);
  }
  return out;
}

}  // namespace testing_support
