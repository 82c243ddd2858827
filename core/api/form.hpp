#pragma once

#include <string>
#include <vector>

#include <boost/json/object.hpp>

namespace base {
class Random;
}

namespace api {

// A multipart form body, for the storage and file-store clients.
class Form {
 public:
  struct Part {
    std::string name;
    std::string value;
    std::string fileName;     // a file part when not empty
    std::string contentType;  // of a file part
  };

  void addField(std::string name, std::string value);
  void addFile(std::string name, std::string fileName, std::string contentType, std::string bytes);
  // Every non-null field of `fields`, texts as they are and other values as JSON text.
  void addFields(const boost::json::object& fields);

  const std::vector<Part>& parts() const { return parts_; }

  struct Encoded {
    std::string contentType;  // "multipart/form-data; boundary=..."
    std::string body;
  };
  Encoded encode(base::Random& random) const;

 private:
  std::vector<Part> parts_;
};

}  // namespace api
