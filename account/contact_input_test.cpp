/*
 * Table tests for the contact rules, user-name shaping, case changes, trimming and UTF-8 repair,
 * each failure naming the input it failed on.
 */
#include "account/contact_input.hpp"

#include <gtest/gtest.h>

namespace account {
namespace {

TEST(ContactInput, AnAtSignMakesAnEMailAndOnlyPlusWithTenOrMoreDigitsAPhone) {
  struct Case {
    const char* input;
    ContactKind kind;
  };
  // The nine-digit case is one byte short of the eleven isPhoneNumber needs, and the blank inside
  // "+12345 67890" fails its digits-only check.
  const Case cases[] = {
      {"alice@example.com", ContactKind::Email},
      {"+1234@567", ContactKind::Email},  // "@" decides, whatever else is there
      {"@", ContactKind::Email},
      {"+123456789", ContactKind::Neither},  // nine digits
      {"+1234567890", ContactKind::Phone},   // ten
      {"+123456789012345", ContactKind::Phone},
      {"+12345678901a", ContactKind::Neither},  // eleven digits and a letter
      {"1234567890", ContactKind::Neither},
      {"+12345 67890", ContactKind::Neither},
      {"", ContactKind::Neither},
      {"alice", ContactKind::Neither},
  };
  for (const auto& c : cases) EXPECT_EQ(classifyContact(c.input), c.kind) << c.input;
}

TEST(ContactInput, UserNamesAlwaysStartWithAnAtAndHaveNoBlanksOrCapitals) {
  struct Case {
    const char* typed;
    const char* field;
  };
  const Case cases[] = {
      {"John Smith", "@john_smith"},
      {"@John Smith", "@john_smith"},
      {"", "@"},
      {"@", "@"},
      {"a\tb", "@a_b"},
      {"Zoë Ärm", "@zoë_Ärm"},  // letters outside A-Z are kept as typed
  };
  for (const auto& c : cases) EXPECT_EQ(normaliseUsername(c.typed), c.field) << c.typed;
  EXPECT_EQ(bareUsername("@john"), "john");
  // ë takes two bytes, so the three characters span four bytes.
  EXPECT_EQ(characterCount(bareUsername("@zoë")), 3u);
}

TEST(ContactInput, CasesTrimmingAndBrokenTextAreHandledWithoutSurprises) {
  EXPECT_EQ(lowerCase("Alice@Example.COM"), "alice@example.com");
  EXPECT_EQ(upperCase(" ab1c "), " AB1C ");
  EXPECT_EQ(trimmed("  AB1C \n"), "AB1C");
  EXPECT_EQ(validUtf8("plain €"), "plain €");
  EXPECT_EQ(validUtf8("a\xff" "b"), "a\xEF\xBF\xBD" "b");
  // The cut lead byte and the lone continuation byte after it are each replaced.
  EXPECT_EQ(validUtf8("\xE2\x82"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // a sequence cut short
  // The second byte is above the range allowed after this lead, so all three bytes are replaced
  // one by one.
  EXPECT_EQ(validUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // no surrogates
}

}  // namespace
}  // namespace account
