#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

namespace store {
class LocalStore;
}

// The two attachment caches in the plain view of the local store. They survive restarts, so an
// upload cut short resumes where it stopped. Each is the JSON text of an array, one element per
// message: {"message_id", "media"}; an absent value is an empty array.
namespace files {

inline constexpr const char* kAttachmentsLocal = "attachmentsLocal";           // in "localFilesAttachments"
inline constexpr const char* kAttachmentsChunkLocal = "attachmentsChunkLocal"; // in "localAttachmentsFilesChunk"

// A file chosen for a message, before and during its upload.
struct AttachmentEntry {
  struct File {
    std::string name;
    std::string type;  // MIME type
  };
  std::string id;
  std::string type;  // "image", "video", "audio", "file"
  std::string url;   // a local preview link, when there is one
  std::vector<std::string> chunks_list;  // data URLs, one per chunk, in order
  File file;

  static AttachmentEntry fromJson(const boost::json::value& value);
  boost::json::object toJson() const;
};

// Messages are matched by the text of their id, whatever JSON type it is kept as.
class AttachmentCaches {
 public:
  explicit AttachmentCaches(store::LocalStore& store);

  // A message was sent with these attachments: their entries, and chunk states at 0. Pass the
  // composer's entries moved in: their chunks are let go while they are written.
  void addMessage(const boost::json::value& messageId, std::vector<AttachmentEntry> entries);

  std::optional<AttachmentEntry> attachment(std::string_view messageId, std::string_view attachmentId) const;
  // The same entry as stored, for readers that want its chunks without a copy of them.
  std::optional<boost::json::object> attachmentJson(std::string_view messageId, std::string_view attachmentId) const;
  // The index of the last chunk recorded as sent; none without a chunk state.
  std::optional<std::int64_t> chunkNum(std::string_view messageId, std::string_view attachmentId) const;
  void setChunkNum(std::string_view messageId, std::string_view attachmentId, std::int64_t chunkNum);
  // The attachment is stored: it leaves the message's entry (and its chunk state goes); a message
  // with no attachment left leaves both caches. The chunk cache is written first.
  void finish(std::string_view messageId, std::string_view attachmentId);
  // The message is gone (deleted): its entries leave both caches, the chunk cache first.
  void forgetMessage(std::string_view messageId);

  // The caches as stored.
  boost::json::array attachments() const;
  boost::json::array chunks() const;

 private:
  void storeAttachments(const boost::json::array& list);
  void storeChunks(const boost::json::array& list);

  store::LocalStore& store_;
};

}  // namespace files
