/*
 * Gives each profile folder its own session id and an exclusive lock. applicationIdFor reduces
 * both folders to one spelling with sameFolder. The default folder keeps base::kApplicationId, and
 * any other folder gets that id plus a 64-bit FNV-1a hash of its path. ProfileLock takes a
 * non-blocking flock on a "lock" file inside the folder and holds it until the descriptor is
 * closed.
 */
#include "shell/single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <system_error>

#include "core/base/settings.hpp"

namespace shell {

namespace {

// The folder as one spelling: absolute, without "." and "..", through existing symbolic links.
std::filesystem::path sameFolder(const std::filesystem::path& folder) {
  std::error_code error;
  auto canonical = std::filesystem::weakly_canonical(std::filesystem::absolute(folder, error), error);
  if (error) canonical = std::filesystem::absolute(folder).lexically_normal();
  auto text = canonical.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::uint64_t fnv1a(const std::string& text) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

}  // namespace

std::string applicationIdFor(const std::filesystem::path& profileDir, const std::filesystem::path& defaultProfileDir) {
  auto folder = sameFolder(profileDir);
  if (folder == sameFolder(defaultProfileDir)) return base::kApplicationId;
  // A bus name element may not start with a digit, hence the letter before the hash.
  char suffix[24];
  // Gives ".p" followed by 16 hex digits, which is 18 characters plus the terminator and fits the
  // 24-byte buffer.
  std::snprintf(suffix, sizeof suffix, ".p%016llx", static_cast<unsigned long long>(fnv1a(folder.string())));
  return std::string(base::kApplicationId) + suffix;
}

ProfileLock::ProfileLock(const std::filesystem::path& profileDir) {
  // O_CREAT makes the lock file on first use, but it cannot make a missing folder. O_CLOEXEC keeps
  // programs this process starts from holding the lock.
  fd_ = ::open((profileDir / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) return;
  // LOCK_NB makes a second holder fail at once instead of waiting, and held() then reports false.
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

ProfileLock::~ProfileLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace shell
