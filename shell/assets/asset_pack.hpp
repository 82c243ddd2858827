#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "shell/assets/asset_table.hpp"

namespace assets {

// Files laid out the way the executable embeds them: one blob of Brotli streams, one entry each.
struct Pack {
  struct Item {
    std::string path;
    std::size_t offset;
    std::size_t compressedSize;
    std::size_t size;
  };

  std::string blob;
  std::vector<Item> items;  // in path order

  // Entries that point into `items`; valid while this pack lives.
  std::vector<AssetEntry> entries() const;
};

// `files` maps absolute request paths to file bytes. Brotli quality runs from 0 to 11.
Pack pack(const std::map<std::string, std::string>& files, int quality);

}  // namespace assets
