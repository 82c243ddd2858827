/*
 * Builds the double from its options and keeps its parts in a state folder when one is given. The
 * members are built in the order the header declares them: the folder lock first, so a second
 * double on the same folder throws before anything opens the file; then the state file, so that
 * `withKeptPorts` can give the service its former ports; then the service and the parts that
 * register routes on it. `start` listens, then loads the kept state or seeds the demo, saves at
 * once and watches for later changes; `stop` and the destructor stop the service and save.
 */
#include "devservice/local_service.hpp"

namespace devservice {

namespace {

// An empty path means the state stays in memory, so no lock is taken; the folder is created first
// so a new path can be locked.
std::optional<FolderLock> lockFolder(const std::filesystem::path& folder) {
  if (folder.empty()) return std::nullopt;
  std::filesystem::create_directories(folder);
  return std::make_optional<FolderLock>(folder);
}

// Same empty-path rule as the lock; `notices` receives the keeper's reports, such as a file set
// aside.
std::optional<StateFile> openFile(const std::filesystem::path& folder, std::ostream* notices) {
  if (folder.empty()) return std::nullopt;
  return std::make_optional<StateFile>(folder, notices);
}

// Former ports are offered only when a state file exists and no first port was asked for (0 means
// free ports); an explicit first port always wins.
Options withKeptPorts(Options options, const std::optional<StateFile>& file) {
  if (file && options.firstPort == 0) options.preferredPorts = keptPorts(file->saved(), options.apiHosts);
  return options;
}

}  // namespace

// Every later initializer reads `options_`, never `options`, because `options` has already been
// moved from by then.
LocalService::LocalService(LocalServiceOptions options)
    : options_(std::move(options)),
      lock_(lockFolder(options_.stateDir)),
      file_(openFile(options_.stateDir, options_.notices)),
      service_(withKeptPorts(options_.service, file_)),
      identity_(service_, options_.log),
      messaging_(service_, &identity_),
      calls_(service_),
      files_(service_, options_.service.httpControls) {
  // With no state folder, `keeper_` stays empty, and `start` and `save` skip all keeping.
  if (!file_) return;
  keeper_.emplace(service_, *file_, options_.notices);
  keepParts();
}

LocalService::~LocalService() { stop(); }

// `plain` adapts a reader that takes only the saved JSON to the keeper's two-argument form by
// dropping the map of stored bytes. Only the "files" part receives those bytes, and only it names
// blobs and hands over each one's bytes by id.
void LocalService::keepParts() {
  auto plain = [](auto read) {
    return [read](const boost::json::value& saved, std::map<std::string, std::string>) { return read(saved); };
  };
  keeper_->keep({.name = "accounts",
                 .save = [this] { return service_.accounts().saved(); },
                 .read = plain([this](const boost::json::value& saved) { return service_.accounts().readSaved(saved); })});
  keeper_->keep({.name = "identity",
                 .save = [this] { return identity_.saved(); },
                 .read = plain([this](const boost::json::value& saved) { return identity_.readSaved(saved); })});
  keeper_->keep({.name = "messaging",
                 .save = [this] { return messaging_.saved(); },
                 .read = plain([this](const boost::json::value& saved) { return messaging_.readSaved(saved); })});
  keeper_->keep({.name = "files",
                 .save = [this] { return files_.saved(); },
                 .read = [this](const boost::json::value& saved, std::map<std::string, std::string> bytes) {
                   return files_.readSaved(saved, std::move(bytes));
                 },
                 .blobNames = [this] { return files_.fileIds(); },
                 .blob = [this](const std::string& id) { return files_.bytesOfFile(id); }});
}

void LocalService::start() {
  service_.start();
  restored_ = keeper_ && keeper_->load();
  if (!restored_) messaging_.seedDemo(options_.longChatMessages);  // once the ports are known, for the link previews' pictures
  if (!keeper_) return;
  // Saving right after a fresh seed writes the new demo, so the next start finds it restored.
  keeper_->save();
  keeper_->watch();
}

void LocalService::stop() {
  // The service stops before the final save, so no request changes the state while it is written.
  service_.stop();
  save();
}

void LocalService::save() {
  if (keeper_) keeper_->save();
}

}  // namespace devservice
