#pragma once

#include <filesystem>

namespace devservice {

// Holds an exclusive lock on `<folder>/lock` for as long as it lives, so two doubles never write one
// state folder. The lock goes with the process, however it ends.
class FolderLock {
 public:
  // Throws when another process holds the lock, naming the folder.
  explicit FolderLock(const std::filesystem::path& folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace devservice
