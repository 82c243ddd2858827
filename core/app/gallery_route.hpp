#pragma once

#include <memory>

#include "core/app/screen.hpp"
#include "core/ui/gallery_screen.hpp"

namespace app {

// "/test": the kit's gallery, for developers. Its query picks the section, theme and overlay
// (docs/ui-protocol.md).
class GalleryRoute final : public Screen {
 public:
  explicit GalleryRoute(const ScreenContext& context);
  ~GalleryRoute() override;

  ui::Node view() const override { return gallery_->view(); }
  void willEnter() override;

 private:
  std::unique_ptr<ui::GalleryScreen> gallery_;
  bool started_ = false;
};

}  // namespace app
