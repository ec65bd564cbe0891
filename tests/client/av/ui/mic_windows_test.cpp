// The windows around the mic frames (zoom, snapshot, tip) and the receive
// mic frame widget, offscreen.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <semaphore>
#include <thread>
#include <vector>

#include "client/av/core/PrivateMicManager.h"
#include "client/av/ui/AVRecvFrame.h"
#include "client/av/ui/ScaleVideoWindow.h"
#include "client/av/ui/SnapshotWindow.h"
#include "client/av/ui/TipInfo.h"
#include "client/widgets/PngButton.h"
#include "platform/Settings.h"
#include "tests/common/TempDir.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/ScreenshotFolder.h"

using av::MicButton;

namespace {

class MicWindows : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "mic_windows_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    platform::replace_settings(platform::Settings());
  }
  static void shot(QWidget& w, const QString& name) {
    const QString dir = testsupport::ScreenshotFolder();
    if (!dir.isEmpty()) w.grab().save(dir + "/" + name + ".png");
  }
};

void click(client::TPNGButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5)); }

std::vector<uint8_t> grey_picture() { return std::vector<uint8_t>(320 * 240 * 3, 0x80); }

common::TUserMicInfo private_mic(uint32_t user) {
  common::TUserMicInfo m{};
  m.MicID = 0;
  m.UserID = user;
  m.IsOpen = true;
  return m;
}

}  // namespace

TEST_F(MicWindows, ZoomStepsThroughItsThreeSizes) {
  QWidget owner;
  owner.resize(800, 600);
  av::ScaleVideoWindow z(&owner);
  EXPECT_EQ(z.size(), QSize(264, 216));
  EXPECT_TRUE(z.windowFlags().testFlag(Qt::Tool));
  EXPECT_TRUE(z.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  z.ShowCentred();
  click(z.btnEnlarge());
  click(z.btnEnlarge());
  EXPECT_EQ(z.size(), QSize(478, 372));
  EXPECT_EQ(z.pnlMain()->size(), QSize(478, 372));
  click(z.btnEnlarge());
  click(z.btnEnlarge());
  click(z.btnEnlarge());
  EXPECT_EQ(z.steps().Scale(), 5);
  EXPECT_EQ(z.size(), QSize(478, 372));
  click(z.btnShrink());
  click(z.btnShrink());
  EXPECT_EQ(z.size(), QSize(478, 372));
  click(z.btnShrink());
  EXPECT_EQ(z.size(), QSize(365, 285));
  shot(z, "zoom");
}

TEST_F(MicWindows, ZoomTakesPicturesOnlyWhileItShows) {
  av::ScaleVideoWindow z(nullptr);
  const auto pic = grey_picture();
  EXPECT_FALSE(z.model()->AddFrame(pic.data(), static_cast<int32_t>(pic.size())));
  z.ShowCentred();
  bool added = false;
  std::thread worker([&] { added = z.model()->AddFrame(pic.data(), static_cast<int32_t>(pic.size())); });
  worker.join();
  EXPECT_TRUE(added);
  z.hide();
  std::thread later([&] { added = z.model()->AddFrame(pic.data(), static_cast<int32_t>(pic.size())); });
  later.join();
  EXPECT_FALSE(added);
}

// A picture added on a capture thread asks the display's panel to repaint;
// the UI thread paints while that thread still runs, so the request's
// hand-over is checked on its own (ThreadSanitizer sees no join between).
TEST_F(MicWindows, APictureFromACaptureThreadRepaintsTheZoomPanel) {
  struct PaintCount : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++paints;
      return false;
    }
  } count;
  av::ScaleVideoWindow z(nullptr);
  z.ShowCentred();
  z.pnlMain()->installEventFilter(&count);
  ASSERT_TRUE(testsupport::WaitServingEvents([&] { return count.paints > 0; }, 5000));
  QApplication::processEvents();
  count.paints = 0;
  const auto pic = grey_picture();
  std::binary_semaphore painted(0);
  bool added = false;
  std::thread capture([&] {
    added = z.model()->AddFrame(pic.data(), static_cast<int32_t>(pic.size()));
    painted.acquire();
  });
  const bool repainted = testsupport::WaitServingEvents([&] { return count.paints > 0; }, 5000);
  painted.release();
  capture.join();
  EXPECT_TRUE(added);
  EXPECT_TRUE(repainted);
}

