#include "client/av/net/ThreadNames.h"

#include <pthread.h>

#include <atomic>
#include <utility>

namespace avnet {

namespace {

thread_local std::string t_tag;
std::atomic<unsigned> g_next_tag{0};

}  // namespace

std::string CurrentMediaThreadTag() { return t_tag; }

MediaThreadTag::MediaThreadTag(std::string tag) : previous_(std::exchange(t_tag, std::move(tag))) {}

MediaThreadTag::~MediaThreadTag() { t_tag = std::move(previous_); }

std::string NextMediaTag(const std::string& prefix) { return prefix + std::to_string(++g_next_tag); }

void NameMediaThread(const std::string& tag, const char* role, const char* untagged) {
  t_tag = tag;
  std::string name = tag.empty() ? std::string(untagged != nullptr ? untagged : "") : tag + ":" + role;
  if (name.empty()) return;
  if (name.size() > 15) name.resize(15);
  pthread_setname_np(pthread_self(), name.c_str());
}

}  // namespace avnet
