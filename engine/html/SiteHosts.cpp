/*
 * Rebuilds the list of site hosts from one settings snapshot at every call, in key-table order,
 * leaving out empty and repeated values.
 */
#include "engine/html/SiteHosts.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/Settings.h"

namespace html {

std::vector<std::string> SiteHostsFromSettings() {
  static constexpr std::array kKeys = {"MainSiteHost", "RoomSiteHost",   "WorkSiteHost",   "LoginSiteHost",
                                       "PaySiteHost",  "UpdateSiteHost", "ShareWidgetHost"};
  const auto s = platform::settings();
  std::vector<std::string> hosts;
  for (const char* key : kKeys) {
    std::string host = s->string("Sites", key);
    // Only the part before the first colon counts: "Img.Example.com:8080" ends as
    // "img.example.com", while ":8080" becomes empty and is dropped below.
    if (const size_t colon = host.find(':'); colon != std::string::npos) host.resize(colon);
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
    if (!host.empty() && std::find(hosts.begin(), hosts.end(), host) == hosts.end()) hosts.push_back(host);
  }
  return hosts;
}

}  // namespace html
