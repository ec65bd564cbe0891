#include "platform/Machine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "common/CommonFunctions.h"
#include "platform/Text.h"
#include "tests/common/TempDir.h"

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::write_bytes;

namespace {

struct Interface {
  std::string name;
  int ifindex;
  std::string address;
  bool device;
};

// A fake <root>/sys/class/net.
void make_net(const fs::path& root, const std::vector<Interface>& interfaces) {
  fs::create_directories(root / "sys/class/net");
  for (const auto& i : interfaces) {
    const fs::path dir = root / "sys/class/net" / i.name;
    write_bytes(dir / "ifindex", std::to_string(i.ifindex) + "\n");
    write_bytes(dir / "address", i.address + "\n");
    if (i.device) fs::create_directory_symlink("../../../devices/pci0000:00/x", dir / "device");
  }
}

struct Disk {
  std::string name;
  std::string removable;
  bool device;
  std::optional<std::string> serial;
  std::optional<std::string> vpd;
};

void make_block(const fs::path& root, const std::vector<Disk>& disks) {
  fs::create_directories(root / "sys/block");
  for (const auto& d : disks) {
    const fs::path dir = root / "sys/block" / d.name;
    write_bytes(dir / "removable", d.removable + "\n");
    if (!d.device) continue;
    fs::create_directories(dir / "device");
    if (d.serial) write_bytes(dir / "device/serial", *d.serial);
    if (d.vpd) write_bytes(dir / "device/vpd_pg80", *d.vpd);
  }
}

std::string vpd_page(std::string_view serial) {
  std::string page = {'\0', '\x80', '\0', static_cast<char>(serial.size())};
  return page + std::string(serial);
}

}  // namespace

TEST(Machine, AdapterAddressOnFakeTrees) {
  struct Case {
    const char* name;
    std::vector<Interface> interfaces;
    const char* expect;
  };
  const Case cases[] = {
      {"no net folder", {}, ""},
      {"lo only", {{"lo", 1, "00:00:00:00:00:00", false}}, ""},
      {"lo with a device link is still skipped", {{"lo", 1, "02:00:00:00:00:01", true}}, ""},
      {"virtual then real",
       {{"lo", 1, "00:00:00:00:00:00", false},
        {"docker0", 2, "02:42:ac:11:00:02", false},
        {"enp3s0", 3, "52:54:00:12:34:56", true}},
       "525400123456"},
      {"zero address skipped",
       {{"eth0", 2, "00:00:00:00:00:00", true}, {"eth1", 3, "00:1b:21:0a:0b:0c", true}},
       "001B210A0B0C"},
      {"lowest ifindex wins whatever the name order",
       {{"eth0", 3, "00:00:00:00:00:03", true}, {"eth1", 2, "00:00:00:00:00:02", true}},
       "000000000002"},
      {"lower case becomes upper", {{"wlan0", 4, "ab:cd:ef:01:23:45", true}}, "ABCDEF012345"},
      {"malformed addresses skipped",
       {{"a", 2, "zz:cd:ef:01:23:45", true},
        {"b", 3, "abcdef012345", true},
        {"c", 4, "ab:cd:ef:01:23", true}},
       ""},
  };
  for (const auto& c : cases) {
    TempDir root;
    if (!c.interfaces.empty()) make_net(root.path(), c.interfaces);
    EXPECT_EQ(platform::adapter_address(root.path()), c.expect) << c.name;
    EXPECT_EQ(TCommonFun::GetAdapterAddress(root.path()), TCommonFun::NBGetAdapterAddress(root.path()))
        << c.name;
  }
}

TEST(Machine, DiskSerialOnFakeTrees) {
  struct Case {
    const char* name;
    std::vector<Disk> disks;
    const char* expect;
  };
  const Case cases[] = {
      {"no disk", {}, ""},
      {"serial trimmed", {{"sda", "0", true, "  AB12  \n", std::nullopt}}, "AB12"},
      {"loop devices and removable disks skipped",
       {{"loop0", "0", false, std::nullopt, std::nullopt},
        {"sda", "1", true, "USBSTICK", std::nullopt},
        {"sdb", "0", true, "WD-123", std::nullopt}},
       "WD-123"},
      {"name order", {{"sdb", "0", true, "B", std::nullopt}, {"nvme0n1", "0", true, "N", std::nullopt}}, "N"},
      {"unit serial page after its header", {{"sda", "0", true, std::nullopt, vpd_page("  Z9Y8  ")}}, "Z9Y8"},
      {"first disk without a serial", {{"sda", "0", true, std::nullopt, std::nullopt}}, ""},
      {"short page", {{"sda", "0", true, std::nullopt, std::string("\0\x80\0", 3)}}, ""},
  };
  for (const auto& c : cases) {
    TempDir root;
    if (!c.disks.empty()) make_block(root.path(), c.disks);
    EXPECT_EQ(platform::disk_serial(root.path()), c.expect) << c.name;
  }
}

