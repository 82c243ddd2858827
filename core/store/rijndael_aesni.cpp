// Built with -maes -msse4.1 and only called after cpuHasAesNi() said yes. Each round instruction
// does one full round with the key it is given, so the 22 rounds of a 64-byte key are simply more
// iterations; only the key expansion (done in software) knows the key size.
#include <immintrin.h>

#include "core/store/rijndael.hpp"

namespace store::rijndael {
namespace {

__m128i load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

void store(std::uint8_t* p, __m128i x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x); }

void aesNiPrepareDecryption(RoundKeys& keys) {
  int rounds = keys.rounds;
  store(keys.decrypt[0], load(keys.encrypt[rounds]));
  for (int r = 1; r < rounds; ++r) store(keys.decrypt[r], _mm_aesimc_si128(load(keys.encrypt[rounds - r])));
  store(keys.decrypt[rounds], load(keys.encrypt[0]));
}

// CBC encryption is a chain: each block waits for the one before, so the round latency is the cost.
// Plaintext and first round key are combined off that chain.
void aesNiEncryptCbc(const RoundKeys& keys, const std::uint8_t* iv, const std::uint8_t* in, std::uint8_t* out,
                     std::size_t blocks) {
  const int rounds = keys.rounds;
  __m128i roundKeys[kMaxRounds + 1];
  for (int r = 0; r <= rounds; ++r) roundKeys[r] = load(keys.encrypt[r]);
  __m128i chain = load(iv);
  for (std::size_t i = 0; i < blocks; ++i, in += kBlockSize, out += kBlockSize) {
    __m128i state = _mm_xor_si128(chain, _mm_xor_si128(load(in), roundKeys[0]));
    for (int r = 1; r < rounds; ++r) state = _mm_aesenc_si128(state, roundKeys[r]);
    chain = _mm_aesenclast_si128(state, roundKeys[rounds]);
    store(out, chain);
  }
}

// CBC decryption has no chain between block decryptions, so eight blocks go through the rounds
// side by side and the round unit stays busy.
constexpr std::size_t kLanes = 8;

void aesNiDecryptCbc(const RoundKeys& keys, const std::uint8_t* iv, const std::uint8_t* in, std::uint8_t* out,
                     std::size_t blocks) {
  const int rounds = keys.rounds;
  __m128i roundKeys[kMaxRounds + 1];
  for (int r = 0; r <= rounds; ++r) roundKeys[r] = load(keys.decrypt[r]);
  const __m128i lastKey = roundKeys[rounds];
  __m128i chain = load(iv);
  std::size_t i = 0;
  for (; i + kLanes <= blocks; i += kLanes) {
    const std::uint8_t* source = in + i * kBlockSize;
    __m128i c0 = load(source), c1 = load(source + 16), c2 = load(source + 32), c3 = load(source + 48);
    __m128i c4 = load(source + 64), c5 = load(source + 80), c6 = load(source + 96), c7 = load(source + 112);
    __m128i x0 = _mm_xor_si128(c0, roundKeys[0]), x1 = _mm_xor_si128(c1, roundKeys[0]);
    __m128i x2 = _mm_xor_si128(c2, roundKeys[0]), x3 = _mm_xor_si128(c3, roundKeys[0]);
    __m128i x4 = _mm_xor_si128(c4, roundKeys[0]), x5 = _mm_xor_si128(c5, roundKeys[0]);
    __m128i x6 = _mm_xor_si128(c6, roundKeys[0]), x7 = _mm_xor_si128(c7, roundKeys[0]);
    for (int r = 1; r < rounds; ++r) {
      const __m128i k = roundKeys[r];
      x0 = _mm_aesdec_si128(x0, k);
      x1 = _mm_aesdec_si128(x1, k);
      x2 = _mm_aesdec_si128(x2, k);
      x3 = _mm_aesdec_si128(x3, k);
      x4 = _mm_aesdec_si128(x4, k);
      x5 = _mm_aesdec_si128(x5, k);
      x6 = _mm_aesdec_si128(x6, k);
      x7 = _mm_aesdec_si128(x7, k);
    }
    // The last round adds its key; adding the previous ciphertext block there too does the CBC step.
    std::uint8_t* target = out + i * kBlockSize;
    store(target, _mm_aesdeclast_si128(x0, _mm_xor_si128(lastKey, chain)));
    store(target + 16, _mm_aesdeclast_si128(x1, _mm_xor_si128(lastKey, c0)));
    store(target + 32, _mm_aesdeclast_si128(x2, _mm_xor_si128(lastKey, c1)));
    store(target + 48, _mm_aesdeclast_si128(x3, _mm_xor_si128(lastKey, c2)));
    store(target + 64, _mm_aesdeclast_si128(x4, _mm_xor_si128(lastKey, c3)));
    store(target + 80, _mm_aesdeclast_si128(x5, _mm_xor_si128(lastKey, c4)));
    store(target + 96, _mm_aesdeclast_si128(x6, _mm_xor_si128(lastKey, c5)));
    store(target + 112, _mm_aesdeclast_si128(x7, _mm_xor_si128(lastKey, c6)));
    chain = c7;
  }
  for (; i < blocks; ++i) {
    __m128i ciphertext = load(in + i * kBlockSize);
    __m128i state = _mm_xor_si128(ciphertext, roundKeys[0]);
    for (int r = 1; r < rounds; ++r) state = _mm_aesdec_si128(state, roundKeys[r]);
    store(out + i * kBlockSize, _mm_aesdeclast_si128(state, _mm_xor_si128(lastKey, chain)));
    chain = ciphertext;
  }
}

}  // namespace

const Engine kAesNiEngine{"aes-ni", aesNiPrepareDecryption, aesNiEncryptCbc, aesNiDecryptCbc};

}  // namespace store::rijndael
