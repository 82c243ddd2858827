/*
 * Reads a PNG's size from its header and wraps sets of PNG files, byte for byte, in Windows ICO
 * and Apple ICNS containers. readPng produces the PngImage values both writers take. icoFile
 * writes a header and a directory of little-endian entries, followed by the pictures. icnsFile
 * writes big-endian typed elements after a length header. Both writers check the set and throw
 * std::invalid_argument rather than write fields that would overflow.
 */
#include "shell/desktop/icon_containers.hpp"

#include <cstdint>
#include <utility>

namespace desktop {

namespace {

constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};
constexpr std::size_t kIcoHeaderBytes = 6;
constexpr std::size_t kIcoEntryBytes = 16;
constexpr std::size_t kIcnsHeaderBytes = 8;

// The caller must ensure at + 4 <= bytes.size(); nothing here checks bounds.
std::uint32_t bigEndian32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Writes the low `bytes` bytes of value, least significant first; higher bits are dropped.
void putLittle(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

void putBig(std::string& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

}  // namespace

std::optional<PngImage> readPng(std::string bytes) {
  // Signature, then the first chunk, which must be IHDR: length 13, type, width, height.
  if (bytes.size() < 8 + 8 + 13 || std::string_view(bytes).substr(0, 8) != kPngSignature) return std::nullopt;
  if (bigEndian32(bytes, 8) != 13 || std::string_view(bytes).substr(12, 4) != "IHDR") return std::nullopt;
  PngImage image;
  image.width = bigEndian32(bytes, 16);
  image.height = bigEndian32(bytes, 20);
  // A zero dimension is refused, so every PngImage from here has a positive width and height.
  if (image.width == 0 || image.height == 0) return std::nullopt;
  image.bytes = std::move(bytes);
  return image;
}

std::string icoFile(const std::vector<PngImage>& images) {
  if (images.empty() || images.size() > 0xffff) throw std::invalid_argument("an icon file holds 1 to 65535 pictures");
  std::string out;
  putLittle(out, 0, 2);  // reserved
  putLittle(out, 1, 2);  // an icon, not a cursor
  putLittle(out, images.size(), 2);
  // Picture data starts right after the header and the directory: for three pictures, 6 + 16 * 3 =
  // 54.
  std::size_t offset = kIcoHeaderBytes + kIcoEntryBytes * images.size();
  for (const auto& image : images) {
    if (image.width > 256 || image.height > 256)
      throw std::invalid_argument("an icon file's pictures are at most 256 pixels wide and high");
    // The offset field has 4 bytes, so the end of every picture must fit in 32 bits.
    if (offset + image.bytes.size() > 0xffffffffu) throw std::invalid_argument("an icon file is smaller than 4 GiB");
    // The byte is the size modulo 256, so 256 is written as 0 and every smaller size as itself.
    out.push_back(static_cast<char>(image.width & 0xff));
    out.push_back(static_cast<char>(image.height & 0xff));
    out.push_back(0);      // no palette
    out.push_back(0);      // reserved
    putLittle(out, 1, 2);  // colour planes
    putLittle(out, 32, 2);  // bits per pixel
    putLittle(out, image.bytes.size(), 4);
    putLittle(out, offset, 4);
    offset += image.bytes.size();
  }
  // Pictures follow in the same order as the entries, so each entry's offset points at its own
  // picture.
  for (const auto& image : images) out += image.bytes;
  return out;
}

std::optional<std::string_view> icnsType(unsigned size) {
  switch (size) {
    case 16: return "icp4";
    case 32: return "icp5";
    case 64: return "icp6";
    case 128: return "ic07";
    case 256: return "ic08";
    case 512: return "ic09";
    case 1024: return "ic10";
    default: return std::nullopt;
  }
}

std::string icnsFile(const std::vector<PngImage>& images) {
  if (images.empty()) throw std::invalid_argument("an icns file holds at least one picture");
  std::string body;
  for (const auto& image : images) {
    // The width picks the slot, and together with the squareness check this refuses a 48 × 48 or
    // 128 × 64 picture.
    auto type = icnsType(image.width);
    if (image.width != image.height || !type)
      throw std::invalid_argument("an icns file holds square pictures of 16 to 1024 pixels in powers of two, not " +
                                  std::to_string(image.width) + "x" + std::to_string(image.height));
    body += *type;
    // Each element's length counts its 8-byte header: a 1000-byte PNG gives 1008.
    putBig(body, kIcnsHeaderBytes + image.bytes.size(), 4);
    body += image.bytes;
  }
  // The file length also counts the 8-byte "icns" header and must fit in the 4-byte field.
  if (kIcnsHeaderBytes + body.size() > 0xffffffffu) throw std::invalid_argument("an icns file is smaller than 4 GiB");
  std::string out = "icns";
  putBig(out, kIcnsHeaderBytes + body.size(), 4);
  return out + body;
}

}  // namespace desktop