TEST(Machine, FindProcessOnAFakeTree) {
  TempDir root;
  fs::create_directories(root / "proc/120");
  fs::create_symlink("/opt/Vendor/Chamberly.Bin", root / "proc/120/exe");
  fs::create_directories(root / "proc/130");
  write_bytes(root / "proc/130/cmdline", std::string("kworker-helper\0--flag\0", 22));
  fs::create_directories(root / "proc/140");
  fs::create_symlink("/usr/bin/updater (deleted)", root / "proc/140/exe");
  fs::create_directories(root / "proc/self-not-a-pid");
  write_bytes(root / "proc/self-not-a-pid/cmdline", std::string("ghost\0", 6));

  struct Case {
    const char* name;
    bool expect;
  };
  const Case cases[] = {
      {"chamberly.bin", true},
      {"CHAMBERLY.BIN", true},
      {"/OPT/vendor/chamberly.bin", true},
      {"/opt/Chamberly.Bin", false},
      {"Chamberly", false},
      {"kworker-helper", true},
      {"--flag", false},
      {"updater", true},
      {"/usr/bin/updater", true},
      {"ghost", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::find_process(c.name, root.path()), c.expect) << c.name;
    EXPECT_EQ(TCommonFun::FindProcess(platform::from_utf8(c.name), root.path()), c.expect) << c.name;
  }
  const auto list = platform::process_list(root.path());
  EXPECT_EQ(list.size(), 3u);
  // Existence alone: 130 has no exe link, and a file is not a process.
  write_bytes(root / "proc/150", "");
  const std::pair<int, bool> running[] = {{120, true},  {130, true}, {125, false},
                                          {150, false}, {0, false},  {-120, false}};
  for (const auto& [pid, expect] : running) {
    EXPECT_EQ(platform::process_running(pid, root.path()), expect) << pid;
  }
}

// A process that ends between the listing and the read of its cmdline makes
// the read fail ("No such process"); a folder in the file's place fails the
// same way. Such an entry is no entry: neither the list nor a search throws.
TEST(Machine, AnEntryThatCannotBeReadIsNoEntry) {
  TempDir root;
  fs::create_directories(root / "proc/210");
  fs::create_symlink("/opt/chamberly.bin", root / "proc/210/exe");
  fs::create_directories(root / "proc/220/cmdline");
  fs::create_directories(root / "sys/class/net/eth0/address");
  fs::create_directories(root / "sys/class/net/eth0/device");
  write_bytes(root / "sys/class/net/eth0/ifindex", "2\n");

  std::vector<platform::ProcessInfo> list;
  ASSERT_NO_THROW(list = platform::process_list(root.path()));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].pid, 210);
  bool found = true;
  ASSERT_NO_THROW(found = platform::find_process("cmdline", root.path()));
  EXPECT_FALSE(found);
  ASSERT_NO_THROW(found = platform::find_process("chamberly.bin", root.path()));
  EXPECT_TRUE(found);
  std::string mac = "unset";
  ASSERT_NO_THROW(mac = platform::adapter_address(root.path()));
  EXPECT_EQ(mac, "");
}

TEST(Machine, FindProcessFindsThisTestOnTheLiveSystem) {
  const fs::path self = fs::read_symlink("/proc/self/exe");
  EXPECT_TRUE(platform::find_process(self.string()));
  EXPECT_TRUE(platform::find_process(self.filename().string()));
  std::string upper = self.filename().string();
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  EXPECT_TRUE(platform::find_process(upper));
  const auto list = platform::process_list();
  EXPECT_TRUE(std::any_of(list.begin(), list.end(), [](const auto& p) { return p.pid == ::getpid(); }));
  EXPECT_TRUE(platform::process_running(::getpid()));
}
