/*
 * Builds minimal PNG headers of chosen sizes and passes them through readPng. It checks the ICO
 * and ICNS writers by walking their output with separate little- and big-endian readers. The sets
 * used are one picture, several pictures, and pictures out of size order. It also checks
 * icnsType's slots and the sets the writers must refuse.
 */
#include "shell/desktop/icon_containers.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using desktop::PngImage;

// Always four bytes, most significant first, to match the PNG and ICNS fields it builds.
void putBig(std::string& out, std::uint32_t value) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// A PNG's signature and header chunk followed by `extra` bytes that differ per picture, so a
// picture written at the wrong place or with the wrong length shows.
std::string pngBytes(std::uint32_t width, std::uint32_t height, std::size_t extra) {
  // The result is 8 signature bytes, a 4-byte length, a 4-byte type, 13 IHDR bytes and a 4-byte
  // checksum, 33 bytes before the extra ones.
  std::string bytes("\x89PNG\r\n\x1a\n", 8);
  putBig(bytes, 13);
  bytes += "IHDR";
  putBig(bytes, width);
  putBig(bytes, height);
  bytes += std::string("\x08\x06\x00\x00\x00", 5);
  putBig(bytes, 0);  // the checksum is not read
  // Filler bytes start from the width, so pictures of different sizes never share the same tail.
  for (std::size_t i = 0; i < extra; ++i) bytes.push_back(static_cast<char>((width + i) & 0xff));
  return bytes;
}

// Dereferences readPng's result, so it is only called with sizes readPng accepts.
PngImage png(unsigned size, std::size_t extra) { return *desktop::readPng(pngBytes(size, size, extra)); }

// Reads count bytes little-endian; at() throws when the file is shorter than the field, which
// fails the test instead of reading past the end.
std::uint32_t little(const std::string& bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
  return value;
}

std::uint32_t big(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
  return value;
}

TEST(ReadPng, TakesTheSizeFromTheHeaderAndRefusesWhatIsNoPng) {
  auto wide = desktop::readPng(pngBytes(300, 20, 3));
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->width, 300u);
  EXPECT_EQ(wide->height, 20u);
  // The image keeps the exact input bytes, not only the header.
  EXPECT_EQ(wide->bytes, pngBytes(300, 20, 3));

  auto notPng = pngBytes(32, 32, 0);
  notPng[1] = 'Q';
  EXPECT_FALSE(desktop::readPng(notPng));
  // Twenty bytes end before the 29 readPng requires.
  EXPECT_FALSE(desktop::readPng(pngBytes(32, 32, 0).substr(0, 20))) << "cut inside the header";
  auto otherChunk = pngBytes(32, 32, 0);
  otherChunk.replace(12, 4, "IDAT");
  EXPECT_FALSE(desktop::readPng(otherChunk));
  EXPECT_FALSE(desktop::readPng(pngBytes(0, 32, 0)));
}

struct Case {
  const char* name;
  std::vector<unsigned> sizes;
};

const std::vector<Case> kSets = {
    {"one small picture", {32}},
    {"the window's set", {32, 128, 256}},
    {"largest first", {256, 16, 64}},
};

