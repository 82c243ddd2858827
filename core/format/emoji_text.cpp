/*
 * Counts the emoji in a text that holds nothing but emoji and blanks, and answers 0 as soon as
 * anything else or malformed UTF-8 appears. A small UTF-8 reader yields code points, and readEmoji
 * consumes one sequence from it: a flag pair, a keycap, or a pictographic code point with
 * modifiers and joined parts. The count is of sequences, so a joined group or a flag counts as
 * one.
 */
#include "core/format/emoji_text.hpp"

#include <algorithm>
#include <array>
#include <optional>

namespace format {

namespace {

// Both bounds are inclusive.
struct Range {
  char32_t first;
  char32_t last;
};

// Unicode's Extended_Pictographic code points (emoji-data.txt, emoji 15.0), adjacent ranges merged.
constexpr std::array<Range, 78> kPictographic{{
    {0xA9, 0xA9},       {0xAE, 0xAE},       {0x203C, 0x203C},   {0x2049, 0x2049},   {0x2122, 0x2122},
    {0x2139, 0x2139},   {0x2194, 0x2199},   {0x21A9, 0x21AA},   {0x231A, 0x231B},   {0x2328, 0x2328},
    {0x2388, 0x2388},   {0x23CF, 0x23CF},   {0x23E9, 0x23F3},   {0x23F8, 0x23FA},   {0x24C2, 0x24C2},
    {0x25AA, 0x25AB},   {0x25B6, 0x25B6},   {0x25C0, 0x25C0},   {0x25FB, 0x25FE},   {0x2600, 0x2605},
    {0x2607, 0x2612},   {0x2614, 0x2685},   {0x2690, 0x2705},   {0x2708, 0x2712},   {0x2714, 0x2714},
    {0x2716, 0x2716},   {0x271D, 0x271D},   {0x2721, 0x2721},   {0x2728, 0x2728},   {0x2733, 0x2734},
    {0x2744, 0x2744},   {0x2747, 0x2747},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2763, 0x2767},   {0x2795, 0x2797},   {0x27A1, 0x27A1},   {0x27B0, 0x27B0},
    {0x27BF, 0x27BF},   {0x2934, 0x2935},   {0x2B05, 0x2B07},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},
    {0x2B55, 0x2B55},   {0x3030, 0x3030},   {0x303D, 0x303D},   {0x3297, 0x3297},   {0x3299, 0x3299},
    {0x1F000, 0x1F0FF}, {0x1F10D, 0x1F10F}, {0x1F12F, 0x1F12F}, {0x1F16C, 0x1F171}, {0x1F17E, 0x1F17F},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F1AD, 0x1F1E5}, {0x1F201, 0x1F20F}, {0x1F21A, 0x1F21A},
    {0x1F22F, 0x1F22F}, {0x1F232, 0x1F23A}, {0x1F23C, 0x1F23F}, {0x1F249, 0x1F3FA}, {0x1F400, 0x1F53D},
    {0x1F546, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F774, 0x1F77F}, {0x1F7D5, 0x1F7FF}, {0x1F80C, 0x1F80F},
    {0x1F848, 0x1F84F}, {0x1F85A, 0x1F85F}, {0x1F888, 0x1F88F}, {0x1F8AE, 0x1F8FF}, {0x1F90C, 0x1F93A},
    {0x1F93C, 0x1F945}, {0x1F947, 0x1FAFF}, {0x1FC00, 0x1FFFD},
}};

constexpr char32_t kZeroWidthJoiner = 0x200D;
constexpr char32_t kKeycap = 0x20E3;

bool isPictographic(char32_t c) {
  // Finds the first range that starts after c; c matches when it is not past the end of the range
  // just before. The ranges must stay sorted and non-overlapping. Example: for 0x2615, the first
  // range after it starts at 0x2690, and the range before, 0x2614 to 0x2685, contains it.
  auto after = std::upper_bound(kPictographic.begin(), kPictographic.end(), c,
                                [](char32_t value, const Range& range) { return value < range.first; });
  return after != kPictographic.begin() && c <= std::prev(after)->last;
}

