#include "client/shell/GlobalSetting.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "common/Endpoints.h"
#include "platform/FakeUiThread.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "tests/common/TempDir.h"
#include "tests/support/ServerThread.h"

using testing_support::TempDir;
using testing_support::write_bytes;
namespace fs = std::filesystem;

namespace {

// A JSON service on 127.0.0.1: each path answers what the test put there
// (a list of answers is used in turn, the last one repeats).
class JsonServer {
 public:
  struct Reply {
    int status = 200;
    std::string body;
    std::chrono::milliseconds stall{0};
  };

  JsonServer() {
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      // The key is the path and its query, parameters in name order.
      std::string key = req.path;
      char separator = '?';
      for (const auto& [name, value] : req.params) {
        key += separator + name + "=" + value;
        separator = '&';
      }
      Reply reply{404, "", {}};
      {
        std::lock_guard lock(m_);
        ++counts_[key];
        headers_ok_ = headers_ok_ && req.get_header_value("Cache-Control") == "no-cache";
        if (auto it = replies_.find(key); it != replies_.end() && !it->second.empty()) {
          reply = it->second.front();
          if (it->second.size() > 1) it->second.erase(it->second.begin());
        }
      }
      if (reply.stall.count() > 0) {
        std::unique_lock lock(m_);
        cv_.wait_for(lock, reply.stall, [this] { return stopping_; });
      }
      res.status = reply.status;
      res.set_content(reply.body, "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    serving_.emplace(server_);
  }
  ~JsonServer() {
    {
      std::lock_guard lock(m_);
      stopping_ = true;
    }
    cv_.notify_all();
    serving_.reset();
  }

  void put(const std::string& key, std::vector<Reply> replies) {
    std::lock_guard lock(m_);
    replies_[key] = std::move(replies);
  }
  size_t count(const std::string& key) const {
    std::lock_guard lock(m_);
    auto it = counts_.find(key);
    return it == counts_.end() ? 0 : it->second;
  }
  bool headers_ok() const {
    std::lock_guard lock(m_);
    return headers_ok_;
  }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server server_;
  std::optional<testsupport::ServerThread> serving_;
  int port_ = 0;
  mutable std::mutex m_;
  std::condition_variable cv_;
  bool stopping_ = false;
  bool headers_ok_ = true;
  std::map<std::string, std::vector<Reply>> replies_;
  std::map<std::string, size_t> counts_;
};

struct Mission {
  fs::path folder;
  fs::path file;
  std::string url;
  client::TResType kind;
  bool operator==(const Mission&) const = default;
};

class RecordingMissions : public client::IDownloadMissions {
 public:
  void DownServerFile(const fs::path& folder, const fs::path& file, const std::string& url,
                      client::TResType kind) override {
    std::lock_guard lock(m_);
    missions.push_back({folder, file, url, kind});
  }
  std::mutex m_;
  std::vector<Mission> missions;
};

class GlobalSettingTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::Settings s;
    for (const char* site : {"MainSiteHost", "RoomSiteHost", "WorkSiteHost", "LoginSiteHost"})
      s = s.with("Sites", site, server.host());
    s = s.with("Sites", "ShareWidgetHost", "share.invalid");
    platform::replace_settings(s);
    setting = std::make_unique<client::TGlobalSetting>("4242", exe.path(), docs.path());
    setting->SetDownloadMissions(missions);
    client::HttpLimits limits;
    limits.connect_timeout = std::chrono::milliseconds(2000);
    limits.read_timeout = std::chrono::milliseconds(2000);
    setting->SetHttpLimits(limits);
  }
  void TearDown() override {
    setting.reset();
    platform::replace_settings(platform::Settings());
  }
  std::string url(const std::string& key) const { return "http://" + server.host() + key; }

  JsonServer server;
  TempDir exe, docs;
  std::shared_ptr<RecordingMissions> missions = std::make_shared<RecordingMissions>();
  std::unique_ptr<client::TGlobalSetting> setting;
};

}  // namespace

