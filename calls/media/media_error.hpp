#pragma once

#include <stdexcept>
#include <string>

namespace media {

// A capture request that produced no stream, named as the page's own capture interface names its
// failures, so that the call screens log what they would have logged there.
class MediaError : public std::runtime_error {
 public:
  static constexpr const char* kNotFound = "NotFoundError";
  static constexpr const char* kNotReadable = "NotReadableError";
  static constexpr const char* kNotSupported = "NotSupportedError";

  MediaError(std::string name, const std::string& message) : std::runtime_error(message), name_(std::move(name)) {}
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

}  // namespace media
