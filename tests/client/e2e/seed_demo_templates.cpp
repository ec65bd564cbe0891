// seed_demo_templates DATA_FOLDER [ACCOUNT]: when the account (1001 unless
// named) has no message templates in DATA_FOLDER yet, gives it a few of the
// kinds the room's administration dialogs list: kick reasons, welcomes and
// broadcasts. An existing template file is left as it is.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "client/base/MessageTemplates.h"
#include "common/MemoryRecords.h"
#include "tests/client/e2e/DemoToolArgs.h"

namespace {

// Colours carry blue in the high byte and red in the low one, so 0x0000FF is red and 0x008000 a
// mid green. The braces value-initialise the style, so fields not set here don't hold stray
// values.
common::TSysFontStyle Font(std::u16string_view name, uint8_t size, int32_t bgr, bool bold) {
  common::TSysFontStyle f{};
  f.FontName = name;
  f.FontSize = size;
  f.FontColor = bgr;
  f.fsBold = bold;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const auto account = testsupport::DemoToolAccount(argc, argv);
  if (!account) {
    std::fprintf(stderr, "usage: seed_demo_templates DATA_FOLDER [ACCOUNT]\n");
    return 2;
  }
  try {
    // The account number in decimal names the folder: 1001 gives Users/1001/MsgEditList.xml under
    // the data folder.
    const std::filesystem::path folder =
        std::filesystem::path(argv[1]) / "Vantorel" / "Quillmar" / "Users" / std::to_string(*account);
    const std::filesystem::path file = folder / "MsgEditList.xml";
    // Only the file's presence counts, not its content, so a second run exits 0 before any folder
    // or template is touched.
    if (std::filesystem::exists(file)) return 0;
    // Makes missing parents too, and accepts a folder that is already there.
    std::filesystem::create_directories(folder);
    client::TMsgEditManager templates(file);
    // Set before the first add; the explicit Save follows the loop.
    templates.SetBatchSave(true);
    struct Seed {
      common::TMsgEditType kind;
      std::u16string name;
      std::u16string content;
      common::TSysFontStyle font;
    };
    const Seed seeds[] = {
        {common::TMsgEditType::metReason, u"刷屏", u"刷屏", Font(u"宋体", 12, 0, false)},
        {common::TMsgEditType::metReason, u"发广告", u"发广告", Font(u"宋体", 12, 0, false)},
        {common::TMsgEditType::metSalutatory, u"欢迎词", u"欢迎来到直播间，祝您投资顺利！", Font(u"黑体", 14, 0x0000FF, true)},
        {common::TMsgEditType::metSalutatory, u"简短欢迎", u"欢迎光临！", Font(u"宋体", 12, 0x008000, false)},
        {common::TMsgEditType::metBroadcast, u"开课通知", u"今晚八点老师开讲，欢迎准时收看！", Font(u"黑体", 16, 0x0000FF, true)},
        {common::TMsgEditType::metBroadcast, u"风险提示", u"股市有风险，投资需谨慎。", Font(u"宋体", 14, 0, false)},
    };
    for (const Seed& s : seeds) {
      common::TMsgEditInfo item;
      item.MsgEditType = s.kind;
      item.MsgEditName = s.name;
      item.MsgEditContent = s.content;
      item.MsgEditFontStyle = s.font;
      // One refused template ends the run: the later seeds are not tried and the Save below is not
      // reached.
      if (!templates.AddMagEditItem(item)) throw std::runtime_error("a template was not added");
    }
    if (!templates.Save()) throw std::runtime_error("the template file was not written");
  } catch (const std::exception& e) {
    // Filesystem errors land here as well as the two throws above; all exit 1, while bad arguments
    // exit 2.
    std::fprintf(stderr, "seed_demo_templates: %s\n", e.what());
    return 1;
  }
  return 0;
}
