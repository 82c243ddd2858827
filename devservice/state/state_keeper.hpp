#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

#include "devservice/state/state_file.hpp"

namespace devservice {

class DevService;

// One part of the double's state (a subsystem's), as the keeper saves and reads it.
struct StatePart {
  std::string name{};
  std::function<boost::json::value()> save{};
  // Checks a saved document with the part's blobs and answers what puts it in place; throws on one
  // it cannot read, having changed nothing.
  std::function<std::function<void()>(const boost::json::value&, std::map<std::string, std::string> blobs)> read{};
  // Large values kept apart by name (stored files' bytes), written once and removed when their
  // name is gone; none when unset.
  std::function<std::vector<std::string>()> blobNames{};
  std::function<std::optional<std::string>(const std::string&)> blob{};
};

// Keeps the double's state in a state folder across runs. The whole state is written as one JSON
// document per part; a save writes only the documents and blobs that changed, in one transaction,
// so a killed double leaves the last whole save. Saves run on the service's thread, `kSaveDelay`
// after an answered request (any answer may have changed something; the first one starts the
// wait, the ones during it join it), and when asked (at start and at stop).
class StateKeeper {
 public:
  static constexpr std::chrono::milliseconds kSaveDelay{500};

  // Keeps the state in `file`, which outlives the keeper.
  StateKeeper(DevService& service, StateFile& file, std::ostream* notices);
  StateKeeper(const StateKeeper&) = delete;
  StateKeeper& operator=(const StateKeeper&) = delete;

  void keep(StatePart part);
  // Once the service listens: puts the saved state of every part in place, with links to the
  // service's former ports moved to its present ones. False when there was nothing to read: a new
  // file, or one that a part could not read, which is then set aside.
  bool load();
  void save();
  // Saves after every answered request from now on.
  void watch();

 private:
  bool loadHere();
  void saveHere();
  void scheduleSave();
  boost::json::value hostsDocument() const;

  DevService& service_;
  std::ostream* notices_;
  StateFile& file_;
  std::vector<StatePart> parts_;
  std::map<std::string, std::string> written_;  // document texts as the file holds them
  std::map<std::string, std::set<std::string>> writtenBlobs_;
  bool savePending_ = false;
  bool saveFailed_ = false;
};

// The ports of the hosts a saved state was written with, laid out as Options::preferredPorts for a
// service of `apiHosts` API hosts (0 where the state does not say).
std::vector<std::uint16_t> keptPorts(const SavedState& saved, std::size_t apiHosts);

// `text` with every "127.0.0.1:PORT" that `moved` names replaced by its new host, in one pass (so
// two ports that swapped stay swapped).
std::string withHostsMoved(std::string_view text, const std::map<std::string, std::string>& moved);

}  // namespace devservice
