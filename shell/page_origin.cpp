#include "shell/page_origin.hpp"

#include "shell/assets/asset_table.hpp"

namespace shell {

PageResponse servePage(std::string_view encodedPath) {
  // Recordings and pictures from the page will arrive here; nothing takes them yet.
  if (encodedPath.starts_with("/blob/") || encodedPath == "/blob") return {404, "text/plain", "Not found"};
  auto answer = assets::AssetTable::embedded().respond(encodedPath);
  return {answer.status, std::move(answer.contentType), std::move(answer.body)};
}

std::string windowIcon() {
  return assets::AssetTable::embedded().file("/favicon/favicon-128x128.png").value_or("");
}

}  // namespace shell
