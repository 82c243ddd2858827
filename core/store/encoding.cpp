#include "core/store/encoding.hpp"

#include <array>
#include <bit>
#include <cstring>

namespace store::encoding {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four tables, one per position in a group of four characters, each holding the character's six
// bits already shifted into place; a character outside the alphabet sets bits above the 24 a group
// decodes to, so one test per group finds it.
constexpr std::uint32_t kInvalid = 0x01000000;

using DecodeTable = std::array<std::uint32_t, 256>;

constexpr DecodeTable makeDecodeTable(int shift) {
  DecodeTable table{};
  for (auto& entry : table) entry = kInvalid;
  for (std::uint32_t value = 0; value < 64; ++value) {
    table[static_cast<unsigned char>(kBase64Alphabet[value])] = value << shift;
  }
  return table;
}

constexpr DecodeTable kDecode0 = makeDecodeTable(18);
constexpr DecodeTable kDecode1 = makeDecodeTable(12);
constexpr DecodeTable kDecode2 = makeDecodeTable(6);
constexpr DecodeTable kDecode3 = makeDecodeTable(0);

// Twelve bits to two characters, laid out for a little-endian store.
constexpr std::array<std::uint16_t, 4096> makeCharPairs() {
  std::array<std::uint16_t, 4096> pairs{};
  for (std::size_t bits = 0; bits < pairs.size(); ++bits) {
    auto first = static_cast<unsigned char>(kBase64Alphabet[bits >> 6]);
    auto second = static_cast<unsigned char>(kBase64Alphabet[bits & 0x3f]);
    pairs[bits] = static_cast<std::uint16_t>(first | second << 8);
  }
  return pairs;
}

constexpr auto kCharPairs = makeCharPairs();
static_assert(std::endian::native == std::endian::little, "kCharPairs is laid out for little-endian stores");

std::uint32_t decodeGroup(const unsigned char* group) {
  return kDecode0[group[0]] | kDecode1[group[1]] | kDecode2[group[2]] | kDecode3[group[3]];
}

bool isAscii8(const unsigned char* p) {
  std::uint64_t chunk;
  std::memcpy(&chunk, p, sizeof chunk);
  return (chunk & 0x8080808080808080ULL) == 0;
}

bool isContinuation(unsigned char c) { return (c & 0xc0) == 0x80; }

}  // namespace

void appendHex(std::string& out, std::span<const std::uint8_t> bytes) {
  for (std::uint8_t byte : bytes) {
    out.push_back(kHexDigits[byte >> 4]);
    out.push_back(kHexDigits[byte & 0x0f]);
  }
}