bool isRegionalIndicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }
// ASCII digits, '#' and '*' count as emoji only when the keycap mark follows.
bool isKeycapBase(char32_t c) { return (c >= '0' && c <= '9') || c == '#' || c == '*'; }
bool isBlank(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// What may follow an emoji within it: presentation selectors, skin tones, tags.
bool isModifier(char32_t c) {
  return c == 0xFE0E || c == 0xFE0F || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F);
}

// UTF-8 read one code point at a time; malformed text is simply not emoji.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Decodes without moving; the length is thrown away.
  std::optional<char32_t> peek() const {
    std::size_t length = 0;
    return decode(length);
  }
  void next() {
    std::size_t length = 0;
    decode(length);
    // When the lead byte is malformed, the length is 0, so the reader still moves one byte and
    // cannot stall.
    at_ += std::max<std::size_t>(length, 1);
  }
  bool done() const { return at_ >= text_.size(); }

 private:
  std::optional<char32_t> decode(std::size_t& length) const {
    if (done()) return std::nullopt;
    const auto lead = static_cast<unsigned char>(text_[at_]);
    // The lead byte's pattern gives the length: 0xxxxxxx is one byte, 110xxxxx two, 1110xxxx three
    // and 11110xxx four. A continuation byte or any other lead gives 0.
    length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || at_ + length > text_.size()) return std::nullopt;
    if (length == 1) return lead;
    // Masks off the length marker: for three bytes, 0x7F >> 3 = 0x0F keeps the lead's low four
    // bits.
    char32_t value = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
      const auto byte = static_cast<unsigned char>(text_[at_ + i]);
      if ((byte & 0xC0) != 0x80) return std::nullopt;
      value = (value << 6) | (byte & 0x3F);
    }
    return value;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

void skipModifiers(Reader& reader) {
  // Stops at the end, at malformed input, or at the first non-modifier, without consuming it.
  while (auto c = reader.peek()) {
    if (!isModifier(*c)) return;
    reader.next();
  }
}

// Reads one emoji from its first code point on; false when what stands there is not one.
bool readEmoji(Reader& reader) {
  const auto first = reader.peek();
  if (!first) return false;
  reader.next();
  if (isRegionalIndicator(*first)) {
    // A flag is a pair; a lone indicator is drawn as a letter in a box.
    const auto second = reader.peek();
    if (!second || !isRegionalIndicator(*second)) return false;
    reader.next();
    return true;
  }
  if (isKeycapBase(*first)) {
    // The presentation selector between the base and the keycap mark is optional, so both '1'
    // U+20E3 and '1' U+FE0F U+20E3 count.
    if (reader.peek() == 0xFE0F) reader.next();
    if (reader.peek() != kKeycap) return false;
    reader.next();
    return true;
  }
  // A first code point of none of the three kinds, such as a letter, is not emoji.
  if (!isPictographic(*first)) return false;
  skipModifiers(reader);
  while (reader.peek() == kZeroWidthJoiner) {
    reader.next();
    const auto joined = reader.peek();
    // A joiner must be followed by another pictographic code point, so a trailing joiner fails the
    // whole text.
    if (!joined || !isPictographic(*joined)) return false;
    reader.next();
    skipModifiers(reader);
  }
  return true;
}

}  // namespace

std::size_t emojiOnlyCount(std::string_view text) {
  Reader reader(text);
  std::size_t count = 0;
  while (!reader.done()) {
    const auto c = reader.peek();
    // Malformed UTF-8 answers 0, like any text that is not emoji.
    if (!c) return 0;
    if (isBlank(*c)) {
      reader.next();
      continue;
    }
    // One failed sequence discards the count so far. Empty or all-blank text also gives 0, because
    // no sequence is ever counted.
    if (!readEmoji(reader)) return 0;
    ++count;
  }
  return count;
}

}  // namespace format
