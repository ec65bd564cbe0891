// The placeholder pictures and resource files of the demo's program folder.
// A real installation ships them with the service's client; the demo draws
// its own at build time, so that no art is kept in the repository and no
// picture the chat lines or the member list name is missing.
//
// Written below the program folder:
//   Emotion/1.gif ... 12.gif      24 x 24 faces that blink (two looping frames)
//   Emotion/EmConfig.Ini          the system page: "默认", 12 emoticons
//   system/Filter.txt             two filter words
//   Res/Tips/                     the chat lines' tip pictures, the online
//                                 states os_0..3.png and noSpeak.png
//   Res/Level/                    u_0..15, m_0..27, s_0..20, w_1..3 and
//                                 consume0..6 GIFs (2 or 3 frames), the level
//                                 list config.xml and the rights files
//                                 Manager.xml and Sep.xml, encrypted
//   Res/Mic/0..5.png              mic states
//   Res/face/                     face.xml (encrypted) and 0..199.png avatars
//   Res/Seal/                     SealList.xml and each seal as N.bmp and N.png
//   Res/app/AppList.xml, 100.Bmp, 1.Bmp, 201.Bmp
//                                 the room's apps (encrypted): the envelope,
//                                 the bag ("道具"), "行情" and "投票" (web
//                                 apps, the second without an icon) on the
//                                 demo's pages
//   Res/fire/0.png ... 11.png     the firework's frames: 240 x 240 sparks
//                                 with alpha
// The gift pictures are not the program's: the demo serves them (from a
// folder of their own) for the client to download.
//   system/PCC.xml                the client parameters (1011 = "1")
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace demo_pictures {

// Every file below `program_folder` that write_all writes, relative to it.
std::vector<std::filesystem::path> file_names();

// Writes them all; encrypted files use `key_text`. Needs a QGuiApplication.
// Throws std::runtime_error naming the file that could not be written.
void write_all(const std::filesystem::path& program_folder, std::u16string_view key_text);

// The gifts whose pictures write_gift_pictures draws, and the drawing:
// <id>.gif (54 x 54, two frames) and <id>.bmp (its first frame) each.
std::vector<int> gift_ids();
void write_gift_pictures(const std::filesystem::path& folder);

// The web apps' pages at this address in write_all's app list.
inline constexpr const char* kDefaultSite = "http://127.0.0.1";
// Writes the app list again with the web apps' pages at `site` ("http://host:port").
void write_app_list(const std::filesystem::path& program_folder, std::u16string_view key_text,
                    const std::string& site);

// The seals of SealList.xml, and how many avatars there are.
inline constexpr int kSealCount = 6;
// The seal picker's group (1-4) of a demo seal.
inline constexpr int SealGroup(int seal_id) { return (seal_id - 1) % 4 + 1; }
// The emoticons and their catalogue: 默认 with 40, two VIP pages, one noble.
inline constexpr int kEmotionCount = 60;
inline constexpr const char* kEmotionConfig =
    "[SysEmotion]\r\nName=默认\r\nCount=40\r\n"
    "[VipEmotion]\r\nCount=2\r\n[VipEmotion1]\r\nName=VIP一\r\nCount=10\r\n"
    "[VipEmotion2]\r\nName=VIP二\r\nCount=5\r\n"
    "[GzEmotion]\r\nCount=1\r\n[GzEmotion1]\r\nName=贵族\r\n";
inline constexpr int kFaceCount = 200;

}  // namespace demo_pictures
