/*
 * Runs the mixer window against an audio interface that records its calls, so each test can name
 * exactly which calls a show, a slider move or a click causes. The fixture feeds the window
 * through its options: a user store in a temporary folder, a recorded process starter, a log and a
 * search path. The window has two branches: from six on, the capture source lives in the store and
 * two sliders write, while before six every slider and source button goes to the audio interface.
 * Tests show the window first, since source clicks count only after that, and empty the call
 * record before checking writes.
 */
#include "client/av/ui/MixerWindow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <fstream>

#include "platform/Clock.h"
#include "platform/Settings.h"
#include "tests/common/TempDir.h"
#include "tests/support/ChildList.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/ScreenshotFolder.h"
#include "tests/client/av/RecordingAVSet.h"

using client::av::MixerBranch;
using client::av::MixerSlider;
using client::av::MixerWindow;
using client::av::MixerWindowOptions;
using client::av::testing::RecordingAVSet;
using testing::ElementsAre;

namespace {

constexpr uint32_t kUser = 1001;

using TempFolder = testing_support::TempDir;

class MixerWindowTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Static because QApplication keeps references to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "mixer_window_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    platform::replace_settings(platform::Settings());  // defaults only, never a file of the user's
  }

  MixerWindowTest() {
    // Reading the user's index before the manager is published means the window finds it already
    // loaded. Each test starts at index 0, the microphone.
    auto s = std::make_shared<common::TUserConfigManager>(data_.path() / "data", clock_);
    s->GetAudioDevIndex(kUser);
    store_.store(s);
    // The position in each array is the line number. The values differ where it matters, so a
    // slider that reads the wrong line shows the wrong number.
    avset_->endpoint = {70, 35, 0, 0, 0};
    avset_->volume = {0, 0, 65535, 32768, 65535};
  }

  // The callbacks capture the fixture, so the window must not outlive the test body. Without the
  // library, avset stays unset and the library folder names a directory that is never created, so
  // nothing can be loaded from there either.
  std::unique_ptr<MixerWindow> make(MixerBranch branch, bool with_library = true) {
    MixerWindowOptions o;
    o.branch = branch;
    o.store = &store_;
    o.library_folder = data_.path() / "no-library-here";
    if (with_library) o.avset = avset_;
    // Nothing is launched here: the arguments are kept for the test and a fixed pid is returned as
    // if the start had worked.
    o.start_process = [this](const std::vector<std::string>& argv) {
      started_.push_back(argv);
      platform::StartedProcess p;
      p.pid = 4242;
      return p;
    };
    o.log = [this](std::string_view line) { log_.emplace_back(line); };
    // Returns the member's current value at each call, so a test can change the path after the
    // window is built.
    o.search_path = [this] { return search_path_; };
    auto w = std::make_unique<MixerWindow>(std::move(o));
    w->FUserID = kUser;
    w->OnCallBackSetAudio = [this](int32_t index) { heard_.push_back(index); };
    return w;
  }

  // The index the device file holds, read back through a fresh store.
  int32_t stored_index() {
    // A second manager on the same folder sees only what was written to disk, not what store_
    // holds in memory. Comparing the two tells a stored change from one made in memory alone.
    common::TUserConfigManager reread(data_.path() / "data", clock_);
    reread.GetAudioDevIndex(kUser);
    return reread.AudioDevIndex();
  }

  // The folder and the clock are declared before store_, so they are destroyed after the manager
  // that was built on them.
  TempFolder data_;
  platform::ManualClock clock_;
  platform::Slot<common::TUserConfigManager> store_;
  platform::RefPtr<RecordingAVSet> avset_ = platform::make_ref<RecordingAVSet>();
  std::vector<std::vector<std::string>> started_;
  std::vector<std::string> log_;
  std::vector<int32_t> heard_;
  std::string search_path_;
};

}  // namespace