TEST(GlobalSettingPaths, ShippedFilesAreFoundWhateverTheCaseAndFoldersAreMade) {
  for (const char* system : {"System", "system"}) {
    SCOPED_TRACE(system);
    TempDir exe, docs;
    write_bytes(exe / system / "Filter.txt", "\xEF\xBB\xBF" "脏话\r\nbad\r\n");
    write_bytes(exe / system / "LocList.xml", "<x/>");
    fs::create_directories(exe / "res" / "level");
    client::TGlobalSetting g("77", exe.path(), docs.path());
    EXPECT_EQ(g.FFilterFileName, exe / system / "Filter.txt");
    EXPECT_EQ(g.FLocationfilename, exe / system / "LocList.xml");
    EXPECT_EQ(g.FLevelPath, exe / "res" / "level");
    EXPECT_EQ(g.FGiftPath, exe / "res" / "Gift");  // not there yet: as written
    EXPECT_TRUE(fs::is_directory(exe / "temp"));
    const fs::path users = docs / "Vantorel" / "Quillmar" / "Users";
    ASSERT_TRUE(fs::is_directory(users));
    for (const fs::path& p : {docs / "Vantorel", docs / "Vantorel" / "Quillmar", users}) {
      struct stat st {};
      ASSERT_EQ(::stat(p.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0700u) << p;
    }
    EXPECT_EQ(g.FTempGiftListFileName, users / "GiftList.txt");
    ASSERT_NE(g.gPIDownLoadService, nullptr);
    EXPECT_TRUE(g.gPIDownLoadService->empty());  // no engine library in this program folder
    ASSERT_FALSE(g.gUserConfigManager.empty());
    EXPECT_EQ(g.gUserConfigManager.load()->FilePath(), users);
    EXPECT_NE(g.SlideMsgId(), 0u);
    EXPECT_EQ(g.SlideMsgId(), platform::register_message("WM_SLIDEMSG77"));
    g.InitRes(5);
    ASSERT_TRUE(g.gFilterStrList);
    EXPECT_EQ(*g.gFilterStrList, (std::vector<std::u16string>{u"脏话", u"bad"}));
  }
}

TEST(GlobalSettingPaths, FilterLinesReadUtf8WithOrWithoutBomElseTheCodePage) {
  TempDir dir;
  write_bytes(dir / "a.txt", "脏话\nx\ry");
  write_bytes(dir / "b.txt", std::string("\xD4\xE0\xBB\xB0\r\n", 6));  // "脏话" in GBK
  EXPECT_EQ(client::ReadTextLines(dir / "a.txt"), (std::vector<std::u16string>{u"脏话", u"x", u"y"}));
  EXPECT_EQ(client::ReadTextLines(dir / "b.txt"), (std::vector<std::u16string>{u"脏话"}));
  EXPECT_TRUE(client::ReadTextLines(dir / "missing.txt").empty());
}

TEST(GlobalSettingPaths, InitResOnceAndReleaseResAlone) {
  TempDir exe, docs;
  {
    client::TGlobalSetting g("1", exe.path(), docs.path());
    g.ReleaseRes();  // before any InitRes
    EXPECT_FALSE(g.Inited());
    EXPECT_TRUE(g.gUserConfigManager.empty());
  }
  client::TGlobalSetting g("1", exe.path(), docs.path());
  g.InitRes(10);
  ASSERT_TRUE(g.Inited());
  const auto gifts = g.gGiftManager;
  const auto levels = g.gUserLevelManager.load();
  ASSERT_TRUE(gifts);
  EXPECT_EQ(gifts->ShowCount(), 1);
  g.InitRes(20);  // another user id: nothing happens
  EXPECT_EQ(g.gGiftManager, gifts);
  EXPECT_EQ(g.gUserLevelManager.load(), levels);
  g.ReleaseRes();
  EXPECT_FALSE(g.Inited());
  EXPECT_FALSE(g.gGiftManager);
  EXPECT_TRUE(g.gUserLevelManager.empty());
  EXPECT_FALSE(g.gFilterStrList);
}

namespace {

// The Qt side of the per-user pictures, recorded; on Release it notes
// whether the templates were already saved.
struct RecordingPictures final : client::IResourcePictures {
  std::vector<std::string> calls;
  std::filesystem::path templates;
  bool templates_saved_before_release = false;
  void MakePngCaches(const std::filesystem::path& seal, const std::filesystem::path& face) override {
    calls.push_back("caches " + seal.filename().string() + " " + face.filename().string());
  }
  void MakeSealPictures(const std::shared_ptr<client::TSealManager>& seals) override {
    calls.push_back(seals ? "seal pictures" : "no seal list");
  }
  void MakeAppIcons(const std::shared_ptr<client::AppList>& apps) override {
    calls.push_back(apps ? "app icons" : "no app list");
  }
  void Release() override {
    calls.push_back("release");
    templates_saved_before_release = std::filesystem::exists(templates);
  }
};

}  // namespace

TEST(GlobalSettingResources, InitResMakesTheManagersOnceAndReleaseSavesTemplatesFirst) {
  TempDir exe, docs;
  fs::create_directories(exe / "Res" / "Seal");
  client::TGlobalSetting g("1", exe.path(), docs.path());
  auto pictures = std::make_shared<RecordingPictures>();
  pictures->templates = docs / "Vantorel" / "Quillmar" / "Users" / "10" / "MsgEditList.xml";
  g.SetResourcePictures(pictures);
  g.InitRes(10);
  const auto rights = g.gAuthorityManager.load();
  const auto faces = g.gFacemanager;
  const auto seals = g.gSealManager;
  auto templates = g.gMsgEditManager;
  ASSERT_TRUE(rights && faces && seals && templates);
  EXPECT_FALSE(rights->CheckRA(9, 2, 15));  // no rights files: no right
  EXPECT_EQ(faces->FaceCount(), 200);       // the defaults
  EXPECT_EQ(seals->SealPath(), exe / "Res" / "Seal");
  EXPECT_TRUE(templates->Active());
  g.InitRes(20);
  EXPECT_EQ(g.gAuthorityManager.load(), rights);
  EXPECT_EQ(g.gMsgEditManager, templates);
  EXPECT_EQ(pictures->calls, (std::vector<std::string>{"caches Seal face", "seal pictures", "app icons"}));

  // A template kept for a batch is written when the settings let go.
  templates->SetBatchSave(true);
  common::TMsgEditInfo t;
  t.MsgEditName = u"quick";
  ASSERT_TRUE(templates->AddMagEditItem(t));
  ASSERT_FALSE(fs::exists(pictures->templates));
  {
    const std::weak_ptr<client::TMsgEditManager> gone = templates;
    templates.reset();
    g.ReleaseRes();
    EXPECT_TRUE(gone.expired());
  }
  EXPECT_TRUE(pictures->templates_saved_before_release);
  EXPECT_EQ(pictures->calls.back(), "release");
  EXPECT_TRUE(g.gAuthorityManager.empty());
  EXPECT_FALSE(g.gFacemanager || g.gSealManager || g.gMsgEditManager);
}

TEST(GlobalSettingPaths, ABadLevelFileOrNoFilterFileStillInits) {
  TempDir exe, docs;
  write_bytes(exe / "Res" / "Level" / "config.xml", "not an encrypted level file");
  client::TGlobalSetting g("1", exe.path(), docs.path());
  EXPECT_NO_THROW(g.InitRes(1));
  EXPECT_TRUE(g.Inited());
  EXPECT_FALSE(g.gUserLevelManager.empty());
  ASSERT_TRUE(g.gFilterStrList);
  EXPECT_TRUE(g.gFilterStrList->empty());
  EXPECT_TRUE(g.gGiftManager);
}

TEST(GlobalSettingPaths, AnUnmakeableLogFolderIsReportedAndStartUpGoesOn) {
  TempDir exe;
  write_bytes(exe / "log", "a file where the folder should be");
  testing::internal::CaptureStderr();
  EXPECT_NO_THROW(client::MakeLogFolder(exe.path()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "日志路径错误，日志类对象不能被创建\n");
  TempDir fresh;
  client::MakeLogFolder(fresh.path());
  EXPECT_TRUE(fs::is_directory(fresh / "log"));
}

TEST(GlobalSettingPaths, PlainFileNamesOnly) {
  const std::u16string_view bads[] = {u"", u".", u"..", u"../x", u"a/b", u"a\\b", std::u16string_view(u"a\0b", 3)};
  for (std::u16string_view bad : bads)
    EXPECT_FALSE(client::IsPlainFileName(bad)) << platform::to_utf8(bad);
  EXPECT_FALSE(client::IsPlainFileName(std::u16string(86, u'中')));  // 258 bytes
  EXPECT_TRUE(client::IsPlainFileName(std::u16string(85, u'中')));
  EXPECT_TRUE(client::IsPlainFileName(u"..jpg"));
}

TEST_F(GlobalSettingTest, AddressLookupRepeatsAnEmptyAnswerOnceAndTakesTheLastElement) {
  const std::string key = "/WriteJsonResponse.aspx?Category=2&IP=1.2.3.4";
  server.put(key, {{200, "", {}}, {200, R"([{"Address":"北京"},{"Address":"上海"}])", {}}});
  EXPECT_EQ(setting->GetIPToAddress(u"1.2.3.4"), u"上海");
  EXPECT_EQ(server.count(key), 2u);
  EXPECT_TRUE(server.headers_ok());

  const std::string empty = "/WriteJsonResponse.aspx?Category=2&IP=9.9.9.9";
  server.put(empty, {{200, "", {}}});
  EXPECT_EQ(setting->GetIPToAddress(u"9.9.9.9"), u"");
  EXPECT_EQ(server.count(empty), 2u);
}

TEST_F(GlobalSettingTest, FailuresGiveEmptyResults) {
  const std::string key = "/RoomInfoReq.aspx?TransRoomID=";
  server.put(key + "1", {{200, "{not json", {}}});
  server.put(key + "2", {{404, R"([{"RoomID":5}])", {}}});
  server.put(key + "3", {{200, R"({"RoomID":5})", {}}});  // not an array
  server.put(key + "4", {{200, R"([{"RoomID":5}])", std::chrono::milliseconds(200)}});
  server.put(key + "6", {{302, R"([{"RoomID":5}])", {}}});  // redirects are not followed
  client::HttpLimits quick;
  quick.connect_timeout = std::chrono::milliseconds(50);
  quick.read_timeout = std::chrono::milliseconds(50);
  setting->SetHttpLimits(quick);
  for (uint32_t id : {1u, 2u, 3u, 4u, 5u, 6u}) EXPECT_EQ(setting->GetTransRoomInfo(id), client::TGetTransRoomInfo{}) << id;
  EXPECT_EQ(server.count(key + "4"), 1u);
  EXPECT_EQ(server.count(key + "5"), 1u);  // 404 with no body
}

TEST_F(GlobalSettingTest, OversizedAnswerIsEmpty) {
  std::string big = R"([{"RoomID":5,"RoomName":")" + std::string(17 << 20, 'x') + R"("}])";
  server.put("/RoomInfoReq.aspx?TransRoomID=6", {{200, big, {}}});
  EXPECT_EQ(setting->GetTransRoomInfo(6), client::TGetTransRoomInfo{});
}

TEST_F(GlobalSettingTest, RelayRoomLookupsReadNumbersAlsoAsTexts) {
  server.put("/RoomInfoReq.aspx?TransRoomID=8",
             {{200, R"([{"RoomID":1,"RoomName":"a","IsExist":1},
                        {"RoomID":"77","RoomName":"房间","IsExist":"1","IsTransRoom":1,"IsBind":2}])", {}}});
  client::TGetTransRoomInfo want;
  want.RoomID = 77;
  want.RoomName = u"房间";
  want.IsExist = true;
  want.IsTransRoom = true;
  want.IsBind = false;  // 2 is not 1
  EXPECT_EQ(setting->GetTransRoomInfo(8), want);

  server.put("/TransStateReq.aspx?LiveRoomID=3",
             {{200, R"([{"TransRoomID":" 12 ","RoomName":"甲","State":1},{"TransRoomID":13,"RoomName":"乙","State":0}])",
               {}}});
  std::vector<client::TLiveTransRoomInfo> rooms{{1, u"kept", false}};
  setting->GetLiveTransRoomInfo(3, rooms);
  EXPECT_EQ(rooms, (std::vector<client::TLiveTransRoomInfo>{{1, u"kept", false}, {12, u"甲", true}, {13, u"乙", false}}));
}

// Numbers the service writes out of the field's range, or not whole, give
// the field's default: never a value cut down to fit.
TEST_F(GlobalSettingTest, ServiceNumbersOutOfRangeGiveTheDefault) {
  struct Row {
    const char* json;
    uint32_t room;
  };
  const Row rows[] = {
      {"7001", 7001},
      {"4294967295", 4294967295u},
      {"4294974297", 0},  // 2^32 + 7001
      {"-1", 0},
      {"1e300", 0},
      {"-1e300", 0},
      {"7001.0", 7001},
      {"7001.5", 0},
      {"18446744073709551615", 0},
      {"\"4294974297\"", 0},
      {"\" 12 \"", 12},
      {"\"-5\"", 0},
  };
  std::string body = "[";
  std::vector<client::TLiveTransRoomInfo> want;
  for (const Row& r : rows) {
    if (body.size() > 1) body += ",";
    body += std::string(R"({"TransRoomID":)") + r.json + R"(,"RoomName":"r","State":1})";
    want.push_back({r.room, u"r", true});
  }
  // A flag far out of range is not 1.
  body += R"(,{"TransRoomID":5,"RoomName":"f","State":1e300},{"TransRoomID":6,"RoomName":"g","State":4294967297}])";
  want.push_back({5, u"f", false});
  want.push_back({6, u"g", false});
  server.put("/TransStateReq.aspx?LiveRoomID=4", {{200, body, {}}});
  std::vector<client::TLiveTransRoomInfo> rooms;
  setting->GetLiveTransRoomInfo(4, rooms);
  ASSERT_EQ(rooms.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i < std::size(rows) ? rows[i].json : "flag");
    EXPECT_EQ(rooms[i], want[i]);
  }
}

TEST_F(GlobalSettingTest, LectureInfoTakesTheLastNonZeroUserAndFetchesMissingPhotos) {
  write_bytes(exe / "temp" / "have.jpg", "jpg");
  server.put("/WriteJson.aspx?userID=9",
             {{200, R"([{"userid":5,"NickName":"甲","Photo":"have.jpg","PhotoPath":"p/have.jpg"},
                        {"userid":"6","NickName":"乙","Photo":"new.jpg","PhotoPath":"/up/new.jpg","UserGroup":"3",
                         "jobDescription":"讲师","MainlyContent":"股票"},
                        {"userid":7,"NickName":"丙","Photo":"web.jpg","PhotoPath":"http://img.invalid/web.jpg"},
                        {"userid":7,"NickName":"丙","Photo":"tls.jpg","PhotoPath":"https://img.invalid/tls.jpg"},
                        {"userid":8,"NickName":"丁","Photo":"../x","PhotoPath":"/up/x"},
                        {"userid":0,"NickName":"skipped","Photo":"zero.jpg"}])", {}}});
  platform::FakeUiThread ui;
  std::atomic<int> loaded{0};
  platform::MessageTarget room(ui.dispatcher(), [&](uint32_t msg, uintptr_t, intptr_t) {
    if (msg == client::WM_LoadLectureImg) ++loaded;
    return intptr_t{0};
  });
  setting->SetRoomWindow(room.handle());
  const client::TLectureJSON got = setting->GetLectureInfo(9);
  EXPECT_EQ(got.UserID, 8u);
  EXPECT_EQ(got.NickName, u"丁");
  EXPECT_EQ(got.PhotoName, u"../x");
  EXPECT_EQ(got.LocalImg, u"");  // never a path out of the photo folder
  const std::string share = platform::to_utf8(common::GetWebURL(42));
  ASSERT_FALSE(share.empty());
  EXPECT_EQ(missions->missions,
            (std::vector<Mission>{{exe / "temp", exe / "temp" / "new.jpg", share + "/up/new.jpg", client::TResType::rtLecture},
                                  {exe / "temp", exe / "temp" / "web.jpg", "http://img.invalid/web.jpg",
                                   client::TResType::rtLecture},
                                  // "https:" is as absolute as "http:": no prefix
                                  {exe / "temp", exe / "temp" / "tls.jpg", "https://img.invalid/tls.jpg",
                                   client::TResType::rtLecture}}));
  ui.run([] {});  // the posted message has run once this returns
  EXPECT_EQ(loaded.load(), 1);

  EXPECT_EQ(setting->GetLectureInfo(10).NickName, u"无人在麦");  // 404: the defaults
  EXPECT_EQ(setting->GetLectureInfo(10).UserJob, u"无人在麦");
}

TEST_F(GlobalSettingTest, GiftPicturesByUpdateType) {
  write_bytes(exe / "Res" / "Gift" / "11.bmp", "bmp");
  setting = std::make_unique<client::TGlobalSetting>("4242", exe.path(), docs.path());
  setting->SetDownloadMissions(missions);
  server.put("/giftupdate/GiftUpdateJSON.txt",
             {{200, R"([{"UpdateType":1,"GiftID":"11","GiftURL":"http://g.invalid/"},
                        {"UpdateType":"2","GiftID":"12","GiftURL":"http://g.invalid/"},
                        {"UpdateType":3,"GiftID":"13","GiftURL":"http://g.invalid/"},
                        {"UpdateType":2,"GiftID":"../14","GiftURL":"http://g.invalid/"}])", {}}});
  EXPECT_TRUE(setting->GetGiftListInfo());
  const fs::path gifts = exe / "Res" / "Gift";
  EXPECT_EQ(missions->missions,
            (std::vector<Mission>{
                {gifts, gifts / "11.gif", "http://g.invalid/11.gif", client::TResType::rtGift},
                {gifts, gifts / "12.bmp", "http://g.invalid/12.bmp", client::TResType::rtGift},
                {gifts, gifts / "12.gif", "http://g.invalid/12.gif", client::TResType::rtGift},
            }));
  server.put("/giftupdate/GiftUpdateJSON.txt", {{200, "nonsense", {}}});
  EXPECT_FALSE(setting->GetGiftListInfo());
}

TEST_F(GlobalSettingTest, GiftListFileIsRequestedThroughTheMissions) {
  setting->DownLoadGiftList();
  const std::string list_url = platform::to_utf8(common::GetWebURL(26));
  ASSERT_FALSE(list_url.empty());
  EXPECT_EQ(missions->missions, (std::vector<Mission>{{setting->FGiftPath, setting->FTempGiftListFileName, list_url,
                                                       client::TResType::rtGiftList}}));
}

TEST_F(GlobalSettingTest, SlideBroadcastReachesSubscribedTargetsWithRoomThenHall) {
  platform::FakeUiThread ui;
  std::mutex m;
  std::vector<std::pair<uintptr_t, intptr_t>> seen;
  auto target = std::make_unique<platform::MessageTarget>(ui.dispatcher(), [&](uint32_t msg, uintptr_t w, intptr_t l) {
    if (msg == setting->SlideMsgId()) {
      std::lock_guard lock(m);
      seen.emplace_back(w, l);
    }
    return intptr_t{0};
  });
  setting->SendSlideMsg(1);  // no room, no hall: nothing
  setting->SetHallWindow(100);
  setting->SendSlideMsg(2);  // the hall only
  setting->SetRoomChatPanel(200);
  setting->SendSlideMsg(3);
  ui.run([] {});
  {
    std::lock_guard lock(m);
    EXPECT_EQ(seen, (std::vector<std::pair<uintptr_t, intptr_t>>{{100, 2}, {200, 3}, {100, 3}}));
    seen.clear();
  }
  target.reset();
  setting->SendSlideMsg(4);
  ui.run([] {});
  std::lock_guard lock(m);
  EXPECT_TRUE(seen.empty());
}
