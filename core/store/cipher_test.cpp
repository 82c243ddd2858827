/*
 * Tests Cipher against published known answers, against a JSON file of vectors from an independent
 * implementation, and against its own stored-text rules. Those rules cover the length of a short
 * record, a fresh IV for each write, slice-wise text encryption matching one-shot encryption, the
 * cause named for each kind of damaged input, and refused key lengths. Most tests run once on the
 * portable engine and once on the AES-NI engine, skipping the latter where the processor lacks it.
 * One test also writes stored texts to a file for the independent implementation to read.
 */
#include "core/store/cipher.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

#include <boost/json.hpp>

#include "core/store/encoding.hpp"
#include "tests/build_paths.hpp"

namespace store {
namespace {

namespace json = boost::json;
using Bytes = std::vector<std::uint8_t>;

// Decodes pairs of hex digits; an odd trailing digit has no room in the output, and a decoding
// failure is recorded as a test failure showing the text.
Bytes hex(std::string_view text) {
  Bytes out(text.size() / 2);
  EXPECT_TRUE(encoding::decodeHex(text, out)) << text;
  return out;
}

std::string hexOf(std::span<const std::uint8_t> bytes) {
  std::string out;
  encoding::appendHex(out, bytes);
  return out;
}

std::array<std::uint8_t, 16> ivOf(std::string_view text) {
  std::array<std::uint8_t, 16> iv{};
  EXPECT_TRUE(encoding::decodeHex(text, iv)) << text;
  return iv;
}

// Hands out the bytes it was given, so a stored text can be made with a known initialisation vector.
class FixedRandom final : public base::Random {
 public:
  explicit FixedRandom(Bytes bytes) : bytes_(std::move(bytes)) {}
  // Copies the leading bytes it holds, so every call hands out the same bytes. A request longer
  // than it holds fails the test and returns, leaving out untouched.
  void fill(std::span<std::uint8_t> out) override {
    ASSERT_LE(out.size(), bytes_.size());
    std::copy_n(bytes_.begin(), out.size(), out.begin());
  }