TEST_F(MixerWindowTest, LooksAsDescribed) {
  auto w = make(MixerBranch::SixAndLater);
  EXPECT_EQ(w->windowTitle(), QStringLiteral("混音设置"));
  EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(w->size(), QSize(312, 338));
  EXPECT_EQ(w->MicButton()->text(), QStringLiteral("麦克风"));
  EXPECT_EQ(w->MixButton()->text(), QStringLiteral("混音"));
  EXPECT_TRUE(w->MicButton()->isChecked());
  EXPECT_EQ(w->MoreButton()->text(), QStringLiteral("更多设置"));
  EXPECT_EQ(w->ExitButton()->text(), QStringLiteral("退出"));
  // findChildren walks the object tree in child order, so these two lists pin the order of the
  // groups and labels as well as their texts.
  QStringList groups;
  for (auto* g : w->findChildren<QGroupBox*>()) groups << g->title();
  EXPECT_EQ(groups, (QStringList{QStringLiteral("播放源控制"), QStringLiteral("录音源控制")}));
  QStringList labels;
  for (auto* l : w->findChildren<QLabel*>()) labels << l->text();
  EXPECT_EQ(labels, (QStringList{QStringLiteral("总音量"), QStringLiteral("伴奏"), QStringLiteral("麦克风"),
                                 QStringLiteral("混音"), QStringLiteral("麦克风")}));
}

TEST_F(MixerWindowTest, ShowFromSixReadsInOrderAndWritesNothingBack) {
  auto w = make(MixerBranch::SixAndLater);
  w->show();
  // take() hands over the recorded calls and empties the record. Master and microphone input come
  // from the endpoint calls, the other three from the raw lines.
  EXPECT_THAT(avset_->take(), ElementsAre("GetEndpointVolume(1)", "GetEndpointVolume(0)", "GetVolume(3)",
                                          "GetVolume(2)", "GetVolume(4)"))
      << "and no write while the values load";
  for (MixerSlider s : {MixerSlider::Master, MixerSlider::Wave, MixerSlider::MicOut, MixerSlider::Stereo,
                        MixerSlider::MicIn}) {
    EXPECT_EQ(w->Slider(s)->MaxValue(), 100);
  }
  EXPECT_EQ(w->Slider(MixerSlider::MicIn)->Value(), 35);
  EXPECT_EQ(w->Slider(MixerSlider::Master)->Value(), 70);
  // The raw value is scaled to percent: 32768 * 100 / 65535 is just over 50, and 65535 gives 100.
  EXPECT_EQ(w->Slider(MixerSlider::Wave)->Value(), 50) << "32768 on line 3";
  EXPECT_EQ(w->Slider(MixerSlider::MicOut)->Value(), 100);
  EXPECT_TRUE(w->ShowOK());
  // With CHAMBERLY_SCREENSHOTS=DIR: DIR/mixer.png.
  const QString shots = testsupport::ScreenshotFolder();
  if (!shots.isEmpty()) w->grab().save(shots + QStringLiteral("/mixer.png"));
}

TEST_F(MixerWindowTest, SlidersFromSixWriteMasterAndMicrophoneOnly) {
  auto w = make(MixerBranch::SixAndLater);
  w->show();
  // Drops the reads made by the show, leaving only the writes below.
  avset_->take();
  w->Slider(MixerSlider::Master)->SetValue(20);
  w->Slider(MixerSlider::MicIn)->SetValue(80);
  // These three sliders still move on this branch, but no call follows.
  w->Slider(MixerSlider::Wave)->SetValue(10);
  w->Slider(MixerSlider::MicOut)->SetValue(11);
  w->Slider(MixerSlider::Stereo)->SetValue(12);
  EXPECT_THAT(avset_->take(), ElementsAre("SetEndpointVolume(0,20)", "SetEndpointVolume(1,80)"));
}

