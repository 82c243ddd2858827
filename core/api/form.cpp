/*
 * Builds a multipart/form-data body from text fields and file parts, which are kept in the order
 * they were added. Parts go into parts_ through addField, addFile or addFields. encode then writes
 * each part behind a boundary made from the given random source and passes every header parameter
 * through headerSafe. A part with an empty file name is written as a plain field, so addFile fills
 * in a default name to keep its part a file part.
 */
#include "core/api/form.hpp"

#include "core/api/url.hpp"
#include "core/base/random.hpp"

namespace api {

namespace {

// Quotes in a header parameter would end it early; line breaks would start a new header.
std::string headerSafe(std::string_view text) {
  std::string out;
  for (char c : text) {
    // For example, the name a"b is written as a%22b, and a CR or LF in a name becomes a single
    // space.
    if (c == '"') {
      out += "%22";
    } else if (c == '\r' || c == '\n') {
      out += ' ';
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

void Form::addField(std::string name, std::string value) { parts_.push_back({std::move(name), std::move(value), {}, {}}); }

void Form::addFile(std::string name, std::string fileName, std::string contentType, std::string bytes) {
  // An empty file name would make encode write the part as a plain field with no Content-Type, so
  // a default keeps it a file part.
  if (fileName.empty()) fileName = "blob";
  if (contentType.empty()) contentType = "application/octet-stream";
  parts_.push_back({std::move(name), std::move(bytes), std::move(fileName), std::move(contentType)});
}

void Form::addFields(const boost::json::object& fields) {
  for (const auto& field : fields) {
    // Null members are left out entirely rather than sent as empty fields.
    if (field.value().is_null()) continue;
    addField(std::string(field.key()), fieldText(field.value()));
  }
}

Form::Encoded Form::encode(base::Random& random) const {
  // A fresh random suffix on each call gives each encoding its own boundary.
  std::string boundary = "----tessaryform" + random.token(24);
  Encoded encoded;
  encoded.contentType = "multipart/form-data; boundary=" + boundary;
  std::size_t size = 0;
  // This is only a reservation, with 160 bytes per part for the delimiter and headers; for
  // example, a 10-byte value named "file4" with no file name reserves 175. The string still grows
  // if the guess is short.
  for (const auto& part : parts_) size += part.value.size() + part.name.size() + part.fileName.size() + 160;
  encoded.body.reserve(size + boundary.size() + 8);
  for (const auto& part : parts_) {
    encoded.body += "--" + boundary + "\r\n";
    encoded.body += "Content-Disposition: form-data; name=\"" + headerSafe(part.name) + "\"";
    if (!part.fileName.empty()) {
      encoded.body += "; filename=\"" + headerSafe(part.fileName) + "\"\r\n";
      encoded.body += "Content-Type: " + headerSafe(part.contentType);
    }
    // The empty line ends the part's headers; the value follows as raw bytes.
    encoded.body += "\r\n\r\n";
    encoded.body += part.value;
    encoded.body += "\r\n";
  }
  // The closing delimiter is the boundary with a trailing "--".
  encoded.body += "--" + boundary + "--\r\n";
  return encoded;
}

}  // namespace api
