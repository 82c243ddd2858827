#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

// Files as the storage service and the distributed store list them. Read leniently: a missing or
// odd field takes its fallback, so one bad record does not hide the rest of the user's files.
namespace files {

// The expire date of a file that never expires.
inline constexpr const char* kNeverExpires = "9999-12-31T23:59:59.999999";

struct StoredFile {
  std::string id;             // as text, whatever JSON type it came in
  std::string filename;
  std::string link;
  std::int64_t size = 0;      // bytes
  std::int64_t creation_date = 0;  // seconds since the epoch
  std::string expire_date;    // ISO date text; storage service only
  // Added on the client by the file screens.
  std::string id_array;
  std::string type_storage;   // "SFS" or "DFS"
  boost::json::object json;   // as received

  static StoredFile fromJson(const boost::json::value& value);
  boost::json::object toJson() const;

  bool neverExpires() const { return expire_date == kNeverExpires; }
};

// The records of a list answer, in order; anything but an array is no files, non-objects are skipped.
std::vector<StoredFile> storedFilesFrom(const boost::json::value& list);

}  // namespace files
