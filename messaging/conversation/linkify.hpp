#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace messaging::conversation {

// One piece of a message text: plain text, or a link when `href` is set.
struct TextPiece {
  std::string text;
  std::string href;

  bool operator==(const TextPiece&) const = default;
};

// Splits a message text into plain pieces and links. A link is an address with one of the schemes
// http, https, ftp or file, an address starting with "www.", or a bare name ending in a dot and two
// to four letters ("example.com"); its target gets "http://" in front unless it names its scheme.
// Nothing else in the text means anything: angle brackets and the like stay plain text.
// Runs in one pass, so a text of a mebibyte takes no longer to split than to copy.
std::vector<TextPiece> Linkify(std::string_view text);

}  // namespace messaging::conversation
