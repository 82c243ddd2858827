#include "shell/page_origin.hpp"

#include <exception>

#include "shell/assets/asset_table.hpp"

namespace shell {

PageResponse servePage(std::string_view encodedPath) {
  // Recordings and pictures from the page will arrive here; nothing takes them yet.
  if (encodedPath.starts_with("/blob/") || encodedPath == "/blob") return {404, "text/plain", "Not found"};
  try {
    auto answer = assets::AssetTable::embedded().respond(encodedPath);
    return {answer.status, std::move(answer.contentType), std::move(answer.body)};
  } catch (const std::exception& error) {
    // A damaged embedded file is a broken build: say so rather than serve wrong bytes.
    return {500, "text/plain", error.what()};
  }
}

std::string windowIcon() {
  return assets::AssetTable::embedded().file("/favicon/favicon-128x128.png").value_or("");
}

}  // namespace shell
