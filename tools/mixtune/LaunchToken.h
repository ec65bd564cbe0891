#pragma once

// The one character the client passes when it starts the mixer program;
// the program refuses to run without it. The client's start of the program
// and the program itself both take it from here.

#include <algorithm>
#include <string>
#include <vector>

namespace mixtune {

inline constexpr char kLaunchToken = '@';

// Whether an argument (argv[0], the program's own path, never counts)
// holds the token. A path that happens to hold the character does not
// start the program.
inline bool HasLaunchToken(const std::vector<std::string>& argv) {
  return std::any_of(argv.begin() + (argv.empty() ? 0 : 1), argv.end(),
                     [](const std::string& arg) { return arg.find(kLaunchToken) != std::string::npos; });
}

}  // namespace mixtune
