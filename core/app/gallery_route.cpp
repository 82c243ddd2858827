#include "core/app/gallery_route.hpp"

#include <cstdint>

#include "core/ui/builders.hpp"

namespace app {

namespace {

// 800 x 600: wider than the editor writes, so Done has to scale it down.
constexpr const char* kEditorPicture =
    "data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' width='800' height='600'%3E"
    "%3Crect width='800' height='600' fill='teal'/%3E%3Ccircle cx='400' cy='300' r='200' fill='orange'/%3E%3C/svg%3E";

std::uint32_t bigEndian32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// "<width> x <height>" of a PNG; empty for anything else.
std::string pngSize(const std::string& bytes) {
  if (bytes.size() < 24 || bytes.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) != 0) return {};
  return std::to_string(bigEndian32(bytes, 16)) + " x " + std::to_string(bigEndian32(bytes, 20));
}

}  // namespace

GalleryRoute::GalleryRoute(const ScreenContext& context) : Screen(context) {
  const auto& location = context.location;
  ui::GalleryScreen::Options options;
  if (auto section = location.queryValue("section"); section && !section->empty()) options.section = *section;
  options.overlay = location.queryValue("overlay").value_or("");
  options.console = location.queryValue("console") == "1";
  options.menu = location.queryValue("menu") == "1";
  editorSection_ = options.section == "editor";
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

ui::Node GalleryRoute::view() const {
  if (editorSection_) return editorView();
  return gallery_->view();
}

ui::Node GalleryRoute::editorView() const {
  using namespace ui;
  Node editor = box()
                    .key("editor")
                    .cls("tessary-image-editor")
                    .prop("src", kEditorPicture)
                    .prop("editorId", "gallery")
                    .prop("video", false)
                    .prop("maxWidth", 400);
  return page(content(note(edited_.empty() ? "Not edited yet" : "Edited: " + edited_), std::move(editor)));
}

bool GalleryRoute::onPageBlob(const PageBlob& blob) {
  if (!editorSection_ || blob.kind != kEditorBlob || blob.path != "gallery") return false;
  auto size = pngSize(blob.body);
  edited_ = size.empty() ? blob.contentType + ", " + std::to_string(blob.body.size()) + " bytes" : size;
  ui_.changed();
  return true;
}

}  // namespace app