bool decodeHex(std::string_view text, std::span<std::uint8_t> out) {
  if (text.size() != 2 * out.size()) return false;
  for (std::size_t i = 0; i < out.size(); ++i) {
    int high = hexValue(text[2 * i]);
    int low = hexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    out[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return true;
}

void appendBase64(std::string& out, std::span<const std::uint8_t> bytes) {
  std::size_t start = out.size();
  out.resize(start + (bytes.size() + 2) / 3 * 4);
  char* target = out.data() + start;
  const std::uint8_t* source = bytes.data();
  std::size_t left = bytes.size();
  // Six bytes to eight characters per step, read as one 64-bit word (so eight bytes must be readable).
  for (; left >= 8; left -= 6, source += 6, target += 8) {
    std::uint64_t word;
    std::memcpy(&word, source, sizeof word);
    word = __builtin_bswap64(word);
    std::uint64_t chars = std::uint64_t{kCharPairs[(word >> 52) & 0xfff]} |
                          std::uint64_t{kCharPairs[(word >> 40) & 0xfff]} << 16 |
                          std::uint64_t{kCharPairs[(word >> 28) & 0xfff]} << 32 |
                          std::uint64_t{kCharPairs[(word >> 16) & 0xfff]} << 48;
    std::memcpy(target, &chars, sizeof chars);
  }
  for (; left >= 3; left -= 3, source += 3, target += 4) {
    std::uint32_t group = std::uint32_t{source[0]} << 16 | std::uint32_t{source[1]} << 8 | source[2];
    target[0] = kBase64Alphabet[group >> 18];
    target[1] = kBase64Alphabet[(group >> 12) & 0x3f];
    target[2] = kBase64Alphabet[(group >> 6) & 0x3f];
    target[3] = kBase64Alphabet[group & 0x3f];
  }
  if (left == 0) return;
  std::uint32_t group = std::uint32_t{source[0]} << 16 | (left == 2 ? std::uint32_t{source[1]} << 8 : 0);
  target[0] = kBase64Alphabet[group >> 18];
  target[1] = kBase64Alphabet[(group >> 12) & 0x3f];
  target[2] = left == 2 ? kBase64Alphabet[(group >> 6) & 0x3f] : '=';
  target[3] = '=';
}

bool decodeBase64(std::string_view text, std::string& out) {
  out.clear();
  if (text.size() % 4 != 0) return false;
  if (text.empty()) return true;
  std::size_t padding = text.back() != '=' ? 0 : text[text.size() - 2] != '=' ? 1 : 2;
  std::size_t fullGroups = text.size() / 4 - (padding ? 1 : 0);
  std::size_t tailBytes = padding ? 3 - padding : 0;
  out.resize(fullGroups * 3 + tailBytes);
  const auto* source = reinterpret_cast<const unsigned char*>(text.data());
  auto* target = reinterpret_cast<unsigned char*>(out.data());
  for (std::size_t i = 0; i < fullGroups; ++i, source += 4, target += 3) {
    std::uint32_t group = decodeGroup(source);
    if (group & kInvalid) return false;
    target[0] = static_cast<unsigned char>(group >> 16);
    target[1] = static_cast<unsigned char>(group >> 8);
    target[2] = static_cast<unsigned char>(group);
  }
  if (padding == 0) return true;
  unsigned char last[4] = {source[0], source[1], source[2], 'A'};
  if (padding == 2) last[2] = 'A';
  std::uint32_t group = decodeGroup(last);
  if (group & kInvalid) return false;
  // Bits the padding stands for must be zero, or two texts would decode to the same bytes.
  if ((group & (padding == 1 ? 0xffu : 0xffffu)) != 0) return false;
  target[0] = static_cast<unsigned char>(group >> 16);
  if (tailBytes == 2) target[1] = static_cast<unsigned char>(group >> 8);
  return true;
}

// Checks each sequence against the ranges of well-formed UTF-8 (Unicode Table 3-7) rather than
// decoding it: the second byte's range is what rules out overlong forms, surrogates and values past
// U+10FFFF, so no code point needs to be assembled.
bool isValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    if (end - p >= 8 && isAscii8(p)) {
      p += 8;
      continue;
    }
    unsigned char lead = *p;
    if (lead < 0x80) {
      ++p;
      continue;
    }
    std::ptrdiff_t left = end - p;
    if (lead < 0xc2) return false;  // a continuation byte, or the lead of an overlong two-byte form
    if (lead < 0xe0) {
      if (left < 2 || !isContinuation(p[1])) return false;
      p += 2;
      continue;
    }
    if (lead < 0xf0) {
      unsigned char low = lead == 0xe0 ? 0xa0 : 0x80;
      unsigned char high = lead == 0xed ? 0x9f : 0xbf;
      if (left < 3 || p[1] < low || p[1] > high || !isContinuation(p[2])) return false;
      p += 3;
      continue;
    }
    unsigned char low = lead == 0xf0 ? 0x90 : 0x80;
    unsigned char high = lead == 0xf4 ? 0x8f : 0xbf;
    if (lead > 0xf4 || left < 4 || p[1] < low || p[1] > high || !isContinuation(p[2]) || !isContinuation(p[3])) {
      return false;
    }
    p += 4;
  }
  return true;
}

}  // namespace store::encoding
