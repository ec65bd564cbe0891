#include "engine/html/LinkIdSource.h"

namespace html {

std::u16string LinkIdSource::NextText() {
  const std::string digits = std::to_string(Next());
  return std::u16string(digits.begin(), digits.end());
}

LinkIdSource& process_link_ids() {
  static LinkIdSource ids;
  return ids;
}

}  // namespace html
