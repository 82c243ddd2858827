#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace assets {

// Maps the request path of every file under the roots ("/images/logo-pic.svg") to that file.
// A later root's file replaces an earlier root's file on the same path. Throws
// std::runtime_error when a root is not a folder or an entry is not a regular file (a dangling
// link, a device): the build must not ship a table with a file silently missing.
std::map<std::string, std::filesystem::path> collectAssetFiles(const std::vector<std::filesystem::path>& roots);

// Throws std::runtime_error when the file cannot be read whole.
std::string readAssetFile(const std::filesystem::path& file);

}  // namespace assets
