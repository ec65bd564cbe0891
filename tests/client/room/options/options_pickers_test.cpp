// The emoticon and seal pickers on generated pages in a real browser: a
// click on an item inserts or fills, a refused group keeps the picker open,
// an unknown seal does nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QWebEnginePage>
#include <fstream>

#include "client/base/SealList.h"
#include "client/room/chat/RichEditEx.h"
#include "client/room/options/EmotionForm.h"
#include "client/room/options/SealHorn.h"
#include "client/widgets/HtmlItemView.h"
#include "tests/client/room/TestGif.h"
#include "tests/common/TempDir.h"
#include "tests/support/EventLoopWait.h"

namespace client::room {
namespace {

constexpr int kLimitMs = 30000;

QVariant Eval(HtmlItemView& view, const QString& script) {
  QVariant out;
  bool done = false;
  view.page()->runJavaScript(script, [&](const QVariant& v) {
    out = v;
    done = true;
  });
  testsupport::WaitServingEvents([&] { return done; }, kLimitMs);
  return out;
}

// Waits until the view shows `file` with its links ready, then clicks the link `id`.
bool ClickWhenShown(HtmlItemView& view, const std::string& file, const QString& id) {
  const bool shown = testsupport::WaitServingEvents(
      [&] {
        return view.url().toLocalFile().endsWith(QString::fromStdString(file)) &&
               Eval(view, QStringLiteral("!!document.getElementById('%1')").arg(id)).toBool();
      },
      kLimitMs);
  if (!shown) return false;
  Eval(view, QStringLiteral("document.getElementById('%1').click()").arg(id));
  return true;
}

void Write(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

std::string Links(const char* kind, std::initializer_list<int> ids) {
  std::string out = "<html><body>";
  for (int id : ids)
    out += "<a id='i" + std::to_string(id) + "' href='vxp://" + kind + "=" + std::to_string(id) + "|x'>" +
           std::to_string(id) + "</a> ";
  return out + "</body></html>";
}

TEST(EmotionForm, AClickInsertsIntoTheInputItWasOpenedFor) {
  testing_support::TempDir dir;
  Write(dir.path() / "EmConfig.Ini", "[SysEmotion]\nName=默认\nCount=12\n[VipEmotion]\nCount=1\n[VipEmotion1]\nName=VIP\n");
  Write(dir.path() / "11.html", Links("Emotion", {5, 9}));
  Write(dir.path() / "21.html", Links("Emotion", {7}));
  ASSERT_TRUE(testing::WriteTestGif((dir.path() / "5.gif").string(), 8, 8, {0x00ff00}));
  ASSERT_TRUE(testing::WriteTestGif((dir.path() / "7.gif").string(), 8, 8, {0x0000ff}));
  EmotionForm form(dir.path());
  RichEditEx input;
  std::vector<int> asked;
  bool vip_allowed = false;
  form.OnCheckUserLevel = [&](int group) {
    asked.push_back(group);
    return group == 0 || vip_allowed;
  };
  std::vector<EmotionWindow> inserted_for;
  form.OnInsertEmotion = [&](EmotionWindow type, const QString& file) {
    inserted_for.push_back(type);
    input.InsertGif(file);
  };
  EXPECT_EQ(form.tbcGroup()->count(), 3);
  EXPECT_EQ(form.tbcGroup()->tabText(0), QStringLiteral("默认"));
  EXPECT_FALSE(form.tbcPage()->isVisibleTo(&form));
  form.Show(EmotionWindow::Chat, {20, 20});
  ASSERT_TRUE(ClickWhenShown(*form.wbvwxEmotion(), "11.html", QStringLiteral("i5")));
  ASSERT_TRUE(testsupport::WaitServingEvents([&] { return !inserted_for.empty(); }, kLimitMs));
  EXPECT_EQ(inserted_for, std::vector<EmotionWindow>{EmotionWindow::Chat});
  EXPECT_EQ(input.GetTextEx(), QStringLiteral("[5.gif]"));
  EXPECT_FALSE(form.isVisible());
  // The VIP group for a user below its level: asked, nothing inserted, open.
  form.Show(EmotionWindow::Horn, {20, 20});
  form.tbcGroup()->setCurrentIndex(1);
  ASSERT_TRUE(ClickWhenShown(*form.wbvwxEmotion(), "21.html", QStringLiteral("i7")));
  ASSERT_TRUE(testsupport::WaitServingEvents([&] { return asked.size() == 2; }, kLimitMs));
  EXPECT_EQ(asked.back(), 1);
  EXPECT_EQ(inserted_for.size(), 1u);
  EXPECT_TRUE(form.isVisible());
  // Allowed now: the horn's input gets it. A missing picture only closes.
  vip_allowed = true;
  Eval(*form.wbvwxEmotion(), QStringLiteral("document.getElementById('i7').click()"));
  ASSERT_TRUE(testsupport::WaitServingEvents([&] { return inserted_for.size() == 2; }, kLimitMs));
  EXPECT_EQ(inserted_for.back(), EmotionWindow::Horn);
  form.Show(EmotionWindow::Chat, {20, 20});
  form.tbcGroup()->setCurrentIndex(0);
  ASSERT_TRUE(ClickWhenShown(*form.wbvwxEmotion(), "11.html", QStringLiteral("i9")));
  ASSERT_TRUE(testsupport::WaitServingEvents([&] { return !form.isVisible(); }, kLimitMs));
  EXPECT_EQ(inserted_for.size(), 2u);
}

TEST(SealPicker, AClickFillsTheFieldsAndOkSendsGroupAndId) {
  testing_support::TempDir dir;
  Write(dir.path() / "SealList.xml",
        "<config><SealItem SealID=\"7\" SealName=\"红印\" SealPrice=\"100\" ShowTime=\"30\" GroupID=\"2\"/></config>");
  Write(dir.path() / "1.html", Links("Seal", {7, 8}));
  Write(dir.path() / "2.html", Links("Seal", {7}));
  TSealManager seals(dir.path());
  SealPicker picker(&seals);
  std::vector<std::pair<int32_t, int32_t>> sent;
  picker.OnSendSeal = [&](int32_t group, int32_t id) { sent.emplace_back(group, id); };
  picker.show();
  picker.InitData();
  // An unknown seal: empty fields, "确定" does nothing.
  ASSERT_TRUE(ClickWhenShown(*picker.wbvwx1(), "1.html", QStringLiteral("i8")));
  ASSERT_TRUE(testsupport::WaitServingEvents([&] { return picker.wbvwx1()->TargetId() == 8; }, kLimitMs));
  EXPECT_TRUE(picker.edtName()->text().isEmpty());
  picker.btnOk()->click();
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(picker.isVisible());
  picker.tabSeal()->setCurrentIndex(1);
  ASSERT_TRUE(ClickWhenShown(*picker.wbvwx1(), "2.html", QStringLiteral("i7")));
  ASSERT_TRUE(testsupport::WaitServingEvents([&] { return !picker.edtName()->text().isEmpty(); }, kLimitMs));
  EXPECT_EQ(picker.edtName()->text(), QStringLiteral("红印"));
  EXPECT_EQ(picker.edtPrice()->text(), QStringLiteral("100"));
  EXPECT_EQ(picker.edtTime()->text(), QStringLiteral("30"));
  picker.btnOk()->click();
  EXPECT_EQ(sent, (std::vector<std::pair<int32_t, int32_t>>{{2, 7}}));
  EXPECT_FALSE(picker.isVisible());
}

}  // namespace
}  // namespace client::room
