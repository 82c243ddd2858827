#include "core/app/gallery_route.hpp"

namespace app {

GalleryRoute::GalleryRoute(const ScreenContext& context) : Screen(context) {
  const auto& location = context.location;
  ui::GalleryScreen::Options options;
  if (auto section = location.queryValue("section"); section && !section->empty()) options.section = *section;
  options.overlay = location.queryValue("overlay").value_or("");
  options.console = location.queryValue("console") == "1";
  options.menu = location.queryValue("menu") == "1";
  gallery_ = std::make_unique<ui::GalleryScreen>(context.root, options);
}

GalleryRoute::~GalleryRoute() { context_.root.setTheme("auto"); }

void GalleryRoute::willEnter() {
  auto theme = context_.location.queryValue("theme").value_or("");
  context_.root.setTheme(theme.empty() ? "auto" : theme);
  if (started_) return;
  started_ = true;
  gallery_->start();
}

}  // namespace app