TEST_F(MicWindows, SnapshotOpensThePictureOrItsFolderAndCloses) {
  testing_support::TempDir dir;
  struct Case {
    const char* button;
    std::string expected;
  };
  const Case cases[] = {{"view", (dir / "snapshot" / "1.bmp").string()},
                        {"path", (dir / "snapshot").string()},
                        {"cancel", ""}};
  for (const auto& c : cases) {
    std::vector<QUrl> opened;
    av::SnapshotWindow w([&](const QUrl& u) { opened.push_back(u); });
    w.FilePath = dir / "snapshot";
    w.BmpName = dir / "snapshot" / "1.bmp";
    EXPECT_EQ(w.windowTitle(), QStringLiteral("拍照"));
    EXPECT_EQ(w.btnPath()->text(), QStringLiteral("照片目录"));
    EXPECT_EQ(w.btnView()->text(), QStringLiteral("浏览"));
    EXPECT_EQ(w.btnCancel()->text(), QStringLiteral("取消"));
    EXPECT_EQ(w.size(), QSize(256, 113));
    w.show();
    if (std::string(c.button) == "cancel") shot(w, "snapshot");
    QPushButton* b = std::string(c.button) == "view" ? w.btnView() : std::string(c.button) == "path" ? w.btnPath() : w.btnCancel();
    b->click();
    EXPECT_FALSE(w.isVisible()) << c.button;
    if (c.expected.empty()) {
      EXPECT_TRUE(opened.empty());
    } else {
      ASSERT_EQ(opened.size(), 1u) << c.button;
      EXPECT_TRUE(opened[0].isLocalFile());
      EXPECT_EQ(opened[0].toLocalFile().toStdString(), c.expected);
    }
  }
}

TEST_F(MicWindows, ShowTipAnswersYesNoAndEscapeWithOneInstance) {
  struct Case {
    const char* name;
    int answer;
  };
  const Case cases[] = {{"是", 1}, {"否", 2}, {"escape", 2}, {"closed", 2}};
  av::TipInfo* first = nullptr;
  for (const auto& c : cases) {
    const std::string name = c.name;
    QTimer::singleShot(0, [name] {
      av::TipInfo* tip = av::TipInfo::Instance();
      ASSERT_NE(tip, nullptr);
      EXPECT_TRUE(av::TipInfo::Showing());
      if (name == "escape") {
        QTest::keyClick(tip, Qt::Key_Escape);
        return;
      }
      if (name == "closed") {
        tip->close();
        return;
      }
      for (auto* b : tip->findChildren<QPushButton*>())
        if (b->text() == QString::fromStdString(name)) b->click();
    });
    EXPECT_EQ(av::TipInfo::ShowTip(QStringLiteral("确定要关闭此麦吗？")), c.answer) << c.name;
    if (first == nullptr) first = av::TipInfo::Instance();
    EXPECT_EQ(av::TipInfo::Instance(), first);
    EXPECT_FALSE(av::TipInfo::Showing());
  }
  auto* label = first->findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), QStringLiteral("确定要关闭此麦吗？"));
  EXPECT_EQ(first->windowTitle(), QStringLiteral("提示"));
}

