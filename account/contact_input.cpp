/*
 * Implements the input rules with byte-level ASCII checks: contact classification, case changes
 * limited to A to Z, trimming, user-name shaping, and UTF-8 handling that counts characters by
 * skipping continuation bytes and rebuilds text sequence by sequence.
 */
#include "account/contact_input.hpp"

#include <algorithm>

namespace account {

namespace {

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Appended in place of each byte that starts no valid sequence.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the UTF-8 sequence starting at `at`, or 0 when it is not one.
std::size_t sequenceLength(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(at);
  if (first < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  // Lead bytes 0xC0, 0xC1 and those above 0xF4 fall to the else branch; the narrowed second-byte
  // ranges below rule out overlong forms and code points past U+10FFFF.
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    if (first == 0xE0) low = 0xA0;
    if (first == 0xED) high = 0x9F;  // no surrogates
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    if (first == 0xF0) low = 0x90;
    if (first == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence running past the end, such as a three-byte lead with only one byte after it,
  // answers 0.
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  return length;
}

}  // namespace

bool isPhoneNumber(std::string_view input) {
  // Eleven bytes at least, a plus and ten digits: "+1234567890" passes and "+123456789" does not.
  if (input.size() < 11 || input.front() != '+') return false;
  return std::all_of(input.begin() + 1, input.end(), [](char c) { return c >= '0' && c <= '9'; });
}

ContactKind classifyContact(std::string_view input) {
  // Checked before the phone rule, so "+1234@567" is an e-mail.
  if (input.find('@') != std::string_view::npos) return ContactKind::Email;
  if (isPhoneNumber(input)) return ContactKind::Phone;
  return ContactKind::Neither;
}

std::string lowerCase(std::string_view text) {
  std::string out(text);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string upperCase(std::string_view text) {
  std::string out(text);
  for (auto& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string trimmed(std::string_view text) {
  while (!text.empty() && isAsciiSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isAsciiSpace(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::string normaliseUsername(std::string_view typed) {
  std::string name = lowerCase(typed);
  for (auto& c : name)
    if (isAsciiSpace(c)) c = '_';
  if (!name.starts_with('@')) name.insert(name.begin(), '@');
  return name;
}

std::string bareUsername(std::string_view field) {
  if (field.starts_with('@')) field.remove_prefix(1);
  return std::string(field);
}

std::size_t characterCount(std::string_view text) {
  // Counts every byte whose top two bits are not 10; "zoë" is four bytes with one continuation
  // byte, so it counts 3.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string validUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    auto length = sequenceLength(text, at);
    // Only one byte is skipped, so the bytes after a bad lead are each tried again as possible
    // starts.
    if (length == 0) {
      out += kReplacement;
      ++at;
      continue;
    }
    out.append(text.substr(at, length));
    at += length;
  }
  return out;
}

}  // namespace account