TEST_F(MixerWindowTest, BeforeSixEverySliderWritesItsLine) {
  avset_->volume = {100, 200, 300, 400, 500};
  auto w = make(MixerBranch::BeforeSix);
  w->show();
  EXPECT_THAT(avset_->take(),
              ElementsAre("GetVolume(1)", "GetVolume(0)", "GetVolume(3)", "GetVolume(2)", "GetVolume(4)"));
  EXPECT_EQ(w->Slider(MixerSlider::Master)->MaxValue(), 65535);
  EXPECT_EQ(w->Slider(MixerSlider::Wave)->Value(), 400);
  w->Slider(MixerSlider::Master)->SetValue(1000);
  w->Slider(MixerSlider::Wave)->SetValue(1003);
  w->Slider(MixerSlider::MicOut)->SetValue(1002);
  w->Slider(MixerSlider::Stereo)->SetValue(1004);
  w->Slider(MixerSlider::MicIn)->SetValue(1001);
  EXPECT_THAT(avset_->take(), ElementsAre("SetVolume(0,1000)", "SetVolume(3,1003)", "SetVolume(2,1002)",
                                          "SetVolume(4,1004)", "SetVolume(1,1001)"));
  // On this branch a source button calls the audio interface directly and leaves both the callback
  // and the device file alone.
  w->MixButton()->click();
  w->MicButton()->click();
  EXPECT_THAT(avset_->take(), ElementsAre("SelectMixSource()", "SelectMicSource()"));
  EXPECT_TRUE(heard_.empty());
  EXPECT_EQ(stored_index(), 0) << "before 6 the store is not the source";
}

TEST_F(MixerWindowTest, StoredMixIsCheckedAndAClickStoresTheMicrophone) {
  store_.load()->SetAudioDevIndex(kUser, 1, u"1");
  store_.load()->SetAudioDevice(1, u"1");
  auto w = make(MixerBranch::SixAndLater);
  w->show();
  EXPECT_TRUE(w->MixButton()->isChecked());
  EXPECT_FALSE(w->MicButton()->isChecked());
  EXPECT_TRUE(heard_.empty()) << "checking at show acts on nothing";

  w->MicButton()->click();
  // One click has three effects: the index in memory, the index on disk and the callback. Each is
  // checked on its own.
  EXPECT_EQ(store_.load()->AudioDevIndex(), 0);
  EXPECT_EQ(stored_index(), 0);
  EXPECT_THAT(heard_, ElementsAre(0));
  w->MixButton()->click();
  EXPECT_EQ(stored_index(), 1);
  EXPECT_THAT(heard_, ElementsAre(0, 1));
  EXPECT_THAT(avset_->take(), testing::Each(testing::StartsWith("Get"))) << "only the show's reads";
}

TEST_F(MixerWindowTest, SourceClicksBeforeTheShowAndLaterShowsStoreNothing) {
  auto w = make(MixerBranch::SixAndLater);
  w->MixButton()->click();
  EXPECT_TRUE(heard_.empty()) << "not shown yet";
  EXPECT_EQ(stored_index(), 0);

  // The show sets the buttons from the store, which still holds 0, and clicks are acted on from
  // here.
  w->show();
  w->MixButton()->click();
  EXPECT_THAT(heard_, ElementsAre(1));
  w->hide();
  // SetAudioDevice changes the index in memory only; the file keeps the 1 from the click. That is
  // how the end of the test can tell that the second show wrote nothing: a write would have turned
  // the file to 0.
  store_.load()->SetAudioDevice(0, u"0");  // changed elsewhere meanwhile
  w->show();
  EXPECT_TRUE(w->MicButton()->isChecked()) << "the show follows the store";
  EXPECT_THAT(heard_, ElementsAre(1)) << "a second show stores and announces nothing";
  EXPECT_EQ(stored_index(), 1);
}

TEST_F(MixerWindowTest, WithoutTheLibraryTheWindowShowsAndChangesNoVolume) {
  auto w = make(MixerBranch::SixAndLater, /*with_library=*/false);
  w->show();
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->Slider(MixerSlider::Master)->Value(), 0);
  w->Slider(MixerSlider::Master)->SetValue(30);
  EXPECT_TRUE(avset_->calls.empty());
  // The source is the client's own capture device, not a system setting:
  // it is still stored.
  w->MixButton()->click();
  EXPECT_THAT(heard_, ElementsAre(1));
}

