#pragma once

#include <string>
#include <vector>

namespace app {

// What the page told the core about itself when it started.
struct PageInfo {
  std::string userAgent;
  std::string colorScheme;  // "dark" or "light"
  std::vector<std::string> languages;
  std::string path;
  int protocol = 0;
};

}  // namespace app