 private:
  Bytes bytes_;
};

json::value loadVectors() {
  std::ifstream file(build_paths::kStoreVectors);
  std::stringstream text;
  text << file.rdbuf();
  return json::parse(text.str());
}

// Loaded on first use and then shared by every test that reads the vectors.
const json::value& vectors() {
  static const json::value loaded = loadVectors();
  return loaded;
}

std::string text(const json::value& value) { return std::string(value.as_string()); }

// Every test below runs once per block implementation.
class CipherPaths : public testing::TestWithParam<CipherPath> {
 protected:
  // Skipped rather than failed, because the constructor would throw std::invalid_argument on such
  // a machine.
  void SetUp() override {
    if (GetParam() == CipherPath::aesNi && !Cipher::aesNiAvailable()) GTEST_SKIP() << "no AES instructions here";
  }
  Cipher make(std::span<const std::uint8_t> key) const { return Cipher(key, GetParam()); }
};

// The name function gives each instance the suffix portable or aesNi instead of an index.
INSTANTIATE_TEST_SUITE_P(Store, CipherPaths, testing::Values(CipherPath::portable, CipherPath::aesNi),
                         [](const auto& info) { return info.param == CipherPath::portable ? "portable" : "aesNi"; });

TEST_P(CipherPaths, UsesTheImplementationAskedFor) {
  Cipher cipher = make(hex("000102030405060708090a0b0c0d0e0f"));
  EXPECT_STREQ(cipher.pathName(), GetParam() == CipherPath::portable ? "portable" : "aes-ni");
}

TEST_P(CipherPaths, MatchesTheStandardsKnownAnswers) {
  // A single block under a zero IV is the bare block cipher; its padding block follows.
  struct Case {
    const char* name;
    const char* key;
    const char* iv;
    const char* plaintext;
    const char* ciphertext;
  };
  const Case cases[] = {
      {"FIPS-197 AES-128", "000102030405060708090a0b0c0d0e0f", "00000000000000000000000000000000",
       "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"FIPS-197 AES-192", "000102030405060708090a0b0c0d0e0f1011121314151617", "00000000000000000000000000000000",
       "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"FIPS-197 AES-256", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
       "00000000000000000000000000000000", "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
      {"SP 800-38A CBC-AES128", "2b7e151628aed2a6abf7158809cf4f3c", "000102030405060708090a0b0c0d0e0f",
       "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
       "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710",
       "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
       "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
      {"SP 800-38A CBC-AES256", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
       "000102030405060708090a0b0c0d0e0f",
       "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
       "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710",
       "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
       "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Cipher cipher = make(hex(c.key));
    Bytes plaintext = hex(c.plaintext);
    Bytes sealed = cipher.encrypt(ivOf(c.iv), plaintext);
    // encrypt appends a full padding block after a plaintext whose length is a multiple of 16. So
    // the known answers are compared on the leading bytes only, and the round trip checks the
    // rest.
    ASSERT_EQ(sealed.size(), plaintext.size() + 16);
    EXPECT_EQ(hexOf(std::span(sealed).first(plaintext.size())), c.ciphertext);
    EXPECT_EQ(cipher.decrypt(ivOf(c.iv), sealed), plaintext);
  }
}

TEST_P(CipherPaths, MatchesTheIndependentImplementationForEveryKeySize) {
  // Keeps an empty or renamed array from letting the loop pass without checking anything.
  const json::array& cases = vectors().at("cbc").as_array();
  ASSERT_FALSE(cases.empty());
  for (const json::value& entry : cases) {
    SCOPED_TRACE(text(entry.at("name")));
    Cipher cipher = make(hex(text(entry.at("key"))));
    auto iv = ivOf(text(entry.at("iv")));
    Bytes plaintext = hex(text(entry.at("plaintext")));
    Bytes ciphertext = hex(text(entry.at("ciphertext")));
    // Both directions are compared whole, padding block included.
    EXPECT_EQ(cipher.encrypt(iv, plaintext), ciphertext);
    EXPECT_EQ(cipher.decrypt(iv, ciphertext), plaintext);
  }
}

TEST_P(CipherPaths, ReadsAndWritesTheStoredTextsOfTheIndependentImplementation) {
  const json::array& cases = vectors().at("stored").as_array();
  ASSERT_FALSE(cases.empty());
  for (const json::value& entry : cases) {
    SCOPED_TRACE(text(entry.at("name")));
    std::string keyText = text(entry.at("keyText"));
    // A 64-character key text gives a 64-byte key, the size the store uses, for which rounds()
    // reports 22.
    ASSERT_EQ(keyText.size(), 64u);
    Cipher cipher(keyText, GetParam());
    EXPECT_EQ(cipher.rounds(), 22);
    EXPECT_EQ(cipher.decryptText(text(entry.at("stored"))), text(entry.at("plaintext")));
    // The IV is the only random input, so handing back the vector's own IV must reproduce its
    // stored text byte for byte.
    FixedRandom random(hex(text(entry.at("iv"))));
    EXPECT_EQ(cipher.encryptText(text(entry.at("plaintext")), random), text(entry.at("stored")));
  }
}

// node tools/store-vectors/vectors.js check <this file> decrypts these with the independent
// implementation, so our texts are proven readable by it, not only the reverse.
TEST(Cipher, WritesStoredTextsForTheIndependentImplementationToRead) {
  // Runs on the automatic path under the first vector's key with a fixed seed. Each record is read
  // back before anything is written, and a failed read-back ends the test before the file is
  // opened.
  std::string keyText = text(vectors().at("stored").at(0).at("keyText"));
  Cipher cipher(keyText);
  base::SeededRandom random(2026);
  json::array records;
  for (const json::value& entry : vectors().at("stored").as_array()) {
    std::string plaintext = text(entry.at("plaintext"));
    std::string stored = cipher.encryptText(plaintext, random);
    ASSERT_EQ(cipher.decryptText(stored), plaintext);
    records.push_back(json::object{{"plaintext", plaintext}, {"stored", stored}});
  }
  std::ofstream out(build_paths::kWrittenByClient);
  out << json::serialize(json::object{{"keyText", keyText}, {"records", records}});
  EXPECT_TRUE(out.good()) << build_paths::kWrittenByClient;
}

// A 64-character key text like the store's, for the tests that need no vector.
const std::string kKeyText = "3f6c1e0b9a7d52c48e21f0a6b7d93c5e18a4f2b06c7d9e3a5b1c8f0d2e4a6b7c";

TEST_P(CipherPaths, AnEmptyRecordStoresAs56Characters) {
  Cipher cipher(kKeyText, GetParam());
  base::SeededRandom random(1);
  // Two bytes pad to one 16-byte block. Its Base64 is 22 characters plus "==", and with the 32 IV
  // digits that makes 56.
  std::string stored = cipher.encryptText("{}", random);
  ASSERT_EQ(stored.size(), 56u);
  EXPECT_THAT(stored.substr(0, 32), testing::MatchesRegex("[0-9a-f]{32}"));
  EXPECT_THAT(stored.substr(32), testing::MatchesRegex("[A-Za-z0-9+/]{22}=="));
  EXPECT_EQ(cipher.decryptText(stored), "{}");
}

TEST_P(CipherPaths, EveryWriteDrawsAFreshInitialisationVector) {
  Cipher cipher(kKeyText, GetParam());
  base::SeededRandom random(7);
  // The same random source is drawn twice, so the two IVs differ and, through CBC, so do the
  // ciphertexts.
  std::string first = cipher.encryptText(R"({"access_token":"abc"})", random);
  std::string second = cipher.encryptText(R"({"access_token":"abc"})", random);
  EXPECT_NE(first.substr(0, 32), second.substr(0, 32));
  EXPECT_NE(first.substr(32), second.substr(32));
  EXPECT_EQ(cipher.decryptText(first), cipher.decryptText(second));
}

// The stored text is built piecewise for long texts; it must equal hex(IV) + Base64(CBC(text)) for any
// length, including those around the piece size.
TEST_P(CipherPaths, StoredTextIsTheEncodedCiphertextAtEveryLength) {
  Cipher cipher(kKeyText, GetParam());
  base::SeededRandom random(9);
  // encryptText works in 768-byte slices. 767, 768 and 769 sit around one slice, and 1535 to 1537
  // around two. 1551 and 1552 leave 15 and 16 bytes after two slices, and 0 leaves only the
  // padding block.
  for (std::size_t length : {0, 1, 47, 48, 767, 768, 769, 1535, 1536, 1537, 1551, 1552, 5000}) {
    SCOPED_TRACE(length);
    Bytes iv(16);
    // The IV is drawn here and passed to encryptText through FixedRandom, so the expected text can
    // be built from the same IV with the one-shot encrypt.
    random.fill(iv);
    std::string text(length, '\0');
    // Letters only, so the text is valid UTF-8 and decryptText accepts it.
    for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i % 26);
    FixedRandom fixed(iv);
    std::string stored = cipher.encryptText(text, fixed);
    std::string expected = hexOf(iv);
    encoding::appendBase64(expected, cipher.encrypt(ivOf(hexOf(iv)), {reinterpret_cast<const std::uint8_t*>(text.data()), length}));
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(cipher.decryptText(stored), text);
  }
}

// A stored text made of the given IV and raw ciphertext bytes, bypassing the padding and UTF-8 rules.
std::string storedFrom(const Cipher& cipher, const Bytes& blocks) {
  std::array<std::uint8_t, 16> iv{};
  // With a zero IV, each CBC ciphertext block depends only on the blocks before it. So cutting off
  // the last block leaves ciphertext that decrypts to exactly `blocks`.
  Bytes padded = cipher.encrypt(iv, blocks);
  padded.resize(blocks.size());  // drop the padding block: `blocks` carries its own (or none)
  std::string stored = hexOf(iv);
  encoding::appendBase64(stored, padded);
  return stored;
}

TEST_P(CipherPaths, RejectsDamagedStoredTextsWithTheirCause) {
  Cipher cipher(kKeyText, GetParam());
  base::SeededRandom random(3);
  std::string good = cipher.encryptText(R"({"theme":"dark"})", random);
  std::string lastBlockFlipped = good;
  // The 16-byte record gives Base64 ending in one "=", so size - 4 is the first character of the
  // last group, inside the last ciphertext block. Changing it garbles the decrypted final block,
  // which the test expects to fail as padding.
  lastBlockFlipped[lastBlockFlipped.size() - 4] = lastBlockFlipped[lastBlockFlipped.size() - 4] == 'A' ? 'B' : 'A';
  Bytes invalidUtf8(16, 0x0e);  // an overlong "/" and fourteen bytes of valid padding
  invalidUtf8[0] = 0xc0;
  invalidUtf8[1] = 0xaf;
  Bytes zeroPadding(16, 0x00);
  Bytes inconsistentPadding(16, 0x03);
  // The last byte claims 3 bytes of padding but index 14 holds 2, so unpad fails on its second
  // comparison.
  inconsistentPadding[14] = 0x02;

  struct Case {
    const char* name;
    std::string stored;
    const char* cause;
  };
  // The cases follow decryptText's order of checks: IV, Base64, length, padding, UTF-8. Twenty
  // Base64 characters decode to 15 bytes, and the bare IV leaves an empty ciphertext.
  const Case cases[] = {
      {"empty", "", "initialisation vector"},
      {"shorter than the IV", good.substr(0, 20), "initialisation vector"},
      {"IV not hexadecimal", "zz" + good.substr(2), "initialisation vector"},
      {"character outside Base64", good.substr(0, 40) + "*" + good.substr(41), "Base64"},
      {"Base64 without its padding", good.substr(0, good.size() - 2), "Base64"},
      {"no ciphertext", good.substr(0, 32), "multiple of 16"},
      {"ciphertext of 15 bytes", good.substr(0, 32) + "AAAAAAAAAAAAAAAAAAAA", "multiple of 16"},
      {"ciphertext changed", lastBlockFlipped, "padding"},
      {"padding byte zero", storedFrom(cipher, zeroPadding), "padding"},
      {"padding bytes disagree", storedFrom(cipher, inconsistentPadding), "padding"},
      {"overlong UTF-8", storedFrom(cipher, invalidUtf8), "UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An exception other than DecryptError escapes the loop and fails the test, and returning
    // normally is reported as a failure.
    try {
      cipher.decryptText(c.stored);
      ADD_FAILURE() << "decrypted";
    } catch (const DecryptError& error) {
      EXPECT_THAT(error.what(), testing::HasSubstr(c.cause));
    }
  }
}

TEST(Cipher, RefusesKeysOfOtherLengths) {
  // 48 bytes is refused even though it lies between accepted sizes; the accepted sizes are 16, 24,
  // 32 and 64.
  for (std::size_t size : {0, 1, 15, 17, 31, 33, 48, 63, 65, 128}) {
    SCOPED_TRACE(size);
    Bytes key(size, 0x61);
    EXPECT_THROW(Cipher{key}, std::invalid_argument);
  }
}

}  // namespace
}  // namespace store
