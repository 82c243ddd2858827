// The text forms of the store's encrypted values: hexadecimal for the initialisation vector,
// standard Base64 for the ciphertext, and the UTF-8 check on what decryption gives back.
// Decoders are strict: they accept exactly what the encoders (ours and those of earlier writers of
// the table) produce, so damage shows up as a decoding error rather than as wrong bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace store::encoding {

// Lower-case digits.
void appendHex(std::string& out, std::span<const std::uint8_t> bytes);
// Exactly 2 * out.size() digits, either case; false on anything else.
bool decodeHex(std::string_view text, std::span<std::uint8_t> out);

// Standard alphabet, "=" padding.
void appendBase64(std::string& out, std::span<const std::uint8_t> bytes);
// Replaces `out` with the decoded bytes; false for a length that is not a multiple of four,
// a character outside the alphabet, or padding anywhere but at the end.
bool decodeBase64(std::string_view text, std::string& out);

// Well-formed UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
bool isValidUtf8(std::string_view text);

}  // namespace store::encoding
