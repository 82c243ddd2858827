// Block level of the store's cipher: Rijndael with a 128-bit block and 4, 6, 8 or 16 key words.
// Two implementations sit behind one table of functions, chosen once at run time: the processor's
// AES round instructions where it has them, portable lookup tables where it does not. Both share the
// key expansion, which is done in software because the processor's key-assist instruction only
// knows the three standard key sizes.
//
// This header is also compiled into the AES-NI file, which is built with extra instruction-set flags:
// it must stay free of inline functions and templates, so no code generated for those flags can be
// picked by the linker for the rest of the program.
#pragma once

#include <cstddef>
#include <cstdint>

namespace store::rijndael {

inline constexpr std::size_t kBlockSize = 16;
// A 64-byte key: 16 key words, 16 + 6 rounds.
inline constexpr int kMaxRounds = 22;

struct RoundKeys {
  int rounds = 0;
  // Round keys in the standard's byte order, round 0 first.
  alignas(16) std::uint8_t encrypt[kMaxRounds + 1][kBlockSize] = {};
  // For the equivalent inverse cipher: the last round key first, InvMixColumns applied to all
  // but the outer two.
  alignas(16) std::uint8_t decrypt[kMaxRounds + 1][kBlockSize] = {};
};

// Fills rounds and encrypt from a key of 16, 24, 32 or 64 bytes; false for any other length.
bool expandKey(const std::uint8_t* key, std::size_t keySize, RoundKeys& keys);

// CBC over whole blocks. `in` and `out` may be the same buffer.
struct Engine {
  const char* name;
  void (*prepareDecryption)(RoundKeys& keys);
  void (*encryptCbc)(const RoundKeys& keys, const std::uint8_t* iv, const std::uint8_t* in,
                     std::uint8_t* out, std::size_t blocks);
  void (*decryptCbc)(const RoundKeys& keys, const std::uint8_t* iv, const std::uint8_t* in,
                     std::uint8_t* out, std::size_t blocks);
};

extern const Engine kPortableEngine;
extern const Engine kAesNiEngine;

// The processor has the AES round instructions (and SSE4.1, which that file is built with).
bool cpuHasAesNi();

}  // namespace store::rijndael
