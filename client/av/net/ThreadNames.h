#pragma once

// Names of the media threads, so that /proc and a profile tell each mic's
// cost apart. An engine puts its tag on the thread that makes it and opens
// it (`MediaThreadTag`, for as long as the object lives); each media thread
// started under a tag is named "<tag>:<role>" and starts its own threads
// under the same tag. Threads a library starts take the name of the thread
// that starts them (the kernel copies it), so they fall under the tag too.

#include <string>

namespace avnet {

// The tag of the calling thread: its scope's, or the one it was started
// under; empty outside any.
std::string CurrentMediaThreadTag();

class MediaThreadTag {
 public:
  explicit MediaThreadTag(std::string tag);
  ~MediaThreadTag();
  MediaThreadTag(const MediaThreadTag&) = delete;
  MediaThreadTag& operator=(const MediaThreadTag&) = delete;

 private:
  std::string previous_;
};

// `prefix` and the next number of this process: "rx1", "rx2", ...
std::string NextMediaTag(const std::string& prefix);

// On a new thread: takes `tag` as its own and names itself "<tag>:<role>"
// (cut to the 15 bytes a thread name holds); without a tag, `untagged`
// when given, else the name it was started with.
void NameMediaThread(const std::string& tag, const char* role, const char* untagged = nullptr);

}  // namespace avnet
