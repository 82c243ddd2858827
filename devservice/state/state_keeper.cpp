/*
 * Saves the double's state through StateFile and puts it back at start. loadHere reads the hosts
 * document and every registered part's document, rewriting links to the service's former loopback
 * ports to its present ones, and applies the parts only after every part has read; any failure
 * sets the file aside. saveHere serialises the hosts document and each part, compares the texts
 * with written_ and the blob names with writtenBlobs_, and writes only the difference as one
 * StateChanges. watch makes each answered request schedule one delayed save, and savePending_
 * folds the answers that come during the wait into that save. keptPorts and withHostsMoved read
 * and rewrite the same hosts layout that hostsDocument writes.
 */
#include "devservice/state/state_keeper.hpp"

#include <cctype>
#include <cstdlib>
#include <stdexcept>

#include <boost/json.hpp>

#include "devservice/service.hpp"

namespace devservice {

namespace json = boost::json;

namespace {

constexpr const char* kHostsDocument = "hosts";
constexpr std::string_view kLoopback = "127.0.0.1:";

// Former host -> present host, for the hosts that moved.
std::map<std::string, std::string> movedHosts(const json::value& former, const json::value& present) {
  std::map<std::string, std::string> moved;
  auto pair = [&](const json::value& from, const json::value& to) {
    if (from.is_string() && to.is_string() && from != to) moved[std::string(from.get_string())] = std::string(to.get_string());
  };
  // API hosts are paired by position, and hosts past the end of the shorter list are not paired. A
  // missing key or a non-array throws from at or as_array, which loadHere catches and turns into
  // setting the file aside.
  const auto& formerApi = former.at("api").as_array();
  const auto& presentApi = present.at("api").as_array();
  for (std::size_t i = 0; i < std::min(formerApi.size(), presentApi.size()); ++i) pair(formerApi[i], presentApi[i]);
  pair(former.at("storage"), present.at("storage"));
  pair(former.at("ipfs"), present.at("ipfs"));
  return moved;
}

}  // namespace

std::vector<std::uint16_t> keptPorts(const SavedState& saved, std::size_t apiHosts) {
  // One slot per API host, then storage, then ipfs. For example, two API hosts give four zeros,
  // with slots 2 and 3 for storage and ipfs. A missing or unreadable hosts document leaves every
  // slot at 0.
  std::vector<std::uint16_t> ports(apiHosts + 2, 0);
  auto hosts = saved.documents.find(kHostsDocument);
  if (hosts == saved.documents.end()) return ports;
  boost::system::error_code error;
  auto document = json::parse(hosts->second, error);
  if (error || !document.is_object()) return ports;
  const auto& fields = document.get_object();
  auto portOf = [](const json::value* host) -> std::uint16_t {
    if (!host || !host->is_string() || !host->get_string().starts_with(kLoopback)) return 0;
    auto port = std::atoi(host->get_string().subview(kLoopback.size()).data());
    return port > 0 && port < 65536 ? static_cast<std::uint16_t>(port) : 0;
  };
  if (const auto* api = fields.if_contains("api"); api && api->is_array()) {
    for (std::size_t i = 0; i < std::min(apiHosts, api->get_array().size()); ++i) ports[i] = portOf(&api->get_array()[i]);
  }
  ports[apiHosts] = portOf(fields.if_contains("storage"));
  ports[apiHosts + 1] = portOf(fields.if_contains("ipfs"));
  return ports;
}

std::string withHostsMoved(std::string_view text, const std::map<std::string, std::string>& moved) {
  if (moved.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (auto found = text.find(kLoopback); found != std::string_view::npos; found = text.find(kLoopback, at)) {
    auto end = found + kLoopback.size();
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    out.append(text.substr(at, found - at));
    auto host = moved.find(std::string(text.substr(found, end - found)));
    out.append(host == moved.end() ? text.substr(found, end - found) : std::string_view(host->second));
    at = end;
  }
  out.append(text.substr(at));
  return out;
}

StateKeeper::StateKeeper(DevService& service, StateFile& file, std::ostream* notices)
    : service_(service), notices_(notices), file_(file) {}

void StateKeeper::keep(StatePart part) { parts_.push_back(std::move(part)); }

json::value StateKeeper::hostsDocument() const {
  json::array api;
  for (const auto& host : service_.apiHosts()) api.push_back(json::string(host));
  return json::object{{"api", std::move(api)}, {"storage", service_.storageHost()}, {"ipfs", service_.ipfsHost()}};
}

bool StateKeeper::load() {
  bool loaded = false;
  // loadHere runs through service_.run, and its answer comes back through the captured flag.
  service_.run([&] { loaded = loadHere(); });
  return loaded;
}

bool StateKeeper::loadHere() {
  if (file_.isNew()) return false;
  // The saved state is taken, not copied, so large blobs are held once; the file's own copy is
  // empty from here on.
  auto saved = file_.takeSaved();
  try {
    auto hosts = saved.documents.find(kHostsDocument);
    if (hosts == saved.documents.end()) throw std::runtime_error("the service's hosts are missing");
    // json::parse throws on unreadable text. Like every throw in this block, it ends in setAside
    // and a false answer, with no part changed.
    const auto moved = movedHosts(json::parse(hosts->second), hostsDocument());
    // Every part reads before any is changed: a state is put in place whole or not at all.
    std::vector<std::function<void()>> commits;
    for (const auto& part : parts_) {
      auto document = saved.documents.find(part.name);
      if (document == saved.documents.end()) throw std::runtime_error("the part \"" + part.name + "\" is missing");
      // operator[] gives an empty map for a part that has no blobs in the file.
      auto blobs = std::move(saved.blobs[part.name]);
      commits.push_back(part.read(json::parse(withHostsMoved(document->second, moved)), std::move(blobs)));
    }
    for (auto& commit : commits) commit();
  } catch (const std::exception& error) {
    file_.setAside(error.what());
    return false;
  }
  // What the file holds, so the next save writes only what differs (documents with moved hosts do).
  written_ = std::move(saved.documents);
  // Blob names are listed after the commits, so each set holds what the parts hold once the loaded
  // state is in place.
  for (const auto& part : parts_) {
    if (part.blobNames) {
      auto names = part.blobNames();
      writtenBlobs_[part.name] = std::set<std::string>(names.begin(), names.end());
    }
  }
  return true;
}

void StateKeeper::save() {
  service_.run([this] { saveHere(); });
}

void StateKeeper::saveHere() {
  StateChanges changes;
  // Serialised texts are compared, so a document whose content has not changed is not written
  // again.
  auto document = [&](const std::string& name, const json::value& value) {
    auto text = json::serialize(value);
    auto found = written_.find(name);
    if (found == written_.end() || found->second != text) changes.documents[name] = std::move(text);
  };
  std::map<std::string, std::set<std::string>> blobsNow;
  document(kHostsDocument, hostsDocument());
  for (const auto& part : parts_) {
    document(part.name, part.save());
    if (!part.blobNames) continue;
    auto names = part.blobNames();
    auto& now = blobsNow[part.name] = std::set<std::string>(names.begin(), names.end());
    // operator[] starts a part with no recorded blobs at an empty set, so every blob it has counts
    // as new. A name already recorded is never written again, even if its bytes differ.
    auto& before = writtenBlobs_[part.name];
    for (const auto& name : now) {
      if (before.contains(name)) continue;
      // When part.blob finds nothing, the name is left out here, and the filter after a successful
      // write keeps it out of writtenBlobs_.
      if (auto bytes = part.blob(name)) changes.blobsWritten[part.name][name] = std::move(*bytes);
    }
    for (const auto& name : before)
      if (!now.contains(name)) changes.blobsRemoved[part.name].push_back(name);
  }
  if (changes.empty()) return;
  try {
    file_.write(changes);
  } catch (const std::exception& error) {
    // Said once; the next save tries again with everything that differs by then.
    if (notices_ && !saveFailed_) *notices_ << "tessary-devservice: " << error.what() << std::endl;
    saveFailed_ = true;
    return;
  }
  saveFailed_ = false;
  // Only the documents just written are updated here; the other entries already match the file.
  for (auto& [name, text] : changes.documents) written_[name] = std::move(text);
  for (auto& [part, names] : blobsNow) {
    // A blob that vanished between listing and reading is not written; the next save lists it gone.
    std::erase_if(names, [&](const std::string& name) {
      return !writtenBlobs_[part].contains(name) && !changes.blobsWritten[part].contains(name);
    });
    writtenBlobs_[part] = std::move(names);
  }
}

void StateKeeper::watch() {
  service_.onAnswered([this] { scheduleSave(); });
}

void StateKeeper::scheduleSave() {
  // savePending_ stays set until the delayed callback starts, so only one save is queued at a
  // time.
  if (savePending_) return;
  savePending_ = true;
  service_.after(kSaveDelay, [this] {
    savePending_ = false;
    saveHere();
  });
}

}  // namespace devservice
