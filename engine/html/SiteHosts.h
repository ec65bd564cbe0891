#pragma once

// The hosts of the site settings (Sites/MainSiteHost ... Sites/ShareWidgetHost),
// lower case and without a port: the hosts whose pictures chat markup may
// show. Read from the settings at every call.

#include <string>
#include <vector>

namespace html {

std::vector<std::string> SiteHostsFromSettings();

}  // namespace html
