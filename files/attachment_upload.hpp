#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "core/base/asio.hpp"
#include "core/base/clock.hpp"
#include "core/base/signal.hpp"
#include "files/attachment_caches.hpp"
#include "messaging/message_record.hpp"

namespace store {
class LocalStore;
}

// Chat attachments: chosen files become attachment entries (their bytes as data URLs of 2 MiB
// chunks), and a sent message's items are uploaded from the caches one chunk after another, each
// chunk's number recorded so that an upload cut short resumes after a restart.
namespace files {

inline constexpr std::size_t kChunkSize = 2'097'152;

struct ChosenFile {
  std::filesystem::path path;
  std::string name;
  std::string type;        // MIME type
  std::string previewUrl;  // a local preview link (images), when the caller made one
};

struct ChosenFiles {
  std::vector<AttachmentEntry> entries;
  // Set when a file could not be read (gone from the disk since it was chosen): then no entry is
  // made for any of them, so no message goes out with only part of what the user chose.
  std::string error;
};

struct UploadResult {
  boost::json::value message_id;
  boost::json::object new_content;
};

// Chunk bounds: ceil(size / kChunkSize) chunks, the last one shorter.
std::size_t chunkCount(std::uintmax_t size);
std::string toDataUrl(std::string_view mimeType, std::string_view bytes);
// Bytes the core holds (a camera photo, an edited picture) as the chunks a chosen file would give.
std::vector<std::string> dataUrlChunks(std::string_view mimeType, std::string_view bytes);
// The MIME type and bytes of a base64 data URL; none for anything else.
std::optional<std::pair<std::string, std::string>> fromDataUrl(std::string_view url);

// One per conversation screen; the progress is shared by every upload it runs.
class AttachmentUpload {
 public:
  AttachmentUpload(store::LocalStore& store, const base::Clock& clock, base::Signal* signal = nullptr);

  // Reads each file in chunks, one after the other, letting the loop run between chunks.
  asio::awaitable<ChosenFiles> uploadAllTypeFiles(std::vector<ChosenFile> chosen);

  // Uploads one media item of a sent message from the caches and answers the message's content
  // with the item completed. The content comes back unchanged when the caches hold no entry for
  // the item. None when the upload was cancelled or there is no signed-in user. A failed chunk
  // throws api::RequestError: the item stays "uploading" and the caches keep the entry, so a later
  // call resumes from the recorded chunk (sent again).
  asio::awaitable<std::optional<UploadResult>> handleUploadinFile(const messaging::MessageRecord& message,
                                                                 const messaging::MediaItem& item);

  double uploadedChunks() const { return uploadedChunks_; }
  double bufferUploadedChunks() const { return bufferUploadedChunks_; }
  // Told after every change of the progress value or buffer.
  std::function<void()> onProgress;

  AttachmentCaches& caches() { return caches_; }

 private:
  void setBuffer(double value);
  void setValue(double value);

  AttachmentCaches caches_;
  const base::Clock& clock_;
  base::Signal* signal_;
  double uploadedChunks_ = 0;
  double bufferUploadedChunks_ = 0;
};

}  // namespace files
