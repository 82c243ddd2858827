/*
 * Implements the portable, table-based Rijndael engine with a 128-bit block and CBC chaining, plus
 * the key expansion both engines share and the processor check. All S-box and round tables are
 * computed at compile time from GF(2^8) arithmetic. A caller runs expandKey to fill the encryption
 * round keys, then an engine's prepareDecryption to derive the decryption keys, and only then that
 * engine's CBC functions. Decryption needs that middle step, since expandKey fills only encrypt.
 */
#include "core/store/rijndael.hpp"

#include <array>
#include <cstring>

namespace store::rijndael {
namespace {

using Table = std::array<std::uint32_t, 256>;

// Multiplies by x in GF(2^8) modulo x^8+x^4+x^3+x+1: shift left and, when the top bit falls off,
// fold back 0x1b. Example: 0x80 becomes 0x00 ^ 0x1b = 0x1b.
constexpr std::uint8_t xtime(std::uint8_t x) {
  return static_cast<std::uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1b : 0x00));
}

// Shift-and-add multiplication: each set bit of b adds the matching doubling of a. Example: 0x57 *
// 0x13 adds 0x57, 0xae and 0x07 (0x57 times x^4), giving 0xfe.
constexpr std::uint8_t multiply(std::uint8_t a, std::uint8_t b) {
  std::uint8_t product = 0;
  for (; b != 0; b >>= 1, a = xtime(a)) {
    if (b & 1) product ^= a;
  }
  return product;
}

// x^254 is the multiplicative inverse in GF(2^8) (and maps 0 to 0, as the S-box wants).
constexpr std::uint8_t inverse(std::uint8_t x) {
  // Square-and-multiply over the bits of 254 (binary 11111110): base runs through x, x^2, x^4 and
  // so on, and each set bit multiplies the current base into result.
  std::uint8_t result = 1;
  std::uint8_t base = x;
  for (int exponent = 254; exponent != 0; exponent >>= 1, base = multiply(base, base)) {
    if (exponent & 1) result = multiply(result, base);
  }
  return x == 0 ? 0 : result;
}

// Rotates a byte left; the S-box uses n from 1 to 4.
constexpr std::uint8_t rotateLeft8(std::uint8_t x, int n) {
  return static_cast<std::uint8_t>((x << n) | (x >> (8 - n)));
}

constexpr std::array<std::uint8_t, 256> makeSbox() {
  std::array<std::uint8_t, 256> box{};
  for (int x = 0; x < 256; ++x) {
    std::uint8_t b = inverse(static_cast<std::uint8_t>(x));
    // The affine step: the inverse XORed with its rotations by 1 to 4 bits and with 0x63. For x =
    // 0 the inverse is 0, so the entry is 0x63.
    box[x] = static_cast<std::uint8_t>(b ^ rotateLeft8(b, 1) ^ rotateLeft8(b, 2) ^ rotateLeft8(b, 3) ^
                                       rotateLeft8(b, 4) ^ 0x63);
  }
  return box;
}

constexpr std::array<std::uint8_t, 256> makeInverseSbox(const std::array<std::uint8_t, 256>& box) {
  std::array<std::uint8_t, 256> inverseBox{};
  // The S-box is a permutation of the 256 byte values, so writing each x at index box[x] fills
  // every entry exactly once.
  for (int x = 0; x < 256; ++x) inverseBox[box[x]] = static_cast<std::uint8_t>(x);
  return inverseBox;
}

constexpr std::uint32_t word(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
  // Packs bytes big-endian: b0 is the most significant, matching the standard's byte order within
  // a column.
  return (std::uint32_t{b0} << 24) | (std::uint32_t{b1} << 16) | (std::uint32_t{b2} << 8) | b3;
}