TEST_F(MicWindows, PublicFrameLaysOutItsBarAndFollowsTheModel) {
  QWidget room;
  room.resize(600, 400);
  av::AVRecvFrame f(&room);
  f.SetViewStyle(10);
  EXPECT_EQ(f.size(), QSize(320, 295));
  EXPECT_EQ(f.x(), 140);
  f.show();
  room.show();
  auto& m = f.model();
  m.SetMicID(1);
  m.SetMngVisible(true, true, true, true);
  common::TUserMicInfo mic{};
  mic.MicID = 1;
  mic.UserID = 8014;
  mic.MicTick = 120;
  mic.IsUserTick = true;
  mic.IsOpen = true;
  m.InitUserInfo(8014, 14, 0, u"李老师", {}, mic, 0xC610E1);
  EXPECT_EQ(f.lblNick()->text(), QStringLiteral("李老师"));
  EXPECT_EQ(f.lblNick()->styleSheet(), QStringLiteral("color: #c610e1;"));
  EXPECT_TRUE(f.countdownActive());
  f.hide();
  EXPECT_FALSE(f.countdownActive());  // no timer while hidden
  f.show();
  // Nine buttons, centred in the 30-high bar.
  const auto row = m.BarLayout(320, 30, 22);
  ASSERT_EQ(row.size(), 9u);
  for (const auto& s : row) {
    EXPECT_TRUE(f.button(s.button)->isVisible());
    EXPECT_EQ(f.button(s.button)->pos(), QPoint(s.left, s.top));
  }
  EXPECT_EQ(f.pnlBottom()->geometry(), QRect(0, 265, 320, 30));
  // The close question asks through the tip box; "否" sends nothing.
  int sent = 0;
  m.OnSetPublicMic = [&](uint32_t, uint8_t, common::TSetPubMicType, bool, bool, uint32_t) { ++sent; };
  QTimer::singleShot(0, [] {
    for (auto* b : av::TipInfo::Instance()->findChildren<QPushButton*>())
      if (b->text() == QStringLiteral("否")) b->click();
  });
  click(f.button(MicButton::Close));
  EXPECT_EQ(sent, 0);
  EXPECT_FALSE(f.button(MicButton::Close)->Down());
  // Without an engine the panel saves no snapshot: no window.
  f.SetModalWindows(false);
  click(f.button(MicButton::Snapshot));
  EXPECT_EQ(f.snapshotWindow(), nullptr);
  shot(room, "frame");
}

TEST_F(MicWindows, PrivateFramesFloatTheirBarAndFreeThemselvesFromTheirOwnClick) {
  QWidget room;
  room.resize(1280, 800);
  room.show();
  av::PrivateMicManager manager;
  std::vector<QPointer<av::AVRecvFrame>> frames;
  for (uint32_t user : {8016u, 8017u}) {
    auto* f = new av::AVRecvFrame(&room);
    f->SetSetPanelPos(0);
    f->SetIsPrivate(true);
    f->model().OnClosePrivate = [&manager](uint32_t id) { manager.DeletePrivateMic(id); };
    const int slot = manager.AddPrivateMic(user, f);
    f->move(av::PrivateMicManager::GetFormLeft(slot), av::PrivateMicManager::GetFormTop(slot));
    f->model().InitUserInfo(user, 1, 0, user == 8016 ? u"私麦甲" : u"私麦乙", {}, private_mic(user), 0);
    f->show();
    frames.emplace_back(f);
  }
  ASSERT_EQ(frames[1]->pos(), QPoint(441, 290));
  EXPECT_EQ(frames[0]->size(), QSize(194, 188));
  EXPECT_FALSE(frames[0]->pnlBottom()->isVisible());  // shown only under the mouse
  EXPECT_TRUE(frames[0]->button(MicButton::CloseForm)->isVisible());
  EXPECT_FALSE(frames[0]->button(MicButton::Close)->isVisible());
  shot(room, "grid");
  click(frames[0]->button(MicButton::CloseForm));
  EXPECT_FALSE(frames[0].isNull());  // freed later, not inside its click
  EXPECT_FALSE(frames[0]->isVisible());
  EXPECT_FALSE(manager.GetExists(8016));
  EXPECT_TRUE(testsupport::WaitServingEvents([&] { return frames[0].isNull(); }, 2000));
  EXPECT_FALSE(frames[1].isNull());
  manager.ClearPrivateMic();
  EXPECT_TRUE(testsupport::WaitServingEvents([&] { return frames[1].isNull(); }, 2000));
}
