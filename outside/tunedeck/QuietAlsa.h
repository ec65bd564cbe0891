#pragma once

// ALSA reports a missing card or element on standard error by itself; while
// one of these lives, such a miss is an answer, not a complaint.

#include <alsa/asoundlib.h>

namespace tunedeck {

class QuietAlsa {
 public:
  QuietAlsa() : saved_(snd_lib_error) { snd_lib_error_set_handler(&quiet); }
  ~QuietAlsa() { snd_lib_error_set_handler(saved_); }
  QuietAlsa(const QuietAlsa&) = delete;
  QuietAlsa& operator=(const QuietAlsa&) = delete;

 private:
  static void quiet(const char*, int, const char*, int, const char*, ...) {}

  snd_lib_error_handler_t saved_;
};

}  // namespace tunedeck
