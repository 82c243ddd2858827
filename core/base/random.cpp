/*
 * Builds numbers, version-4 identifiers and letter-digit tokens on top of whatever bytes a
 * subclass's fill() gives, with the kernel's getrandom or a seeded generator as sources.
 */
#include "core/base/random.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <system_error>

namespace base {

double Random::uniform() {
  std::array<std::uint8_t, 8> bytes{};
  fill(bytes);
  std::uint64_t value = 0;
  for (auto byte : bytes) value = (value << 8) | byte;
  // The top 53 bits scaled by 2^-53, so the largest value is 1 - 2^-53 and 1.0 is never reached.
  return static_cast<double>(value >> 11) * 0x1.0p-53;
}

std::string Random::uuid4() {
  std::array<std::uint8_t, 16> bytes{};
  fill(bytes);
  // Sets the version nibble to 4 and the two top bits of byte 8 to binary 10, the form the test's
  // pattern requires.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
  // 32 hex digits, 4 hyphens and the terminating null.
  char text[37];
  std::snprintf(text, sizeof text,
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7],
                bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

std::string Random::token(std::size_t length) {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string out;
  out.reserve(length);
  while (out.size() < length) {
    std::uint8_t byte = 0;
    fill({&byte, 1});
    if (byte >= 252) continue;  // 252 = 7 * 36: keeps every character equally likely
    out.push_back(kAlphabet[byte % 36]);
  }
  return out;
}

void SystemRandom::fill(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    // getrandom may return fewer bytes than asked, so the loop continues from where it stopped;
    // EINTR is retried.
    ssize_t got = getrandom(out.data() + done, out.size() - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    done += static_cast<std::size_t>(got);
  }
}

void SeededRandom::fill(std::span<std::uint8_t> out) {
  for (auto& byte : out) {
    // splitmix64
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    byte = static_cast<std::uint8_t>(z ^ (z >> 31));
  }
}

SystemRandom& systemRandom() {
  static SystemRandom instance;
  return instance;
}

}  // namespace base
