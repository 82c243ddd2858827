/*
 * Checks identifier form, the range of uniform() over many draws, and that two system draws
 * differ.
 */
#include "core/base/random.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace base {
namespace {

TEST(Random, UuidHasVersionFourForm) {
  SeededRandom random(7);
  std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  // A fixed seed makes the 50 identifiers the same on every run.
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(std::regex_match(random.uuid4(), form));
}

TEST(Random, UniformStaysInHalfOpenRange) {
  SeededRandom random(1);
  for (int i = 0; i < 1000; ++i) {
    double value = random.uniform();
    EXPECT_GE(value, 0.0);
    EXPECT_LT(value, 1.0);
  }
}

TEST(Random, SystemSourceGivesDifferentBytesEachTime) {
  std::array<std::uint8_t, 16> a{}, b{};
  systemRandom().fill(a);
  systemRandom().fill(b);
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace base
