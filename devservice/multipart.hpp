#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devservice {

struct FormPart {
  std::string name;
  std::string fileName;  // empty for a plain field
  std::string contentType;
  std::string value;
};

// Parses a multipart/form-data body; `contentType` is the request's header with its boundary.
// Answers nothing for a body that is not a well-formed form.
std::optional<std::vector<FormPart>> parseMultipart(std::string_view contentType, std::string_view body);

}  // namespace devservice
