#pragma once

#include <cstddef>
#include <string_view>

namespace format {

// How many emoji a text holds when it holds nothing else but blanks between them; 0 for any text
// with a letter, digit or sign of its own (and for an empty one). A flag, a keycap, a skin tone or a
// family joined by zero-width joiners counts as the one emoji it is drawn as. Messengers draw a
// message of a few emoji alone large.
std::size_t emojiOnlyCount(std::string_view text);

}  // namespace format
