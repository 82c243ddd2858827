#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace base {

// The client's one source of randomness: initialisation vectors, identifiers and reconnection
// jitter all draw from it, so tests can make them repeatable.
class Random {
 public:
  virtual ~Random() = default;
  virtual void fill(std::span<std::uint8_t> out) = 0;

  // Uniform in [0, 1).
  double uniform();
  std::string uuid4();
  // Lower-case letters and digits.
  std::string token(std::size_t length);
};

// The operating system's cryptographic source.
class SystemRandom final : public Random {
 public:
  void fill(std::span<std::uint8_t> out) override;
};

// Repeatable, for tests only.
class SeededRandom final : public Random {
 public:
  explicit SeededRandom(std::uint64_t seed) : state_(seed) {}
  void fill(std::span<std::uint8_t> out) override;

 private:
  std::uint64_t state_;
};

SystemRandom& systemRandom();

}  // namespace base