TEST(IcoFile, HeaderEntriesAndPicturesLieWhereTheEntriesSay) {
  for (const auto& set : kSets) {
    SCOPED_TRACE(set.name);
    std::vector<PngImage> images;
    // Extra lengths of 10, 17 and 24 give every picture a different size, so a swapped length or
    // offset shows in the compared bytes.
    for (std::size_t i = 0; i < set.sizes.size(); ++i) images.push_back(png(set.sizes[i], 10 + 7 * i));
    auto file = desktop::icoFile(images);

    EXPECT_EQ(little(file, 0, 2), 0u) << "reserved";
    EXPECT_EQ(little(file, 2, 2), 1u) << "an icon";
    ASSERT_EQ(little(file, 4, 2), images.size());
    std::size_t expectedOffset = 6 + 16 * images.size();
    for (std::size_t i = 0; i < images.size(); ++i) {
      SCOPED_TRACE("picture " + std::to_string(i));
      const std::size_t entry = 6 + 16 * i;
      // A 256-pixel picture is stored as 0 in the one-byte size fields.
      const unsigned stored = set.sizes[i] == 256 ? 0 : set.sizes[i];
      EXPECT_EQ(little(file, entry, 1), stored) << "width";
      EXPECT_EQ(little(file, entry + 1, 1), stored) << "height";
      EXPECT_EQ(little(file, entry + 2, 2), 0u) << "no palette, reserved";
      EXPECT_EQ(little(file, entry + 4, 2), 1u) << "planes";
      EXPECT_EQ(little(file, entry + 6, 2), 32u) << "bits per pixel";
      EXPECT_EQ(little(file, entry + 8, 4), images[i].bytes.size());
      EXPECT_EQ(little(file, entry + 12, 4), expectedOffset);
      EXPECT_EQ(file.substr(expectedOffset, images[i].bytes.size()), images[i].bytes);
      expectedOffset += images[i].bytes.size();
    }
    EXPECT_EQ(file.size(), expectedOffset) << "nothing after the last picture";
  }
}

TEST(IcnsFile, LengthsAndTypesChainToTheFilesEnd) {
  for (const auto& set : kSets) {
    SCOPED_TRACE(set.name);
    std::vector<PngImage> images;
    // Extra lengths of 5, 16 and 27 keep the elements distinct in size.
    for (std::size_t i = 0; i < set.sizes.size(); ++i) images.push_back(png(set.sizes[i], 5 + 11 * i));
    auto file = desktop::icnsFile(images);

    EXPECT_EQ(file.substr(0, 4), "icns");
    // The length at offset 4 covers the whole file, header included.
    EXPECT_EQ(big(file, 4), file.size());
    std::size_t at = 8;
    for (std::size_t i = 0; i < images.size(); ++i) {
      SCOPED_TRACE("picture " + std::to_string(i));
      ASSERT_LE(at + 8, file.size());
      EXPECT_EQ(file.substr(at, 4), *desktop::icnsType(set.sizes[i]));
      // ASSERT, because a wrong length would send the walk to the wrong place for every later
      // element.
      ASSERT_EQ(big(file, at + 4), 8 + images[i].bytes.size());
      EXPECT_EQ(file.substr(at + 8, images[i].bytes.size()), images[i].bytes);
      at += 8 + images[i].bytes.size();
    }
    EXPECT_EQ(at, file.size());
  }
}

TEST(IcnsType, NamesThePngSlotOfEachSize) {
  const std::vector<std::pair<unsigned, const char*>> slots = {
      {16, "icp4"}, {32, "icp5"}, {64, "icp6"}, {128, "ic07"}, {256, "ic08"}, {512, "ic09"}, {1024, "ic10"}};
  for (const auto& [size, type] : slots) EXPECT_EQ(desktop::icnsType(size), type) << size;
  // Zero and the sizes between and beyond the slots have no type.
  for (unsigned size : {0u, 24u, 48u, 100u, 2048u}) EXPECT_FALSE(desktop::icnsType(size)) << size;
}

TEST(IconContainers, RefuseSetsTheyCannotHold) {
  EXPECT_THROW(desktop::icoFile({}), std::invalid_argument);
  // 512 exceeds the ICO limit of 256, and 48 has no ICNS slot.
  EXPECT_THROW(desktop::icoFile({png(512, 1)}), std::invalid_argument);
  EXPECT_THROW(desktop::icnsFile({}), std::invalid_argument);
  EXPECT_THROW(desktop::icnsFile({png(48, 1)}), std::invalid_argument);
  EXPECT_THROW(desktop::icnsFile({*desktop::readPng(pngBytes(128, 64, 1))}), std::invalid_argument) << "not square";
  EXPECT_NO_THROW(desktop::icoFile({*desktop::readPng(pngBytes(48, 24, 1))})) << "ico takes any size up to 256";
}

}  // namespace
