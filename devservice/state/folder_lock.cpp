/*
 * Takes an exclusive, non-blocking flock on `<folder>/lock`, creating the file when needed, and
 * keeps the descriptor open until destruction, when closing it releases the lock.
 */
#include "devservice/state/folder_lock.hpp"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace devservice {

FolderLock::FolderLock(const std::filesystem::path& folder) {
  auto path = folder / "lock";
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) throw std::runtime_error("cannot open " + path.string() + ": " + std::strerror(errno));
  // LOCK_NB makes a held lock fail at once instead of waiting.
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
  // Saved before close, which may overwrite errno.
  const int error = errno;
  ::close(fd_);
  if (error == EWOULDBLOCK) {
    throw std::runtime_error("the state folder " + folder.string() + " is in use by another tessary-devservice");
  }
  throw std::runtime_error("cannot lock " + path.string() + ": " + std::strerror(error));
}

FolderLock::~FolderLock() { ::close(fd_); }

}  // namespace devservice
