#pragma once

#include <filesystem>
#include <string>

namespace shell {

// The id a window registers with the desktop session (the session bus): one process per id, and a
// second start of the same id raises that process's window instead of opening another. The default
// profile folder has the program's own id, the one its launcher entry and icons carry. Any other
// folder (--profile-dir) gets an id of its own, derived from the folder's absolute path: windows of
// different profiles run side by side (tests, two demo users), and one folder is still never opened
// by two processes.
std::string applicationIdFor(const std::filesystem::path& profileDir, const std::filesystem::path& defaultProfileDir);

// An exclusive lock on a profile folder, held while the object lives. It is what keeps one folder to
// one process where there is no session bus to ask (a bare X server, a remote display): a second
// process then fails to take it and says so instead of opening a window on the same store.
class ProfileLock {
 public:
  explicit ProfileLock(const std::filesystem::path& profileDir);
  ProfileLock(const ProfileLock&) = delete;
  ProfileLock& operator=(const ProfileLock&) = delete;
  ~ProfileLock();

  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace shell
