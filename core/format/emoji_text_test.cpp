/*
 * Checks emojiOnlyCount against a table of texts. The positive rows are runs of emoji with blanks
 * between them, and single emoji built from several code points: selectors, skin tones, joiners,
 * flag pairs, keycaps and tag sequences. The zero rows hold a word, a digit, a lone piece of a
 * sequence, punctuation, nothing, only blanks, or bytes that are not valid UTF-8.
 */
#include "core/format/emoji_text.hpp"

#include <gtest/gtest.h>

namespace format {
namespace {

TEST(EmojiText, CountsEmojiOnlyWhenNothingElseIsWritten) {
  struct Case {
    const char* name;
    const char* text;
    std::size_t count;
  };
  const Case cases[] = {
      {"one", "\U0001F44D", 1},
      {"three with blanks around", "  \U0001F525 \U0001F525\n\U0001F525 ", 3},
      {"heart with its emoji selector", "\u2764\uFE0F", 1},
      {"heart without a selector", "\u2764", 1},
      {"skin tone", "\U0001F44B\U0001F3FD", 1},
      {"family joined by joiners", "\U0001F468\u200D\U0001F469\u200D\U0001F467", 1},
      {"rainbow flag", "\U0001F3F3\uFE0F\u200D\U0001F308", 1},
      {"country flag", "\U0001F1E9\U0001F1EA", 1},
      {"two flags", "\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", 2},
      {"keycap", "1\uFE0F\u20E3", 1},
      {"subdivision flag with tags", "\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F", 1},
      {"four", "\U0001F600\U0001F600\U0001F600\U0001F600", 4},
      {"emoji and a word", "\U0001F44D ok", 0},
      {"a digit alone", "1", 0},
      {"a lone regional indicator", "\U0001F1E9", 0},
      {"a joiner with nothing after it", "\U0001F468\u200D", 0},
      {"punctuation", "!", 0},
      {"empty", "", 0},
      {"blanks only", "  \n", 0},
      {"broken UTF-8", "\xF0\x9F\x91", 0},
  };
  // Each case's name goes into the failure message, so a wrong count points at its row.
  for (const auto& c : cases) EXPECT_EQ(emojiOnlyCount(c.text), c.count) << c.name;
}

}  // namespace
}  // namespace format
