/*
 * Reads file records leniently and writes them back without losing fields it does not model.
 * `fromJson` fills each typed field through the `lenient` helpers and keeps the whole received
 * object in `json`. `toJson` starts from that object and writes the typed fields over it.
 * `storedFilesFrom` applies `fromJson` to the object elements of an array.
 */
#include "files/stored_file.hpp"

#include "core/lenient/json.hpp"

namespace files {

StoredFile StoredFile::fromJson(const boost::json::value& value) {
  StoredFile file;
  // Anything but an object yields a record of defaults: empty strings and zero numbers.
  if (!value.is_object()) return file;
  const auto& object = value.get_object();
  file.id = lenient::text(object, "id");
  file.filename = lenient::text(object, "filename");
  file.link = lenient::text(object, "link");
  file.size = lenient::number(object, "size");
  file.creation_date = lenient::number(object, "creation_date");
  file.expire_date = lenient::text(object, "expire_date");
  file.id_array = lenient::text(object, "id_array");
  file.type_storage = lenient::text(object, "type_storage");
  // Keeping the full object lets `toJson` return fields this struct has no member for.
  file.json = object;
  return file;
}

boost::json::object StoredFile::toJson() const {
  // Starting from the received object keeps unknown keys such as "owner". The typed fields then
  // overwrite their own keys.
  auto out = json;
  out["id"] = id;
  out["filename"] = filename;
  out["link"] = link;
  out["size"] = size;
  out["creation_date"] = creation_date;
  // An empty optional field is not written, so whatever the received object held under that key
  // stays.
  if (!expire_date.empty()) out["expire_date"] = expire_date;
  if (!id_array.empty()) out["id_array"] = id_array;
  if (!type_storage.empty()) out["type_storage"] = type_storage;
  return out;
}

std::vector<StoredFile> storedFilesFrom(const boost::json::value& list) {
  std::vector<StoredFile> out;
  if (!list.is_array()) return out;
  for (const auto& element : list.get_array()) {
    // Non-object elements are skipped rather than turned into empty records.
    if (element.is_object()) out.push_back(StoredFile::fromJson(element));
  }
  return out;
}

}  // namespace files
