#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/ui/node.hpp"
#include "core/ui/root.hpp"
#include "core/ui/ui.hpp"

namespace ui {

// The picture the gallery's video section shows, by its /media/ name: `tessary --test-media`
// publishes the call engine's moving test camera under it.
inline constexpr const char* kGalleryPicture = "gallery";

// The developer screen "/test": every kind of node and every overlay of the kit, to check their
// look in both themes. Not part of production builds.
class GalleryScreen {
 public:
  struct Options {
    std::string section = "basics";  // "basics", "lists", "forms", "media", "video" or "overlays"
    std::string overlay;             // opened at start: "confirm", "sheet", "alert", "prompt", "toast", "modal"
    bool console = false;            // show the debug console with a few entries
    bool menu = false;               // open the side menu
  };

  GalleryScreen(Root& root, Options options);
  void start();
  Node view() const;

  // The tap counter, for the window tests.
  int taps() const { return taps_; }

 private:
  // Handlers run later, outside view(), where changing the screen is their whole point.
  GalleryScreen* mutableSelf() const { return const_cast<GalleryScreen*>(this); }
  Node sectionView() const;
  Node basics() const;
  Node lists() const;
  Node forms() const;
  Node media() const;
  Node videos() const;
  Node overlays() const;
  Node modalView() const;
  void open(const std::string& overlay);
  asio::awaitable<void> handleConfirm();
  asio::awaitable<void> handleSheet();
  asio::awaitable<void> handleAlert();
  asio::awaitable<void> handlePrompt();
  asio::awaitable<void> handleModal();

  // Steps resumed after the screen went away (their overlays answer none) check this first.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  Ui ui_;
  Options options_;
  std::string section_;
  int taps_ = 0;
  std::string answer_ = "none yet";
  std::string name_;
  std::string about_;
  std::string search_;
  bool notify_ = true;
  bool agreed_ = false;
  std::string size_ = "m";
  std::string colour_ = "blue";
  std::string date_ = "2024-01-05T13:05:00";
  bool menuOpen_ = false;
  int refreshed_ = 0;
  std::vector<std::string> rows_;
};

}  // namespace ui
