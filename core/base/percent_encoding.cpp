/*
 * Turns each "%XY" with two hex digits into its byte, copying every other character, including a
 * stray '%', as it stands.
 */
#include "core/base/percent_encoding.hpp"

namespace base {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string percentDecode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must exist: in "end%4" the '%' has only one character after it and is kept.
    bool escape = text[i] == '%' && i + 2 < text.size();
    int high = escape ? hexValue(text[i + 1]) : -1;
    int low = escape ? hexValue(text[i + 2]) : -1;
    if (high < 0 || low < 0) {
      decoded.push_back(text[i]);
      continue;
    }
    decoded.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return decoded;
}

}  // namespace base
