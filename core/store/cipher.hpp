// The cipher of the store's encrypted records: Rijndael with a 128-bit block in CBC mode with PKCS#7
// padding, under a key of 16, 24, 32 or 64 bytes. The records the client keeps use 64 bytes: the
// UTF-8 bytes of the 64-character key text, as they are (not hex-decoded), so the cipher runs 22
// rounds. That is what earlier installations wrote, and they must stay readable.
//
// Stored text of a value: the initialisation vector as 32 lower-case hex digits, then the ciphertext
// in standard Base64 with "=" padding.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/random.hpp"

namespace store {

namespace rijndael {
struct RoundKeys;
struct Engine;
}  // namespace rijndael

// Any failure to turn a stored text back into the text it was made from; what() is the cause.
class DecryptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Which block implementation runs. Automatic takes the processor's AES instructions when it has them.
enum class CipherPath { automatic, aesNi, portable };

class Cipher {
 public:
  static constexpr std::size_t kIvSize = 16;

  // Throws std::invalid_argument for a key that is not 16, 24, 32 or 64 bytes long, or for
  // CipherPath::aesNi on a processor without those instructions.
  explicit Cipher(std::span<const std::uint8_t> key, CipherPath path = CipherPath::automatic);
  // The store's key text, used as its UTF-8 bytes.
  explicit Cipher(std::string_view keyText, CipherPath path = CipherPath::automatic);
  ~Cipher();
  Cipher(Cipher&&) noexcept;
  Cipher& operator=(Cipher&&) noexcept;

  static bool aesNiAvailable();
  // "aes-ni" or "portable".
  const char* pathName() const;
  int rounds() const;

  // CBC with PKCS#7 padding: the ciphertext is 1 to 16 bytes longer than the plaintext.
  std::vector<std::uint8_t> encrypt(std::span<const std::uint8_t, kIvSize> iv,
                                    std::span<const std::uint8_t> plaintext) const;
  // Throws DecryptError for a length that is not a positive multiple of 16 or bad padding.
  std::vector<std::uint8_t> decrypt(std::span<const std::uint8_t, kIvSize> iv,
                                    std::span<const std::uint8_t> ciphertext) const;

  // The stored text of `text`, under a fresh initialisation vector drawn from `random`.
  std::string encryptText(std::string_view text, base::Random& random) const;
  // The text a stored text was made from; it must be well-formed UTF-8. Throws DecryptError.
  std::string decryptText(std::string_view stored) const;

  // The same, into a buffer the caller keeps: its capacity is reused, so writing and reading large
  // records does not keep asking the allocator for (and returning) fresh pages.
  void encryptText(std::string_view text, base::Random& random, std::string& stored) const;
  void decryptText(std::string_view stored, std::string& text) const;

 private:
  // The plaintext length of decrypted, still padded bytes; throws DecryptError for bad padding.
  static std::size_t unpad(std::span<const std::uint8_t> decrypted);

  std::unique_ptr<rijndael::RoundKeys> keys_;
  const rijndael::Engine* engine_ = nullptr;
};

}  // namespace store