// Used with 8, 16 and 24, where both shifts stay below 32.
constexpr std::uint32_t rotateRight(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

constexpr Table rotated(const Table& table, int bits) {
  Table out{};
  for (int x = 0; x < 256; ++x) out[x] = rotateRight(table[x], bits);
  return out;
}

constexpr auto kSbox = makeSbox();
constexpr auto kInverseSbox = makeInverseSbox(kSbox);

// One column of SubBytes + ShiftRows + MixColumns per table look-up.
constexpr Table makeEncryptTable() {
  Table table{};
  for (int x = 0; x < 256; ++x) {
    std::uint8_t s = kSbox[x];
    // MixColumns applied to S(x) for a byte in row 0: the column (2s, s, s, 3s). The other rows
    // are byte rotations of this word.
    table[x] = word(multiply(s, 2), s, s, multiply(s, 3));
  }
  return table;
}

constexpr Table makeDecryptTable() {
  Table table{};
  for (int x = 0; x < 256; ++x) {
    std::uint8_t s = kInverseSbox[x];
    // The decryption counterpart: the inverse S-box, then the InvMixColumns column (14s, 9s, 13s,
    // 11s).
    table[x] = word(multiply(s, 0x0e), multiply(s, 0x09), multiply(s, 0x0d), multiply(s, 0x0b));
  }
  return table;
}

constexpr Table kTe0 = makeEncryptTable();
// Each of Te1 to Te3 is Te0 turned right by one more byte. This gives the contribution of a byte
// from rows 1 to 3 without further multiplies; Td1 to Td3 follow the same pattern.
constexpr Table kTe1 = rotated(kTe0, 8);
constexpr Table kTe2 = rotated(kTe0, 16);
constexpr Table kTe3 = rotated(kTe0, 24);
constexpr Table kTd0 = makeDecryptTable();
constexpr Table kTd1 = rotated(kTd0, 8);
constexpr Table kTd2 = rotated(kTd0, 16);
constexpr Table kTd3 = rotated(kTd0, 24);

// Pins three entries to known values, so a mistake in the field arithmetic stops the build.
static_assert(kSbox[0x00] == 0x63 && kSbox[0x53] == 0xed && kInverseSbox[0x63] == 0x00);

std::uint32_t loadWord(const std::uint8_t* p) {
  return word(p[0], p[1], p[2], p[3]);
}

void storeWord(std::uint8_t* p, std::uint32_t w) {
  p[0] = static_cast<std::uint8_t>(w >> 24);
  p[1] = static_cast<std::uint8_t>(w >> 16);
  p[2] = static_cast<std::uint8_t>(w >> 8);
  p[3] = static_cast<std::uint8_t>(w);
}

// Index 0 is the most significant byte, as in word().
std::uint8_t byteOf(std::uint32_t w, int index) { return static_cast<std::uint8_t>(w >> (24 - 8 * index)); }

// SubWord of the key schedule: the S-box applied to each of the four bytes.
std::uint32_t subWord(std::uint32_t w) {
  return word(kSbox[byteOf(w, 0)], kSbox[byteOf(w, 1)], kSbox[byteOf(w, 2)], kSbox[byteOf(w, 3)]);
}

// InvMixColumns on one column. It is used only to turn encryption round keys into keys for the
// equivalent inverse cipher.
std::uint32_t inverseMixColumn(std::uint32_t w) {
  std::uint8_t a0 = byteOf(w, 0), a1 = byteOf(w, 1), a2 = byteOf(w, 2), a3 = byteOf(w, 3);
  return word(multiply(a0, 14) ^ multiply(a1, 11) ^ multiply(a2, 13) ^ multiply(a3, 9),
              multiply(a0, 9) ^ multiply(a1, 14) ^ multiply(a2, 11) ^ multiply(a3, 13),
              multiply(a0, 13) ^ multiply(a1, 9) ^ multiply(a2, 14) ^ multiply(a3, 11),
              multiply(a0, 11) ^ multiply(a1, 13) ^ multiply(a2, 9) ^ multiply(a3, 14));
}

void xorBlock(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b) {
  // Works byte by byte at matching positions, so out may be the same buffer as a or b.
  for (std::size_t i = 0; i < kBlockSize; ++i) out[i] = static_cast<std::uint8_t>(a[i] ^ b[i]);
}

// Reverses the round keys and passes the inner ones through InvMixColumns. This lets decryptBlock
// fold InvMixColumns into the Td tables and still add a key after each round. With 10 rounds,
// decrypt[1] comes from encrypt[9] and decrypt[9] from encrypt[1].
void portablePrepareDecryption(RoundKeys& keys) {
  int rounds = keys.rounds;
  std::memcpy(keys.decrypt[0], keys.encrypt[rounds], kBlockSize);
  for (int r = 1; r < rounds; ++r) {
    for (int column = 0; column < 4; ++column) {
      storeWord(keys.decrypt[r] + 4 * column, inverseMixColumn(loadWord(keys.encrypt[rounds - r] + 4 * column)));
    }
  }
  std::memcpy(keys.decrypt[rounds], keys.encrypt[0], kBlockSize);
}

// Reads word `column` of round key `round`, each round key being a row of 16 bytes.
std::uint32_t keyWord(const std::uint8_t (*roundKeys)[kBlockSize], int round, int column) {
  return loadWord(roundKeys[round] + 4 * column);
}

void encryptBlock(const RoundKeys& keys, const std::uint8_t* in, std::uint8_t* out) {
  const auto* rk = keys.encrypt;
  // Initial AddRoundKey with round key 0.
  std::uint32_t s0 = loadWord(in) ^ keyWord(rk, 0, 0);
  std::uint32_t s1 = loadWord(in + 4) ^ keyWord(rk, 0, 1);
  std::uint32_t s2 = loadWord(in + 8) ^ keyWord(rk, 0, 2);
  std::uint32_t s3 = loadWord(in + 12) ^ keyWord(rk, 0, 3);
  for (int r = 1; r < keys.rounds; ++r) {
    // ShiftRows is just the choice of source: output column c takes row r from column (c + r) mod
    // 4, so t0 reads the top byte of s0, the second of s1, the third of s2 and the low byte of s3.
    std::uint32_t t0 = kTe0[s0 >> 24] ^ kTe1[(s1 >> 16) & 0xff] ^ kTe2[(s2 >> 8) & 0xff] ^ kTe3[s3 & 0xff];
    std::uint32_t t1 = kTe0[s1 >> 24] ^ kTe1[(s2 >> 16) & 0xff] ^ kTe2[(s3 >> 8) & 0xff] ^ kTe3[s0 & 0xff];
    std::uint32_t t2 = kTe0[s2 >> 24] ^ kTe1[(s3 >> 16) & 0xff] ^ kTe2[(s0 >> 8) & 0xff] ^ kTe3[s1 & 0xff];
    std::uint32_t t3 = kTe0[s3 >> 24] ^ kTe1[(s0 >> 16) & 0xff] ^ kTe2[(s1 >> 8) & 0xff] ^ kTe3[s2 & 0xff];
    s0 = t0 ^ keyWord(rk, r, 0);
    s1 = t1 ^ keyWord(rk, r, 1);
    s2 = t2 ^ keyWord(rk, r, 2);
    s3 = t3 ^ keyWord(rk, r, 3);
  }
  // The last round has no MixColumns, so it uses the bare S-box with the same byte selection.
  int last = keys.rounds;
  storeWord(out, word(kSbox[s0 >> 24], kSbox[(s1 >> 16) & 0xff], kSbox[(s2 >> 8) & 0xff], kSbox[s3 & 0xff]) ^
                     keyWord(rk, last, 0));
  storeWord(out + 4, word(kSbox[s1 >> 24], kSbox[(s2 >> 16) & 0xff], kSbox[(s3 >> 8) & 0xff], kSbox[s0 & 0xff]) ^
                         keyWord(rk, last, 1));
  storeWord(out + 8, word(kSbox[s2 >> 24], kSbox[(s3 >> 16) & 0xff], kSbox[(s0 >> 8) & 0xff], kSbox[s1 & 0xff]) ^
                         keyWord(rk, last, 2));
  storeWord(out + 12, word(kSbox[s3 >> 24], kSbox[(s0 >> 16) & 0xff], kSbox[(s1 >> 8) & 0xff], kSbox[s2 & 0xff]) ^
                          keyWord(rk, last, 3));
}

void decryptBlock(const RoundKeys& keys, const std::uint8_t* in, std::uint8_t* out) {
  const auto* dk = keys.decrypt;
  std::uint32_t s0 = loadWord(in) ^ keyWord(dk, 0, 0);
  std::uint32_t s1 = loadWord(in + 4) ^ keyWord(dk, 0, 1);
  std::uint32_t s2 = loadWord(in + 8) ^ keyWord(dk, 0, 2);
  std::uint32_t s3 = loadWord(in + 12) ^ keyWord(dk, 0, 3);
  for (int r = 1; r < keys.rounds; ++r) {
    // InvShiftRows turns the other way: output column c takes row r from column (c - r) mod 4, so
    // t0 reads s0, s3, s2, s1.
    std::uint32_t t0 = kTd0[s0 >> 24] ^ kTd1[(s3 >> 16) & 0xff] ^ kTd2[(s2 >> 8) & 0xff] ^ kTd3[s1 & 0xff];
    std::uint32_t t1 = kTd0[s1 >> 24] ^ kTd1[(s0 >> 16) & 0xff] ^ kTd2[(s3 >> 8) & 0xff] ^ kTd3[s2 & 0xff];
    std::uint32_t t2 = kTd0[s2 >> 24] ^ kTd1[(s1 >> 16) & 0xff] ^ kTd2[(s0 >> 8) & 0xff] ^ kTd3[s3 & 0xff];
    std::uint32_t t3 = kTd0[s3 >> 24] ^ kTd1[(s2 >> 16) & 0xff] ^ kTd2[(s1 >> 8) & 0xff] ^ kTd3[s0 & 0xff];
    s0 = t0 ^ keyWord(dk, r, 0);
    s1 = t1 ^ keyWord(dk, r, 1);
    s2 = t2 ^ keyWord(dk, r, 2);
    s3 = t3 ^ keyWord(dk, r, 3);
  }
  // The final round undoes SubBytes with the inverse S-box and adds decrypt[rounds], which is
  // encrypt[0].
  const auto& box = kInverseSbox;
  int last = keys.rounds;
  storeWord(out, word(box[s0 >> 24], box[(s3 >> 16) & 0xff], box[(s2 >> 8) & 0xff], box[s1 & 0xff]) ^
                     keyWord(dk, last, 0));
  storeWord(out + 4, word(box[s1 >> 24], box[(s0 >> 16) & 0xff], box[(s3 >> 8) & 0xff], box[s2 & 0xff]) ^
                         keyWord(dk, last, 1));
  storeWord(out + 8, word(box[s2 >> 24], box[(s1 >> 16) & 0xff], box[(s0 >> 8) & 0xff], box[s3 & 0xff]) ^
                         keyWord(dk, last, 2));
  storeWord(out + 12, word(box[s3 >> 24], box[(s2 >> 16) & 0xff], box[(s1 >> 8) & 0xff], box[s0 & 0xff]) ^
                          keyWord(dk, last, 3));
}

void portableEncryptCbc(const RoundKeys& keys, const std::uint8_t* iv, const std::uint8_t* in,
                        std::uint8_t* out, std::size_t blocks) {
  std::uint8_t chain[kBlockSize];
  // The chain starts as the IV and then becomes each ciphertext block in turn.
  std::memcpy(chain, iv, kBlockSize);
  for (std::size_t i = 0; i < blocks; ++i, in += kBlockSize, out += kBlockSize) {
    std::uint8_t mixed[kBlockSize];
    // in is read before out is written, so the two may share a buffer.
    xorBlock(mixed, in, chain);
    encryptBlock(keys, mixed, out);
    std::memcpy(chain, out, kBlockSize);
  }
}

void portableDecryptCbc(const RoundKeys& keys, const std::uint8_t* iv, const std::uint8_t* in,
                        std::uint8_t* out, std::size_t blocks) {
  std::uint8_t chain[kBlockSize];
  std::memcpy(chain, iv, kBlockSize);
  for (std::size_t i = 0; i < blocks; ++i, in += kBlockSize, out += kBlockSize) {
    std::uint8_t ciphertext[kBlockSize];
    std::memcpy(ciphertext, in, kBlockSize);  // `out` may overwrite `in`
    std::uint8_t plain[kBlockSize];
    decryptBlock(keys, ciphertext, plain);
    xorBlock(out, plain, chain);
    // The next block chains to this block's ciphertext, saved before out could overwrite it.
    std::memcpy(chain, ciphertext, kBlockSize);
  }
}

}  // namespace

