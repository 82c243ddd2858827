#pragma once

#include <string>
#include <string_view>

namespace assets {

// The content type the web view is told for a file: known media formats by their leading bytes
// (so a mislabelled video still plays), SVG always by name (its text could start like anything),
// everything else by extension. Script chunks are loaded as modules, which the web view only
// accepts as "text/javascript".
std::string contentTypeFor(std::string_view path, std::string_view bytes);

}  // namespace assets
