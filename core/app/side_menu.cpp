/*
 * Builds the side menu's view from the signed-in user's stored profile and turns its taps into
 * navigation. routeChanged decides from the route name whether the menu may open, and open reads
 * the store again each time. A tap on an internal entry closes the menu and navigates two loop
 * turns later, so the page gets the closed menu first. External links open at once. The alive_
 * token reaches the posted handlers only as a weak pointer, so a delayed navigation does not run
 * once the menu is destroyed.
 */
#include "core/app/side_menu.hpp"

#include <boost/asio/post.hpp>

#include "core/app/web_pages.hpp"
#include "core/ui/builders.hpp"

namespace app {

namespace {

// A missing value and a value that is not a string both read as empty text, so a profile field
// stored as a number shows as nothing.
std::string storedText(const store::LocalStore::Value& value) {
  if (!value || !value->is_string()) return {};
  return std::string(value->get_string());
}

}  // namespace

// The match is exact and case-sensitive against this fixed list. Any other name, an empty one
// included, leaves the menu enabled.
bool sideMenuDisabledOn(const std::string& routeName) {
  for (const char* name : {"Login", "Register", "Onboarding", "Splash", "Call", "Chat"})
    if (routeName == name) return true;
  return false;
}

SideMenu::SideMenu(Services& services, Navigator& navigator, asio::any_io_executor executor)
    : services_(services), navigator_(navigator), executor_(std::move(executor)) {
  readValues();
}

void SideMenu::closeThen(std::function<void()> then) {
  close();
  // The closing frame goes first: the page takes the menu's panel away only when the menu node
  // itself is removed, not when a whole screen is replaced around it. The page event's own frame
  // is sent at the end of this loop turn, so the step waits one turn more.
  auto executor = executor_;
  // The outer post runs after the current turn's work, and the inner post runs on the turn after
  // that. `then` runs only if the weak pointer can still be locked, which means this menu still
  // exists.
  asio::post(executor, [executor, alive = std::weak_ptr<bool>(alive_), then = std::move(then)]() mutable {
    asio::post(executor, [alive, then = std::move(then)] {
      if (alive.lock()) then();
    });
  });
}

void SideMenu::routeChanged(const std::string& routeName) {
  // Moving to a disabled route also closes a menu that is open, so it cannot stay over a sign-in
  // or call screen.
  enabled_ = !sideMenuDisabledOn(routeName);
  if (!enabled_) open_ = false;
}

void SideMenu::open() {
  // On a disabled route open does nothing at all, and the store is not read again.
  if (!enabled_) return;
  // Read again at every opening: a sign-in that just stored the profile shows at once, not after
  // the next start.
  readValues();
  open_ = true;
}

void SideMenu::readValues() {
  auto& store = services_.store;
  avatar_ = storedText(store.getLocalUserData("avatar"));
  // An empty or missing avatar falls back to the default image at size 150.
  if (avatar_.empty()) avatar_ = defaultAvatar(services_.settings, 150);
  fullName_.clear();
  // Name parts are joined with single spaces and empty parts are skipped. A first name "Ann" and a
  // last name "Lee" with no third name give "Ann Lee".
  for (const char* key : {"first_name", "third_name", "last_name"}) {
    auto name = storedText(store.getLocalUserData(key));
    if (name.empty()) continue;
    if (!fullName_.empty()) fullName_ += ' ';
    fullName_ += name;
  }
  username_ = storedText(store.getLocalUserData("username"));
  // Any stored value turns the marker on, whatever its type or content.
  hasDigitalId_ = store.getLocalUserData("has_digital_id").has_value();
  // Only the exact string "true" turns this on. A stored JSON boolean is not a string, so
  // storedText gives "" and the setting reads as off.
  callsInsteadOfContacts_ = storedText(store.getLocalSettingsData("replaceCallsWithContactsValue")) == "true";
}

ui::Node SideMenu::view() const {
  using namespace ui;
  std::vector<Node> items;
  // The last argument of entry chooses the navigation: true makes the address the new root, false
  // pushes it over the current screen.
  items.push_back(entry("digital-id", "finger-print-outline", "Digital ID", "/digital-id", false));
  items.push_back(entry("wallet", "wallet-outline", "Wallet", "/wallet", false));
  items.push_back(entry("files", "folder-outline", "Files", "/files", true));
  items.push_back(listHeader("Marketplace").key("marketplace"));
  items.push_back(entry("digital-market", "bag-handle-outline", "Digital market", "/marketplace/digital", false));
  items.push_back(entry("specialists", "briefcase-outline", "Specialists", "/marketplace/specialists-category", false));
  items.push_back(entry("bookmarks", "bookmark-outline", "Bookmarks", "/bookmarks", false));
  // Exactly one of the two entries is shown, chosen by the setting that readValues last read.
  if (callsInsteadOfContacts_) items.push_back(entry("calls", "call-outline", "Calls", "/calls", true));
  else items.push_back(entry("contacts", "people-outline", "Contacts", "/contacts", true));
  items.push_back(entry("scan-qr", "qr-code-outline", "Scan QR", "/scan-qr", false));
  items.push_back(external("help-center", "help-circle-outline", "Help Center", helpCenterPage(services_.settings)));
  items.push_back(
      external("privacy-policy", "shield-checkmark-outline", "Privacy Policy", privacyPolicyPage(services_.settings)));
  items.push_back(entry("settings", "settings-outline", "Settings", "/settings", false));
  items.push_back(entry("notifications", "notifications-outline", "Notifications", "/notifications", false));
  // A version of "1.2" shows as " v1.2" in production and as " v1.2-dev" in any other build.
  auto version = " v" + services_.settings.version + (services_.production ? "" : "-dev");
  items.push_back(entry("about", "information-circle-outline", " About ", "/about", true).add(note(version).slot("end")));
  items.push_back(entry("feedback", "chatbox-ellipses-outline", "Feedback", "/feedback", false));
  items.push_back(entry("logout", "log-out-outline", "Logout", "/logout", false));
  if (!services_.production) items.push_back(entry("test", "construct-outline", "Test", "/test", false));

  // Dismissing the menu from the page only closes it. The handler gets a mutable pointer through
  // self(), because it runs later, outside the const view.
  return menu(header(toolbar(title("Menu"))), content(headerView(), list(std::move(items)).key("menu-items")))
      .key("side-menu")
      .prop("open", open_)
      .disabled(!enabled_)
      .onDismiss([self = self()] { self->close(); });
}

ui::Node SideMenu::headerView() const {
  using namespace ui;
  std::vector<Node> who;
  who.push_back(label(fullName_).key("full-name").cls("tessary-menu-name"));
  // An empty username still shows the bare "@".
  Node handle = box(span("@" + username_).key("username"));
  if (hasDigitalId_) handle.add(icon("shield-checkmark").color("success").key("digital-id-marker"));
  who.push_back(std::move(handle));
  return item(startSlot(avatar(avatar_).key("avatar")), box(std::move(who))).key("menu-user").prop("lines", "none");
}

ui::Node SideMenu::entry(std::string key, std::string icon, std::string text, std::string address, bool asRoot) const {
  // The tap handler keeps a raw pointer to the menu. Only the delayed step inside closeThen checks
  // alive_.
  auto* menu = self();
  return ui::item(ui::startSlot(ui::icon(std::move(icon))), ui::label(std::move(text)))
      .key(std::move(key))
      .onTap([menu, address = std::move(address), asRoot] {
        menu->closeThen([menu, address, asRoot] {
          if (asRoot) menu->navigator_.setRoot(address);
          else menu->navigator_.push(address);
        });
      });
}

ui::Node SideMenu::external(std::string key, std::string icon, std::string text, std::string url) const {
  auto* menu = self();
  return ui::item(ui::startSlot(ui::icon(std::move(icon))), ui::label(std::move(text)))
      .key(std::move(key))
      .onTap([menu, url = std::move(url)] {
        menu->close();
        // External pages skip the two-turn wait. An empty url only closes the menu.
        if (!url.empty()) menu->navigator_.openExternal(url);
      });
}

}  // namespace app
