// tessary_iconpack: writes the Windows and Apple icon files of the build from the PNG pictures
// rendered from the logo.
// Usage: tessary_iconpack [--ico FILE] [--icns FILE] PICTURE.png...
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "shell/desktop/icon_containers.hpp"

namespace {

// Truncates any existing file; the stream's state after the write tells whether opening and
// writing both succeeded.
bool write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  std::string ico, icns;
  std::vector<desktop::PngImage> images;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    // An "--ico" or "--icns" given as the last argument has no path after it, so it falls through
    // and is read as a picture, which then fails.
    if ((argument == "--ico" || argument == "--icns") && i + 1 < argc) {
      (argument == "--ico" ? ico : icns) = argv[++i];
      continue;
    }
    std::ifstream in(argument, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto image = desktop::readPng(std::move(bytes));
    // An empty or short file still reaches readPng, which refuses it; a read error other than
    // reaching the end discards even a readable header.
    if (!in.good() && !in.eof()) image.reset();
    if (!image) {
      std::cerr << "tessary_iconpack: " << argument << " is not a readable PNG file\n";
      return 1;
    }
    images.push_back(std::move(*image));
  }
  // Exit code 2 means the arguments were unusable; 1 means a picture or an output file failed.
  if (images.empty() || (ico.empty() && icns.empty())) {
    std::cerr << "usage: tessary_iconpack [--ico FILE] [--icns FILE] PICTURE.png...\n";
    return 2;
  }
  try {
    // The ICO file is written before the ICNS file, so when the second fails or throws, the first
    // is already on disk.
    if (!ico.empty() && !write(ico, desktop::icoFile(images))) {
      std::cerr << "tessary_iconpack: cannot write " << ico << "\n";
      return 1;
    }
    if (!icns.empty() && !write(icns, desktop::icnsFile(images))) {
      std::cerr << "tessary_iconpack: cannot write " << icns << "\n";
      return 1;
    }
  } catch (const std::invalid_argument& failure) {
    std::cerr << "tessary_iconpack: " << failure.what() << "\n";
    return 1;
  }
  return 0;
}
