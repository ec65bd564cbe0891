#pragma once

// libplatform.so is built with hidden visibility; what other modules use is
// marked PLATFORM_API. One copy of the library per process holds the shared
// state (settings, handle table, clock).
#define PLATFORM_API __attribute__((visibility("default")))