TEST_F(MixerWindowTest, MoreSettingsStartsTheVolumeControlFoundOnThePath) {
  const auto bin = data_.path() / "bin";
  std::filesystem::create_directories(bin);
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // made executable and searched for.
  std::ofstream(bin / "pavucontrol") << "#!/bin/sh\n";
  ::chmod((bin / "pavucontrol").c_str(), 0755);
  auto w = make(MixerBranch::SixAndLater);
  w->show();

  // This folder does not exist, so the search fails: no start, and one log line naming the
  // program.
  search_path_ = (data_.path() / "elsewhere").string();
  w->MoreButton()->click();
  EXPECT_TRUE(started_.empty());
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_THAT(log_[0], testing::HasSubstr("pavucontrol"));

  // The first entry still leads nowhere, so the search has to go on to the second.
  search_path_ = (data_.path() / "elsewhere").string() + ":" + bin.string();
  w->MoreButton()->click();
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_THAT(started_[0], ElementsAre((bin / "pavucontrol").string())) << "by its full path, no arguments";
  EXPECT_EQ(log_.size(), 1u);

  // The window already exists, so the program name must be read at the click. The defaults are put
  // back before the checks, so a failed one cannot leave this setting to later tests.
  platform::replace_settings(platform::Settings().with("Mixer", "VolumeControl", "othermixer"));
  w->MoreButton()->click();
  platform::replace_settings(platform::Settings());
  EXPECT_EQ(started_.size(), 1u);
  ASSERT_EQ(log_.size(), 2u);
  EXPECT_THAT(log_[1], testing::HasSubstr("othermixer"));
}

// The volume control started by "更多设置" is reaped once it ends: no child
// of ours is left behind, not even as a zombie.
TEST_F(MixerWindowTest, MoreSettingsLeavesNoZombie) {
  const auto bin = data_.path() / "bin";
  const auto marker = data_.path() / "ran";
  std::filesystem::create_directories(bin);
  std::ofstream(bin / "pavucontrol") << "#!/bin/sh\necho ran > '" << marker.string() << "'\n";
  ::chmod((bin / "pavucontrol").c_str(), 0755);
  // Built without make() because start_process must stay unset: this test needs a real child
  // process.
  MixerWindowOptions o;
  o.branch = MixerBranch::SixAndLater;
  o.store = &store_;
  o.library_folder = data_.path() / "no-library-here";
  o.avset = avset_;
  o.log = [this](std::string_view line) { log_.emplace_back(line); };
  o.search_path = [bin] { return bin.string(); };
  MixerWindow w(std::move(o));
  w.show();
  QTest::mouseClick(w.MoreButton(), Qt::LeftButton);
  // The marker proves that the script ran. Without it, an empty child list could just mean that
  // nothing was started.
  ASSERT_TRUE(testsupport::WaitServingEvents([&] { return std::filesystem::exists(marker); }, 10000))
      << ::testing::PrintToString(log_);
  // The script may still be running when the marker appears, and the events served here give the
  // window time to notice its end.
  EXPECT_TRUE(testsupport::WaitServingEvents([] { return testsupport::ChildrenOf(::getpid()).empty(); }, 10000))
      << testsupport::ChildrenOf(::getpid()).size() << " child(ren) left";
}

TEST_F(MixerWindowTest, ExitHides) {
  auto w = make(MixerBranch::SixAndLater);
  w->show();
  // Exit only hides the window; the same object can be shown again.
  w->ExitButton()->click();
  EXPECT_FALSE(w->isVisible());
  w->show();
  EXPECT_TRUE(w->isVisible());
}

TEST_F(MixerWindowTest, CentredOnTheWindowThatOpensIt) {
  // Must be declared before w. A QWidget deletes its remaining children, and w lives on the stack,
  // so w has to be destroyed first.
  QWidget room;
  room.setGeometry(100, 80, 900, 700);
  room.show();
  MixerWindowOptions o;
  o.avset = avset_;
  o.store = &store_;
  MixerWindow w(std::move(o), &room);
  w.show();
  EXPECT_TRUE(w.isWindow());
  // The tolerance absorbs integer rounding. A room 900 wide at 100 has its centre at 549; a window
  // 312 wide placed at 549 - 156 = 393 reports 548.
  EXPECT_LE(std::abs(w.geometry().center().x() - room.frameGeometry().center().x()), 2);
  EXPECT_LE(std::abs(w.geometry().center().y() - room.frameGeometry().center().y()), 2);
}