bool expandKey(const std::uint8_t* key, std::size_t keySize, RoundKeys& keys) {
  // The four accepted lengths give 4, 6, 8 or 16 key words. Any other length returns false and
  // leaves keys unchanged.
  if (keySize != 16 && keySize != 24 && keySize != 32 && keySize != 64) return false;
  int keyWords = static_cast<int>(keySize / 4);
  // Rounds are key words plus 6: 16 bytes give 10 rounds and 44 schedule words, and 64 bytes give
  // 22 rounds and 92.
  int rounds = keyWords + 6;
  int scheduleWords = 4 * (rounds + 1);
  // Sized for the largest key: 4 * 23 = 92 words.
  std::uint32_t schedule[4 * (kMaxRounds + 1)];
  for (int i = 0; i < keyWords; ++i) schedule[i] = loadWord(key + 4 * i);
  std::uint8_t roundConstant = 0x01;
  for (int i = keyWords; i < scheduleWords; ++i) {
    std::uint32_t t = schedule[i - 1];
    // Once per key length: RotWord (rotateRight by 24 turns the word left one byte), then SubWord,
    // then the round constant in the top byte, which doubles in GF(2^8) each time.
    if (i % keyWords == 0) {
      t = subWord(rotateRight(t, 24)) ^ (std::uint32_t{roundConstant} << 24);
      roundConstant = xtime(roundConstant);
    } else if (keyWords > 6 && i % keyWords == 4) {
      // For 8 and 16 key words an extra SubWord falls halfway through each key length; 4- and
      // 6-word keys skip it.
      t = subWord(t);
    }
    schedule[i] = schedule[i - keyWords] ^ t;
  }
  keys.rounds = rounds;
  // Lays the words out four per round key, big-endian, so row r of encrypt holds round key r.
  for (int i = 0; i < scheduleWords; ++i) storeWord(keys.encrypt[i / 4] + 4 * (i % 4), schedule[i]);
  return true;
}

// Puts the table-based functions into the same function table the AES-NI engine fills.
const Engine kPortableEngine{"portable", portablePrepareDecryption, portableEncryptCbc, portableDecryptCbc};

bool cpuHasAesNi() {
  // Fills the CPU feature data that __builtin_cpu_supports reads, so the check also works before
  // static constructors have run.
  __builtin_cpu_init();
  return __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse4.1");
}

}  // namespace store::rijndael
