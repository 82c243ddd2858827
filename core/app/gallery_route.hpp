#pragma once

#include <memory>
#include <string>

#include "core/app/page_blob.hpp"
#include "core/app/screen.hpp"
#include "core/ui/gallery_screen.hpp"

namespace app {

// "/test": the kit's gallery, for developers. Its query picks the section, theme and overlay
// (docs/ui-protocol.md). The section "editor" shows the page's image editor on a picture wider than
// it writes, and says the size of what Done posted.
class GalleryRoute final : public Screen, public PageBlobReceiver {
 public:
  explicit GalleryRoute(const ScreenContext& context);
  ~GalleryRoute() override;

  ui::Node view() const override;
  void willEnter() override;
  bool onPageBlob(const PageBlob& blob) override;

 private:
  ui::Node editorView() const;

  std::unique_ptr<ui::GalleryScreen> gallery_;
  bool started_ = false;
  bool editorSection_ = false;
  std::string edited_;
};

}  // namespace app
