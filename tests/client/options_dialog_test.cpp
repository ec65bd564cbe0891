// The personal settings dialog's widgets (offscreen) over a real
// configuration store in a temporary folder and the memory mixer.
#include "client/shell/OptionsDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>
#include <thread>

#include "client/base/PasswordHash.h"
#include "outside/tunedeck/include/AVSetInterface.h"
#include "client/widgets/VolumeTrackBar.h"
#include "common/UserConfigStore.h"
#include "outside/tunedeck/MixerBackend.h"
#include "outside/tunedeck/VolumeSet.h"
#include "tests/client/room/TestGif.h"
#include "tests/common/TempDir.h"
#include "tests/support/EventLoopWait.h"

namespace {

using testing_support::TempDir;

// Qt keeps references to argc and argv for as long as the application object lives, so both are
// static. The object is made on the first call and left undeleted, so the tests share it.
QApplication& app() {
  static int argc = 1;
  static char name[] = "shell_options_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

constexpr uint32_t kUser = 1001;

// Builds the dialog over a real store, a memory mixer and recording callbacks, so a test acts on a
// widget and then reads what reached the store or a vector. What the dialog reads is in place
// before InitData runs, and the user starts without saved room settings.
class Options : public ::testing::Test {
 protected:
  Options() {
    app();
    // The temporary stream closes at the end of this statement, so the whole file is on disk
    // before the dialog is given its path. The first country has a province with two cities and
    // one with a single city, the second country has no provinces, which gives the cascading lists
    // something to differ on.
    std::ofstream(dir_ / "LocList.xml")
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?><Location>"
           "<CountryRegion Name=\"中国\"><State Name=\"广东\"><City Name=\"广州\"/><City Name=\"深圳\"/></State>"
           "<State Name=\"浙江\"><City Name=\"杭州\"/></State></CountryRegion>"
           "<CountryRegion Name=\"日本\"/></Location>";
    store_ = std::make_shared<common::TUserConfigManager>(dir_.path() / "users");
    store_->LoadRoomConfig(kUser);
    store_->SetUserLoginConfig(kUser, true, u"STOREDHASH", false);
    config_.store(store_);
    auto mixer = std::make_unique<tunedeck::MemoryMixer>(
        std::array<std::optional<tunedeck::VolumeRange>, 5>{tunedeck::VolumeRange{0, 65535},
                                                            tunedeck::VolumeRange{0, 65535}, std::nullopt,
                                                            std::nullopt, std::nullopt});
    avset_.store(platform::make_ref<tunedeck::VolumeSet>(std::move(mixer), "memory"));
    client::OptionsPorts p;
    p.config = &config_;
    p.location_file = dir_ / "LocList.xml";
    p.face_folder = dir_.path();
    p.level_folder = dir_.path();
    p.avset = &avset_;
    p.set_profile = [this](const common::TUserPerfile& pr) { profiles_.push_back(pr); };
    p.change_pass = [this](const std::u16string& o, const std::u16string& n) { passwords_.push_back({o, n}); };
    p.set_gift_count = [this](int32_t c) { gift_counts_.push_back(c); };
    p.audio_inputs = [this] { return audio_; };
    p.video_inputs = [this] { return video_; };
    // The index asked for is noted, and the returned pointer owns the running camera: the pictures
    // end when the last holder lets go of it.
    p.open_preview = [this](int32_t index, std::function<void(const uint8_t*, uint32_t)> picture) {
      previews_.push_back(index);
      return std::make_shared<Camera>(std::move(picture));
    };
    p.message = [this](const QString& m) { messages_.push_back(m); };
    dialog_ = std::make_unique<client::OptionsDialog>(std::move(p));
    dialog_->InitData(kUser, client::PasswordMD5Hex(u"oldpass1"));
  }

  TempDir dir_;
  std::shared_ptr<common::TUserConfigManager> store_;
  platform::Slot<common::TUserConfigManager> config_;
  platform::Slot<client::IAVSet> avset_;
  std::vector<common::TUserPerfile> profiles_;
  std::vector<std::pair<std::u16string, std::u16string>> passwords_;
  std::vector<int32_t> gift_counts_;
  std::vector<std::u16string> audio_{u"Mic A", u"Mic B"};
  std::vector<std::u16string> video_{u"Test pattern", u"Cam B"};
  std::vector<int32_t> previews_;
  // A camera whose thread hands over a red picture until it is let go.
  struct Camera {
    explicit Camera(std::function<void(const uint8_t*, uint32_t)> picture)
        : thread([this, picture = std::move(picture)] {
            // Three bytes for each of 320 x 240 pixels, 230400 in all. Setting bytes 2, 5, 8 and
            // so on makes the third byte of each pixel 255, which the preview test expects to see
            // as red, so the order is blue, green, red.
            std::vector<uint8_t> red(320 * 240 * 3);
            for (size_t i = 2; i < red.size(); i += 3) red[i] = 255;
            while (!stop) {
              picture(red.data(), static_cast<uint32_t>(red.size()));
              std::this_thread::yield();
            }
          }) {}
    // Sets the flag before joining, since the loop ends only on it. The join waits for a picture
    // call still in progress, so no call arrives after the camera is gone; destroying a thread
    // that is still joinable would end the program.
    ~Camera() {
      stop = true;
      thread.join();
    }
    // Declared before the thread because members are initialised in declaration order, and the new
    // thread may read this flag at once.
    std::atomic<bool> stop{false};
    std::thread thread;
  };
  std::vector<QString> messages_;
  // Declared last so that it is destroyed first, while the slots, vectors and folder its callbacks
  // refer to still exist.
  std::unique_ptr<client::OptionsDialog> dialog_;
};

TEST_F(Options, TabsAndPagesCarryTheirNames) {
  EXPECT_EQ(dialog_->windowTitle(), q("个人设置"));
  const char* tabs[] = {"个人设置", "上麦设置", "房间设置", "个人座驾"};
  ASSERT_EQ(dialog_->tabs()->count(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(dialog_->tabs()->tabText(i), q(tabs[i]));
  // Years from last year down to 1899, the first selected; the locations cascade.
  EXPECT_EQ(dialog_->cbYear()->itemText(dialog_->cbYear()->count() - 1), QStringLiteral("1899"));
  EXPECT_EQ(dialog_->cbYear()->currentIndex(), 0);
  EXPECT_EQ(dialog_->cbCountry()->currentText(), q("中国"));
  EXPECT_EQ(dialog_->cbProvince()->currentText(), q("广东"));
  EXPECT_EQ(dialog_->cbCity()->count(), 2);
  dialog_->cbProvince()->setCurrentIndex(1);
  EXPECT_EQ(dialog_->cbCity()->currentText(), q("杭州"));
}

TEST_F(Options, ApplyStoresTheRoomSettingsAndRaisesTheGiftCount) {
  dialog_->displayBox(2)->setChecked(true);   // 屏蔽喝彩
  dialog_->displayBox(9)->setChecked(true);   // 屏蔽烟花特效
  dialog_->giftRadio(2)->setChecked(true);    // 50
  dialog_->edtGiftValue()->setText(QStringLiteral("800"));
  dialog_->ApplyRoomSettings();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_.back(), q("房间设置保存成功！"));
  // The count is reported once, on applying; checking the radio button alone reports nothing.
  EXPECT_EQ(gift_counts_, (std::vector<int32_t>{50}));
  // A second manager on the same folder reads the file afresh, so these checks prove the values
  // were saved and not just held in store_.
  common::TUserConfigManager later(dir_.path() / "users");
  ASSERT_TRUE(later.LoadRoomConfig(kUser));
  EXPECT_TRUE(later.RoomConfig().HideAccliam);
  EXPECT_TRUE(later.RoomConfig().HideFirework);
  EXPECT_FALSE(later.RoomConfig().HidePublicChat);
  EXPECT_EQ(later.RoomConfig().GiftCount, 50);
  EXPECT_EQ(later.RoomConfig().GiftValue, 800);
}

// The button of `page` that reads `text`.
QPushButton* Button(QWidget* page, const char* text) {
  // The search goes through all descendants and the first match wins, so the caller passes a
  // single page: two pages of the room settings have a button with the same text. Null means that
  // nothing matched.
  for (QPushButton* b : page->findChildren<QPushButton*>()) {
    if (b->text() == q(text)) return b;
  }
  return nullptr;
}

// A settings folder that cannot be written: every save says so, and what
// was chosen still holds for this run.
TEST_F(Options, ASaveThatFailsIsToldAndTheChoiceHoldsForThisRun) {
  // A plain file now sits where the folder was, so nothing can be created below that path. Unlike
  // removed permissions, this also stops a run as root.
  std::filesystem::remove_all(dir_.path() / "users");
  std::ofstream(dir_.path() / "users") << "not a folder";
  dialog_->show();
  auto* room = static_cast<QTabWidget*>(dialog_->tabs()->widget(2));
  QCheckBox* auto_reply = nullptr;
  for (QCheckBox* b : dialog_->findChildren<QCheckBox*>()) {
    if (b->text() == q("离开时自动进行回复")) auto_reply = b;
  }
  ASSERT_NE(auto_reply, nullptr);
  // The rows run in this order on one dialog, and what an earlier row chose stays chosen for the
  // later ones. The closing checks read the sum of all four.
  const std::tuple<const char*, std::function<void()>, const char*> cases[] = {
      {"display page", [&] {
         dialog_->tabs()->setCurrentIndex(2);
         room->setCurrentIndex(0);
         dialog_->displayBox(2)->setChecked(true);  // 屏蔽喝彩
         Button(room->widget(0), "应用")->click();
       }, "房间设置保存失败！"},
      {"preferences page", [&] {
         room->setCurrentIndex(1);
         dialog_->giftRadio(1)->setChecked(true);  // 10
         Button(room->widget(1), "应用")->click();
       }, "房间设置保存失败！"},
      {"automatic reply", [&] { auto_reply->click(); }, "房间设置保存失败！"},
      {"audio input", [&] {
         dialog_->tabs()->setCurrentIndex(1);
         dialog_->cbAudioInput()->setCurrentIndex(1);
       }, "设备设置保存失败！"},
  };
  for (const auto& [what, act, told] : cases) {
    SCOPED_TRACE(what);
    // Emptied before each action, so a size of 1 means this action told the user exactly once.
    messages_.clear();
    act();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].startsWith(q(told))) << messages_[0].toStdString();
    EXPECT_GT(messages_[0].size(), q(told).size()) << "no reason given";
  }
  EXPECT_TRUE(store_->RoomConfig().HideAccliam);
  EXPECT_EQ(store_->RoomConfig().GiftCount, 10);
  EXPECT_TRUE(store_->RoomConfig().AutoReply);
  EXPECT_EQ(store_->AudioDevIndex(), 1);
  // Applying the display page also reports the gift count in force, 1 at that point, and the
  // preferences page then reports 10. The other two actions report none.
  EXPECT_EQ(gift_counts_, (std::vector<int32_t>{1, 10}));
}

// Each opening of the dialog shows the level picture again: one moving
// picture on the dialog, however often.
TEST_F(Options, ShowingTheUserAgainKeepsOneLevelMovie) {
  ASSERT_TRUE(client::room::testing::WriteTestGif((dir_ / "u_3.gif").string(), 8, 8, {0xFF0000, 0x00FF00}));
  // Old movies must be gone by the time the call returns: the test serves no events in between,
  // and a child waiting for deferred deletion would still be counted.
  for (int i = 0; i < 5; ++i) dialog_->SetUserInfo(kUser, q("股民小王"), 3);
  EXPECT_EQ(dialog_->findChildren<QMovie*>().size(), 1);
  // A level without a picture shows none.
  dialog_->SetUserInfo(kUser, q("股民小王"), 4);
  EXPECT_EQ(dialog_->findChildren<QMovie*>().size(), 0);
}

// A user without saved settings sees the gift display's default, "滚屏".
TEST_F(Options, ANewUserSeesTheScrollingGiftDisplayChosen) {
  EXPECT_TRUE(dialog_->giftRadio(0)->isChecked());
  EXPECT_EQ(dialog_->giftRadio(0)->text(), q("滚屏"));
}

TEST_F(Options, AlertAmountIsCheckedOnThePreferencesPage) {
  auto* room = static_cast<QTabWidget*>(dialog_->tabs()->widget(2));
  room->setCurrentIndex(1);
  // 2147483648 is one above the largest 32-bit signed value; 0 is inside the range named in the
  // first message but is refused by a second check. Both stop before the gift count is reported.
  for (const char* text : {"2147483648", "0"}) {
    dialog_->edtGiftValue()->setText(QString::fromLatin1(text));
    dialog_->ApplyRoomSettings();
  }
  EXPECT_EQ(messages_, (std::vector<QString>{q("收礼提示金额超出范围0~2147483647！"), q("收礼提示金额必须大于0！")}));
  EXPECT_TRUE(gift_counts_.empty());
}

TEST_F(Options, TheAutoLoginBoxGoesToTheLoginSettingsAtOnceKeepingThePassword) {
  dialog_->cbAutoLogin()->click();
  bool remember = false, auto_login = false;
  std::u16string pwd;
  store_->GetUserLoginConfig(kUser, remember, pwd, auto_login);
  EXPECT_TRUE(auto_login);
  EXPECT_TRUE(remember);
  EXPECT_EQ(pwd, u"STOREDHASH");
}

TEST_F(Options, SlidersDriveTheEndpointVolumesAndTheDeviceIndexIsKeptInRange) {
  store_->SetAudioDevIndex(kUser, 7, u"gone");
  dialog_->show();
  dialog_->tabs()->setCurrentIndex(1);  // 上麦设置, its audio page first
  ASSERT_EQ(dialog_->cbAudioInput()->count(), 2);
  EXPECT_EQ(dialog_->cbAudioInput()->currentIndex(), 0);  // 7 is out of range
  dialog_->cbAudioInput()->setCurrentIndex(1);
  EXPECT_EQ(store_->AudioDevIndex(), 1);
  EXPECT_EQ(store_->AudioDevName(), u"Mic B");
  dialog_->sldMic()->SetValue(35);
  dialog_->sldMaster()->SetValue(80);
  // Starting at -1 makes both checks fail if the slot does not run the function.
  int32_t mic = -1, master = -1;
  avset_.call([&](client::IAVSet& a) {
    mic = a.GetEndpointVolume(1);
    master = a.GetEndpointVolume(0);
  });
  EXPECT_EQ(mic, 35);
  EXPECT_EQ(master, 80);
}

TEST_F(Options, TheVideoPageListsCamerasAndPreviewsUntilItHides) {
  store_->SetVideoDevice(1, u"Cam B");
  dialog_->show();
  dialog_->tabs()->setCurrentIndex(1);
  auto* mic = static_cast<QTabWidget*>(dialog_->tabs()->widget(1));
  mic->setCurrentIndex(1);  // 视频设置
  ASSERT_EQ(dialog_->cbVideoInput()->count(), 2);
  EXPECT_EQ(dialog_->cbVideoInput()->currentIndex(), 1);
  EXPECT_EQ(dialog_->btnPreview()->text(), q("打开预览"));
  dialog_->btnPreview()->click();
  EXPECT_EQ(previews_, (std::vector<int32_t>{1}));
  // Pictures come from the camera's thread, so the wait has to serve events for one to reach the
  // label.
  ASSERT_TRUE(testsupport::WaitServingEvents(
      [&] { return !dialog_->imgPreview()->pixmap().isNull(); }, 10000));
  EXPECT_EQ(dialog_->imgPreview()->pixmap().toImage().pixelColor(160, 120), QColor(255, 0, 0));
  // Leaving the page stops and clears the preview; so does hiding the dialog.
  mic->setCurrentIndex(0);
  EXPECT_FALSE(dialog_->previewing());
  EXPECT_TRUE(dialog_->imgPreview()->pixmap().isNull());
  mic->setCurrentIndex(1);
  dialog_->btnPreview()->click();
  EXPECT_TRUE(dialog_->previewing());
  dialog_->hide();
  EXPECT_FALSE(dialog_->previewing());
}

TEST_F(Options, ProfileSaveAndPasswordChangeGoToTheHallsEvents) {
  common::TUserPerfile p;
  p.UserID = kUser;
  p.NickName = u"小明";
  p.FaceIndex = 4;
  p.Country = u"中国";
  p.State = u"浙江";
  p.City = u"杭州";
  p.UserAge = 30;
  dialog_->SetUserPerFile(p);
  EXPECT_EQ(dialog_->cbCity()->currentText(), q("杭州"));
  EXPECT_TRUE(dialog_->mmMood()->toPlainText().isEmpty());
  // Eleven characters, one over the limit: the save must stop at the message and send no profile.
  dialog_->edtNickName()->setText(q("一二三四五六七八九十一"));
  dialog_->SaveProfile();
  EXPECT_EQ(messages_.back(), q("昵称不能超过10个字符,请重新输入！"));
  EXPECT_TRUE(profiles_.empty());
  dialog_->edtNickName()->setText(q("新名字"));
  dialog_->SaveProfile();
  ASSERT_EQ(profiles_.size(), 1u);
  EXPECT_EQ(profiles_[0].NickName, u"新名字");
  EXPECT_EQ(profiles_[0].FaceIndex, 4u);
  EXPECT_EQ(profiles_[0].State, u"浙江");
  EXPECT_EQ(profiles_[0].Mood, u"");

  dialog_->edtOldPass()->setText(QStringLiteral("oldpass1"));
  dialog_->edtNewPass()->setText(QStringLiteral("newpass2"));
  dialog_->edtConfirm()->setText(QStringLiteral("newpass2"));
  dialog_->ChangePassword();
  ASSERT_EQ(passwords_.size(), 1u);
  // Both values leave the dialog as hashes; the typed text is not passed on.
  EXPECT_EQ(passwords_[0].first, client::PasswordMD5Hex(u"oldpass1"));
  EXPECT_EQ(passwords_[0].second, client::PasswordMD5Hex(u"newpass2"));
}

TEST_F(Options, AgeAndBirthdayFields) {
  dialog_->edtAge()->clear();
  dialog_->edtAge()->setFocus();
  // The keys arrive one by one, so 20 is accepted and the third digit makes 200, which is brought
  // down to 150.
  QTest::keyClicks(dialog_->edtAge(), QStringLiteral("200"));
  EXPECT_EQ(dialog_->edtAge()->text(), QStringLiteral("150"));
  QTest::keyClicks(dialog_->edtAge(), QStringLiteral("x"));
  EXPECT_EQ(dialog_->edtAge()->text(), QStringLiteral("150"));
  struct Case {
    const char* year;
    int day;
  };
  for (const Case& c : {Case{"2023", 28}, Case{"2024", 29}}) {
    dialog_->cbYear()->setCurrentIndex(dialog_->cbYear()->findText(QString::fromLatin1(c.year)));
    dialog_->cbMonth()->setCurrentIndex(0);
    // Index 30 is the 31st, since the list starts at 1. February has no such day, so changing the
    // month must move the choice to its last day: 28 in 2023, 29 in the leap year 2024.
    dialog_->cbDay()->setCurrentIndex(30);  // 31 January
    dialog_->cbMonth()->setCurrentIndex(1);  // February
    EXPECT_EQ(dialog_->cbDay()->currentText().toInt(), c.day) << c.year;
  }
}

}  // namespace
