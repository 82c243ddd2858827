#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The rules for what a user types into the sign-in and registration fields.
namespace account {

enum class ContactKind { Email, Phone, Neither };

// An input containing "@" is an e-mail address, whatever else it holds; "+" followed by ten or more
// digits and nothing else is a phone number.
ContactKind classifyContact(std::string_view input);
bool isPhoneNumber(std::string_view input);

// Letters A to Z changed; every other character stays as typed.
std::string lowerCase(std::string_view text);
std::string upperCase(std::string_view text);
// Without white space at either end.
std::string trimmed(std::string_view text);

// The user-name field's text: always beginning with "@", white space turned into "_", letters in
// lower case ("John Smith" gives "@john_smith").
std::string normaliseUsername(std::string_view typed);
// The name without its leading "@".
std::string bareUsername(std::string_view field);

// Characters (not bytes) of UTF-8 text.
std::size_t characterCount(std::string_view text);
// The text with every byte sequence that is not UTF-8 replaced by U+FFFD, so what is shown and
// sent is always valid text.
std::string validUtf8(std::string_view text);

}  // namespace account
