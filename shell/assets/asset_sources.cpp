/*
 * Gathers the files under each root, keyed by request path, with later roots overwriting earlier
 * ones through map assignment. Also reads one file whole in binary mode.
 */
#include "shell/assets/asset_sources.hpp"

#include <fstream>
#include <stdexcept>

namespace assets {

namespace fs = std::filesystem;

std::map<std::string, fs::path> collectAssetFiles(const std::vector<fs::path>& roots) {
  std::map<std::string, fs::path> files;
  for (const fs::path& root : roots) {
    if (!fs::is_directory(root)) throw std::runtime_error("asset root is not a folder: " + root.string());
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
      // Folders are descended into by the iterator but never become keys.
      if (entry.is_directory()) continue;
      // is_regular_file follows symbolic links, so a link to a regular file is accepted and a
      // dangling link throws.
      if (!entry.is_regular_file()) throw std::runtime_error("not a readable file: " + entry.path().string());
      // The key is "/" plus the forward-slash relative path; for example, root "first" and file
      // "first/images/logo-pic.svg" give "/images/logo-pic.svg".
      files["/" + entry.path().lexically_relative(root).generic_string()] = entry.path();
    }
  }
  return files;
}

std::string readAssetFile(const fs::path& file) {
  std::error_code error;
  // The size is read first so the buffer can be allocated once.
  std::uintmax_t size = fs::file_size(file, error);
  std::ifstream in(file, std::ios::binary);
  if (error || !in) throw std::runtime_error("cannot open " + file.string());
  std::string bytes(size, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  // gcount tells how many bytes actually arrived; fewer than the size taken earlier counts as a
  // failed read.
  if (static_cast<std::uintmax_t>(in.gcount()) != size) throw std::runtime_error("cannot read " + file.string());
  return bytes;
}

}  // namespace assets
