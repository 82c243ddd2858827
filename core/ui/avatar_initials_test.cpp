/*
 * Checks initialsOf against a table of names covering spacing, leading punctuation, emoji words,
 * non-ASCII letters kept as written, empty input and bytes that are not UTF-8, and checks that
 * avatarTint depends only on the name's bytes and stays within the palette.
 */
#include "core/ui/avatar_initials.hpp"

#include <gtest/gtest.h>

#include <set>

namespace ui {
namespace {

TEST(AvatarInitials, FirstLettersOfTheFirstAndLastWords) {
  struct Case {
    const char* name;
    const char* initials;
  };
  const Case cases[] = {
      {"Weekend trip", "WT"},
      {"alice", "A"},
      {"Ann Marie van Dyke", "AD"},
      {"  spaced   out  ", "SO"},
      {"@bob", "B"},
      {"(draft) plans", "DP"},
      {"\xF0\x9F\x8E\x89 Party", "P"},            // an emoji word gives no letter
      {"\xD0\xB0\xD0\xBB\xD0\xB8\xD1\x81\xD0\xB0 \xD0\x9F", "\xD0\xB0\xD0\x9F"},  // Cyrillic kept as written
      {"2024 plans", "2P"},
      {"", ""},
      {"!!! ???", ""},
      {"\xFF\xFE broken", "\xFF" "B"},             // bytes that are not UTF-8 still count
  };
  // Streaming the name labels which case failed.
  for (const auto& c : cases) EXPECT_EQ(initialsOf(c.name), c.initials) << c.name;
}

TEST(AvatarInitials, ANameKeepsItsColourAndNamesSpreadOverThePalette) {
  // A string built at run time must get the same tint as the literal, because the tint depends on
  // content only.
  EXPECT_EQ(avatarTint("Weekend trip"), avatarTint(std::string("Weekend") + " trip"));
  std::set<int> used;
  for (const char* name : {"alice", "bob", "carol", "dave", "erin", "frank", "grace", "heidi", "ivan", "judy", "mallory",
                           "niaj", "olivia", "peggy", "rupert", "sybil"}) {
    const int tint = avatarTint(name);
    EXPECT_GE(tint, 0);
    EXPECT_LT(tint, kAvatarTints);
    used.insert(tint);
  }
  // Sixteen names must land on at least five of the kAvatarTints colours.
  EXPECT_GE(used.size(), 5u) << "sixteen names should not crowd into a few colours";
}

}  // namespace
}  // namespace ui
