#include "updater/core/StartUp.h"

#include <openssl/evp.h>

#include <charconv>

#include "platform/NamedObjects.h"
#include "updater/core/FileHelpers.h"
#include "updater/core/UpdateController.h"
#include "updater/core/VersionCheck.h"

namespace updater {

namespace fs = std::filesystem;

namespace {

// Longest instance name kept whole: what is left of a shared-memory name
// (255 bytes) after the user suffix, with room to spare.
constexpr size_t kLongestInstanceName = 200;
constexpr size_t kKeptPrefix = kLongestInstanceName - 65;

std::string sha256_hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < length; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

bool is_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

}  // namespace

std::string InstanceName(const std::string& program) {
  static const char* hex = "0123456789ABCDEF";
  std::string name;
  for (const char ch : program) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_') {
      name += ch;
    } else {
      name += '%';
      name += hex[c >> 4];
      name += hex[c & 15];
    }
  }
  if (name.size() > kLongestInstanceName) name = name.substr(0, kKeptPrefix) + "-" + sha256_hex(name);
  return name;
}

std::string TrimText(std::string_view text) {
  const auto skip = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!text.empty() && skip(text.front())) text.remove_prefix(1);
  while (!text.empty() && skip(text.back())) text.remove_suffix(1);
  return std::string(text);
}

int64_t ReadProcessId(std::string_view text) {
  const std::string t = TrimText(text);
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || ec != std::errc{} || end != t.data() + t.size()) return 0;
  return v;
}

std::unique_ptr<UpdateContext> StartUp(const std::vector<std::string>& args, const fs::path& program,
                                       const UpdaterLimits& limits) {
  // 1: five arguments at least (args[0] is the program).
  if (args.size() < 6) return nullptr;
  // 2: one updater per program path and user; the kernel drops the hold
  // however this process ends.
  auto lock = std::make_shared<platform::InstanceLock>();
  if (!lock->hold(InstanceName(program.string()))) return nullptr;
  // 3-4: the install folder must exist; nothing is created otherwise.
  auto context = std::make_unique<UpdateContext>();
  context->lock = std::move(lock);
  context->app_name = TrimText(args[1]);
  context->client_path = fs::path(TrimText(args[2]));
  context->install_folder = context->client_path.parent_path();
  if (context->install_folder.empty() || !is_folder(context->install_folder)) return nullptr;
  context->temp_folder = context->install_folder / "TempFiles";
  context->list_address = args[3];
  // An install cut short is finished first, whatever the check finds.
  FinishCutPlacement(*context, limits);
  // 5: the version check decides whether a window appears at all.
  context->update_listed = CheckNewVersion(context->client_path, context->list_address, limits) == 1;
  if (!context->update_listed) return context;
  // 6
  context->flag = TrimText(args[4]) == "1";
  context->automatic = TrimText(args[5]) == "1";
  if (args.size() >= 7) context->pid = ReadProcessId(args[6]);
  return context;
}

void Finish(const UpdateContext& context) { DeleteDirectory(context.temp_folder); }

}  // namespace updater
