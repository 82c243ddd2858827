#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/value.hpp>

#include "devservice/http_types.hpp"
#include "devservice/routes.hpp"

namespace devservice {

class DevService;

// The double's storage service and distributed file store: chunked uploads (assembled per user
// and file name, the link answered on the last chunk), the converting chunk upload and the convert
// upload (the bytes are kept as they are and named .mp4), single upload, update, the file lists,
// batch upload, deletion, and the file store's deleted list with recover and destroy. Stored files
// are served back, without a token, by GET /files/<name> on any host. Images whose PNG or JPEG
// header gives their size are stored as name.height.width.extension. Made once per double:
//   devservice::FileStore files(service);
class FileStore {
 public:
  // `httpControls`: also offer the controls as routes under /dev/v1/files/ (the program's).
  explicit FileStore(DevService& service, bool httpControls = false);
  FileStore(const FileStore&) = delete;
  FileStore& operator=(const FileStore&) = delete;

  // Controls, callable from any thread.
  // The next chunk (plain or converting) numbered `chunkNum` answers `status` instead of being kept.
  void failChunkOnce(std::int64_t chunkNum, int status = 500);
  // Called on the double's thread for every chunk that arrives, before it is kept and answered.
  void onChunk(std::function<void(const std::string& filename, std::int64_t chunkNum)> listener);
  // The bytes of a stored file by the name in its link; none when there is no such file.
  std::optional<std::string> storedBytes(const std::string& storedName) const;
  // Chunks received so far, kept or failed, over the double's life.
  std::size_t chunksReceived() const;
  // Keeps `bytes` as `owner` had uploaded them to the storage host; answers the file's link.
  std::string seedFile(const std::string& owner, const std::string& filename, std::string bytes);

  // The files' records, without their bytes, which are kept apart by file id (written once, not
  // with every change; an id is never given twice, while a stored name comes back after a
  // deletion). `readSaved` checks a saved form with the bytes by file id and answers what puts it
  // in place; it throws on a form it cannot read or a file without bytes. Uploads in progress are
  // not kept.
  boost::json::value saved() const;
  std::vector<std::string> fileIds() const;
  std::optional<std::string> bytesOfFile(const std::string& id) const;
  std::function<void()> readSaved(const boost::json::value& saved, std::map<std::string, std::string> bytesById);

 private:
  struct StoredFile {
    std::string id;
    std::string owner;
    std::string filename;   // as uploaded
    std::string storedName; // the name in its link
    std::string host;       // "storage" or "ipfs"
    std::int64_t size = 0;
    std::int64_t created = 0;
    bool deleted = false;   // in the file store's deleted list
  };
  struct Assembly {
    std::int64_t total = 0;
    std::map<std::int64_t, std::string> chunks;
  };

  void addStorageRoutes();
  void addFileStoreRoutes();
  void addControlRoutes();
  Handler authorized(std::function<Reply(const std::string& user, const Request& request)> handler);

  Reply chunk(const std::string& user, const Request& request, bool convert);
  Reply single(const std::string& user, const Request& request, bool convert);
  Reply list(const std::string& user, const std::string& host, bool deleted) const;
  Reply batch(const std::string& user, const Request& request, const std::string& host);
  Reply remove(const std::string& user, const Request& request, const std::string& host, bool forGood);
  Reply removeAll(const std::string& user, bool forGood);
  Reply recover(const std::string& user, const Request& request);
  Reply recoverAll(const std::string& user);
  Reply serve(const Request& request) const;

  // Keeps `bytes` and answers the new file; the caller holds the lock.
  const StoredFile& keep(const std::string& user, const std::string& host, const std::string& filename,
                         std::string bytes, bool asMp4);
  std::string linkOf(const StoredFile& file) const;
  boost::json::object recordOf(const StoredFile& file) const;
  StoredFile* find(const std::string& user, const std::string& id, const std::string& host);

  DevService& service_;
  mutable std::mutex mutex_;
  std::map<std::string, StoredFile> files_;  // by id
  std::map<std::string, std::string> bytes_; // by stored name
  std::map<std::pair<std::string, std::string>, Assembly> assemblies_;  // by user and file name
  std::map<std::int64_t, int> failChunks_;   // chunk number -> status
  std::function<void(const std::string&, std::int64_t)> chunkListener_;
  std::size_t chunksReceived_ = 0;
  std::int64_t nextId_ = 1;
};

// Width and height from a PNG or JPEG header; none for anything else.
std::optional<std::pair<std::uint32_t, std::uint32_t>> imageDimensions(std::string_view bytes);

// The name a file is stored under: images as stem.height.width.extension (dots of the stem become
// "_", so the size stays at its place), anything else as it came, with characters that could
// leave its path segment replaced.
std::string storedNameFor(const std::string& filename, std::string_view bytes, bool asMp4);

}  // namespace devservice
