#include "core/ui/avatar_initials.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace ui {

namespace {

struct CodePoint {
  char32_t value;
  std::size_t length;  // bytes
};

// A malformed byte stands for itself, so a damaged name still gives initials instead of none.
CodePoint decode(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
  if (length == 1 || at + length > text.size()) return {lead, 1};
  char32_t value = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return {lead, 1};
    value = (value << 6) | (next & 0x3F);
  }
  return {value, length};
}

bool isSpace(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0xA0 || c == 0x3000; }

// Letters and digits of any script; punctuation, symbols, emoji and their joiners are not.
bool isLetterLike(char32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  if (c < 0xC0) return false;                      // Latin-1 punctuation and signs
  if (c >= 0x2000 && c < 0x2C00) return false;     // punctuation, arrows, technical signs, dingbats
  if (c >= 0x3000 && c < 0x3040) return false;     // CJK punctuation
  if (c >= 0xFE00 && c < 0xFE10) return false;     // variation selectors
  if (c >= 0x1F000 && c < 0x20000) return false;   // emoji and pictographs
  return c < 0xE0000;                              // tags and private use
}

// The first letter of each word, as the bytes it was written with.
std::vector<std::string_view> firstLetters(std::string_view name) {
  std::vector<std::string_view> letters;
  bool inWord = false;
  bool taken = false;
  for (std::size_t at = 0; at < name.size();) {
    const auto point = decode(name, at);
    if (isSpace(point.value)) {
      inWord = false;
    } else {
      if (!inWord) taken = false;
      inWord = true;
      if (!taken && isLetterLike(point.value)) {
        letters.push_back(name.substr(at, point.length));
        taken = true;
      }
    }
    at += point.length;
  }
  return letters;
}

void appendUpper(std::string& out, std::string_view letter) {
  for (char c : letter) out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
}

}  // namespace

std::string initialsOf(std::string_view name) {
  const auto letters = firstLetters(name);
  std::string initials;
  if (letters.empty()) return initials;
  appendUpper(initials, letters.front());
  if (letters.size() > 1) appendUpper(initials, letters.back());
  return initials;
}

int avatarTint(std::string_view name) {
  // FNV-1a: stable across builds and platforms, unlike std::hash.
  std::uint32_t hash = 2166136261u;
  for (char c : name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return static_cast<int>(hash % kAvatarTints);
}

}  // namespace ui
