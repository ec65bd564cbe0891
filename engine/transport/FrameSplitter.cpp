/*
 * Formats the rejected length into a fixed buffer, with snprintf bounding the text.
 */
#include "engine/transport/FrameSplitter.h"

#include <cstdio>

namespace transport {

std::string FrameSplitter::oversize_message(uint32_t data_len) {
  char text[64];
  std::snprintf(text, sizeof text, "数据包超过最大值[%u]", data_len);
  return text;
}

}  // namespace transport
