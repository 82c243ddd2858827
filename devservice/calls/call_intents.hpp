#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <boost/json/array.hpp>

#include "devservice/http_types.hpp"

namespace devservice {

class DevService;

// A pending call as the double keeps it.
struct CallIntent {
  std::string fromUser;
  std::string toUser;
  std::string peerId;
  std::string callRecordName;
  bool accepted = false;
};

// The call intents: the list of each user's pending calls, their creation, acceptance and
// deletion, and a note on the "call-intent" channel to both parties whenever one changes. The note
// is the party's list as it now stands. Made once per double, before it starts:
//   devservice::CallIntents calls(service);
class CallIntents {
 public:
  explicit CallIntents(DevService& service);
  CallIntents(const CallIntents&) = delete;
  CallIntents& operator=(const CallIntents&) = delete;

  // Seeding, for tests and the program: as if `intent.fromUser` had called (both parties noted).
  void addIntent(CallIntent intent);
  // The intents `user` takes part in, as the list answers them.
  boost::json::array intentsOf(const std::string& user) const;

 private:
  struct Note {
    std::string user;
    std::string text;
  };

  Reply list(const Request& request);
  Reply create(const Request& request);
  Reply accept(const Request& request);
  Reply remove(const Request& request);
  // The notes for both parties of `intent`, made under the lock and sent after it.
  std::vector<Note> notesFor(const CallIntent& intent) const;
  boost::json::array listFor(const std::string& user) const;
  void send(const std::vector<Note>& notes);

  DevService& service_;
  mutable std::mutex mutex_;
  std::vector<CallIntent> intents_;
};

}  // namespace devservice
