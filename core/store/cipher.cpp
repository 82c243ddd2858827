/*
 * Implements Cipher as Rijndael in CBC mode with PKCS#7 padding, running on a block engine chosen
 * once per object. The constructor expands the key into round keys held on the heap and prepares
 * them for decryption. encrypt and decrypt work on whole byte buffers. The text methods add the
 * stored form (hex IV, then Base64 ciphertext) and, when reading, a UTF-8 check. Both decrypt
 * paths end in unpad, which throws DecryptError for bad padding.
 */
#include "core/store/cipher.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/store/encoding.hpp"
#include "core/store/rijndael.hpp"

namespace store {
namespace {

using rijndael::kBlockSize;

// Each IV byte takes two hex digits, so every stored text starts with 32 characters for the
// 16-byte IV.
constexpr std::size_t kIvHexSize = 2 * Cipher::kIvSize;

// Automatic, and any value the switch does not name, falls through to detection at run time. An
// explicit aesNi request throws instead of quietly running the portable code.
const rijndael::Engine& chooseEngine(CipherPath path) {
  switch (path) {
    case CipherPath::portable:
      return rijndael::kPortableEngine;
    case CipherPath::aesNi:
      if (!rijndael::cpuHasAesNi()) throw std::invalid_argument("this processor has no AES instructions");
      return rijndael::kAesNiEngine;
    case CipherPath::automatic:
      break;
  }
  return rijndael::cpuHasAesNi() ? rijndael::kAesNiEngine : rijndael::kPortableEngine;
}

// Always adds 1 to 16 bytes, never 0, so the last byte can carry the padding length: 0 gives 16,
// 15 gives 16, 16 gives 32 and 17 gives 32.
std::size_t paddedSize(std::size_t size) { return (size / kBlockSize + 1) * kBlockSize; }

// Views the characters as bytes without copying; the span is valid only while the viewed text is.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

// keys_ lives on the heap because RoundKeys is only declared in the header. The engine is chosen
// in the initialiser, and may throw there, before the key length is checked.
Cipher::Cipher(std::span<const std::uint8_t> key, CipherPath path)
    : keys_(std::make_unique<rijndael::RoundKeys>()), engine_(&chooseEngine(path)) {
  if (!rijndael::expandKey(key.data(), key.size(), *keys_)) {
    throw std::invalid_argument("cipher key must be 16, 24, 32 or 64 bytes long, not " +
                                std::to_string(key.size()));
  }
  // Runs once, on the expanded keys, so the const encrypt and decrypt calls only read them
  // afterwards.
  engine_->prepareDecryption(*keys_);
}

Cipher::Cipher(std::string_view keyText, CipherPath path) : Cipher(bytesOf(keyText), path) {}

// Defined here, where RoundKeys is complete, because std::unique_ptr needs the full type to delete
// it.
Cipher::~Cipher() = default;
Cipher::Cipher(Cipher&&) noexcept = default;
Cipher& Cipher::operator=(Cipher&&) noexcept = default;

bool Cipher::aesNiAvailable() { return rijndael::cpuHasAesNi(); }

const char* Cipher::pathName() const { return engine_->name; }

int Cipher::rounds() const { return keys_->rounds; }

std::vector<std::uint8_t> Cipher::encrypt(std::span<const std::uint8_t, kIvSize> iv,
                                          std::span<const std::uint8_t> plaintext) const {
  // Encrypts in place in one buffer sized for the padding: 5 bytes of plaintext give 16, filled
  // out with 11 bytes of value 11.
  std::vector<std::uint8_t> buffer(paddedSize(plaintext.size()));
  auto padding = static_cast<std::uint8_t>(buffer.size() - plaintext.size());
  // An empty span may have a null data pointer, which memcpy must not be given.
  if (!plaintext.empty()) std::memcpy(buffer.data(), plaintext.data(), plaintext.size());
  std::memset(buffer.data() + plaintext.size(), padding, padding);
  engine_->encryptCbc(*keys_, iv.data(), buffer.data(), buffer.data(), buffer.size() / kBlockSize);
  return buffer;
}

std::vector<std::uint8_t> Cipher::decrypt(std::span<const std::uint8_t, kIvSize> iv,
                                          std::span<const std::uint8_t> ciphertext) const {
  // Checked before decrypting, because unpad reads the last byte and so needs at least one whole
  // block.
  if (ciphertext.empty() || ciphertext.size() % kBlockSize != 0) {
    throw DecryptError("ciphertext length " + std::to_string(ciphertext.size()) +
                       " is not a positive multiple of 16");
  }
  std::vector<std::uint8_t> buffer(ciphertext.size());
  engine_->decryptCbc(*keys_, iv.data(), ciphertext.data(), buffer.data(), buffer.size() / kBlockSize);
  buffer.resize(unpad(buffer));
  return buffer;
}

std::string Cipher::encryptText(std::string_view text, base::Random& random) const {
  std::string stored;
  encryptText(text, random, stored);
  return stored;
}

std::string Cipher::decryptText(std::string_view stored) const {
  std::string text;
  decryptText(stored, text);
  return text;
}

// Encrypts and encodes a slice at a time through a small buffer: a slice is a whole number of
// blocks and of Base64 groups, so only the last one ever needs padding of either kind.
void Cipher::encryptText(std::string_view text, base::Random& random, std::string& stored) const {
  constexpr std::size_t kSlice = 48 * 16;  // 48 blocks, 256 Base64 groups
  std::array<std::uint8_t, kIvSize> iv{};
  random.fill(iv);
  // Reserves the IV digits plus ceil(cipherSize / 3) * 4 Base64 characters up front: "{}" gives 16
  // bytes, which is 24 characters, 56 in all.
  std::size_t cipherSize = paddedSize(text.size());
  stored.clear();
  stored.reserve(kIvHexSize + (cipherSize + 2) / 3 * 4);
  encoding::appendHex(stored, iv);

  alignas(16) std::uint8_t slice[kSlice];
  std::uint8_t chain[kBlockSize];
  // chain is the CBC value fed into each slice. After each slice it becomes that slice's last
  // ciphertext block, so the slices join into the same stream one pass would give.
  std::memcpy(chain, iv.data(), kBlockSize);
  auto encryptSlice = [&](const std::uint8_t* in, std::size_t size) {
    engine_->encryptCbc(*keys_, chain, in, slice, size / kBlockSize);
    std::memcpy(chain, slice + size - kBlockSize, kBlockSize);
    encoding::appendBase64(stored, {slice, size});
  };
  auto bytes = bytesOf(text);
  std::size_t done = 0;
  // The test is strictly greater, so the loop leaves 1 to kSlice bytes (0 only for empty text) and
  // the padding lands in the tail. For example, 1536 bytes run one slice here and leave 768.
  for (; bytes.size() - done > kSlice; done += kSlice) encryptSlice(bytes.data() + done, kSlice);
  // The rest (1 to kSlice bytes, or none) and its padding: at most kSlice + 16 bytes, two slices' worth.
  std::size_t rest = bytes.size() - done;
  std::size_t restPadded = paddedSize(rest);
  std::uint8_t tail[kSlice + kBlockSize];
  if (rest != 0) std::memcpy(tail, bytes.data() + done, rest);
  // Padding the tail alone matches padding the whole text, because the loop consumed only whole
  // blocks. A rest of 768 pads to 784 and is encrypted as 768 and then 16.
  std::memset(tail + rest, static_cast<int>(restPadded - rest), restPadded - rest);
  std::size_t first = std::min(restPadded, kSlice);
  encryptSlice(tail, first);
  if (restPadded > first) encryptSlice(tail + first, restPadded - first);
}

void Cipher::decryptText(std::string_view stored, std::string& text) const {
  std::array<std::uint8_t, kIvSize> iv{};
  // The length test also keeps substr(kIvHexSize) below from throwing std::out_of_range on a
  // shorter string.
  if (stored.size() < kIvHexSize || !encoding::decodeHex(stored.substr(0, kIvHexSize), iv)) {
    throw DecryptError("the initialisation vector is not 32 hexadecimal digits");
  }
  // Decoded and decrypted in place: the one buffer becomes the answer.
  if (!encoding::decodeBase64(stored.substr(kIvHexSize), text)) {
    throw DecryptError("the ciphertext is not valid Base64");
  }
  if (text.empty() || text.size() % kBlockSize != 0) {
    throw DecryptError("ciphertext length " + std::to_string(text.size()) + " is not a positive multiple of 16");
  }
  auto* bytes = reinterpret_cast<std::uint8_t*>(text.data());
  engine_->decryptCbc(*keys_, iv.data(), bytes, bytes, text.size() / kBlockSize);
  // Padding is stripped before the UTF-8 check, so its bytes are never judged as text.
  text.resize(unpad({bytes, text.size()}));
  if (!encoding::isValidUtf8(text)) throw DecryptError("the decrypted bytes are not valid UTF-8");
}

// Callers have already checked for at least one whole block, so back() is valid. A last block
// ending in 03 03 03 gives size - 3. A last byte of 0 or above 16, or any of the last n bytes
// differing from n, throws.
std::size_t Cipher::unpad(std::span<const std::uint8_t> decrypted) {
  std::uint8_t padding = decrypted.back();
  bool valid = padding >= 1 && padding <= kBlockSize;
  for (std::size_t i = 1; valid && i <= padding; ++i) valid = decrypted[decrypted.size() - i] == padding;
  if (!valid) throw DecryptError("bad padding");
  return decrypted.size() - padding;
}

}  // namespace store
