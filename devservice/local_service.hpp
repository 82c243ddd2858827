#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>

#include "devservice/calls/call_intents.hpp"
#include "devservice/files/file_store.hpp"
#include "devservice/identity.hpp"
#include "devservice/messaging/messaging.hpp"
#include "devservice/service.hpp"
#include "devservice/state/folder_lock.hpp"
#include "devservice/state/state_keeper.hpp"

namespace devservice {

struct LocalServiceOptions {
  Options service{};
  // Where the state is kept across runs; in memory only when empty.
  std::filesystem::path stateDir{};
  std::ostream* log = nullptr;      // sign-in codes
  std::ostream* notices = nullptr;  // a state file set aside, a save that failed
  int longChatMessages = 10000;     // the demo's long chat
};

// The double as the program runs it: the service with its sign-in, chats, calls and files, seeded
// with the demo, and, given a state folder, keeping its accounts, sessions, chats and stored files
// there, so a second run goes on where the first stopped (the demo is seeded only into a new
// folder). The service listens on the ports it had when they are free, so links the window kept
// stay valid. Pending calls are not kept: the call broker they point at does not outlive a run.
class LocalService {
 public:
  // Throws when the state folder is in use by another double or cannot be opened.
  explicit LocalService(LocalServiceOptions options);
  ~LocalService();
  LocalService(const LocalService&) = delete;
  LocalService& operator=(const LocalService&) = delete;

  // Listens, then puts the kept state in place or seeds the demo (and keeps it).
  void start();
  // Stops and writes what changed since the last save.
  void stop();
  // Writes what changed now (after the C++ controls, which answer no request).
  void save();
  // Whether `start` found a kept state.
  bool restored() const { return restored_; }

  DevService& service() { return service_; }
  Identity& identity() { return identity_; }
  Messaging& messaging() { return messaging_; }
  FileStore& files() { return files_; }

 private:
  void keepParts();

  LocalServiceOptions options_;
  std::optional<FolderLock> lock_;  // before anything else: a second double stops here
  std::optional<StateFile> file_;   // before the service, which takes its former ports again
  DevService service_;
  Identity identity_;
  Messaging messaging_;
  CallIntents calls_;
  FileStore files_;
  std::optional<StateKeeper> keeper_;
  bool restored_ = false;
};

}  // namespace devservice
