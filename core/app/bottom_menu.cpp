/*
 * Builds the footer tab bar of the main screens. It picks Moments over Blogs and Contacts over
 * Calls from two local settings read at construction, then keeps both current through two
 * event-bus handlers that invalidate the root. view rebuilds every tab on each call. tab marks a
 * tab selected when the current route matches its address, and adds a badge from the counters
 * store. The destructor removes exactly the two handlers this instance registered.
 */
#include "core/app/bottom_menu.hpp"

#include "core/ui/builders.hpp"

namespace app {

namespace {

// A stored setting counts as on only when it is the string "true"; a missing value, a JSON true or
// any other value reads as off.
bool switchOn(store::LocalStore& store, const char* key) {
  auto value = store.getLocalSettingsData(key);
  return value && value->is_string() && value->get_string() == "true";
}

// Event payloads may be a JSON bool or the string "true"; anything else, such as the number 1,
// turns the switch off.
bool flagOf(const boost::json::value& value) {
  if (value.is_bool()) return value.get_bool();
  return value.is_string() && value.get_string() == "true";
}

}  // namespace

BottomMenu::BottomMenu(const ScreenContext& context) : context_(context) {
  auto& store = context_.services.store;
  moments_ = switchOn(store, "replaceMomentsWithBlogsValue");
  contacts_ = switchOn(store, "replaceCallsWithContactsValue");
  auto& bus = context_.shared.eventBus;
  auto& root = context_.root;
  // The returned handler ids let the destructor remove just these handlers. Invalidating the root
  // makes the next view show the swapped tab.
  momentsHandler_ = bus.on(kMomentsWithBlogsEvent, [this, &root](const boost::json::value& value) {
    moments_ = flagOf(value);
    root.invalidate();
  });
  contactsHandler_ = bus.on(kCallsWithContactsEvent, [this, &root](const boost::json::value& value) {
    contacts_ = flagOf(value);
    root.invalidate();
  });
}

BottomMenu::~BottomMenu() {
  // Only this menu's own handlers: another screen's menu further down the history keeps following.
  auto& bus = context_.shared.eventBus;
  bus.off(kMomentsWithBlogsEvent, momentsHandler_);
  bus.off(kCallsWithContactsEvent, contactsHandler_);
}

ui::Node BottomMenu::view() const {
  using namespace ui;
  auto* navigator = &context_.navigator;
  std::vector<Node> tabs;
  // The menu tab has no address, so it is never selected; it opens the side menu instead of
  // navigating.
  tabs.push_back(ui::tab("menu", "menu-outline", "Menu").onTap([navigator] { navigator->openSideMenu(); }));
  tabs.push_back(tab("timeline", "pricetags-outline", "Timeline", "/timeline"));
  tabs.push_back(tab("events", "calendar-outline", "Events", "/events", "events"));
  tabs.push_back(tab("chats", "chatbubbles-outline", "Chats", "/chats", "chats"));
  if (moments_) tabs.push_back(tab("moments", "aperture-outline", "Moments", "/blogs/moments", "blogs_moments"));
  else tabs.push_back(tab("blogs", "newspaper-outline", "Blogs", "/blogs", "blogs"));
  if (contacts_) tabs.push_back(tab("contacts", "people-outline", "Contacts", "/contacts"));
  else tabs.push_back(tab("calls", "call-outline", "Calls", "/calls", "calls"));
  return footer(ui::tabs(std::move(tabs)).key("bottom-menu"));
}

ui::Node BottomMenu::tab(std::string key, std::string icon, std::string text, std::string address,
                         const char* counter) const {
  auto node = ui::tab(key, std::move(icon), std::move(text));
  // Only the path part of the current location is matched. The tab is selected when the matched
  // route record's path is exactly this tab's address, and never when no route matches.
  auto route = matchRoute(Location::parse(context_.navigator.currentPath()).path);
  if (route && route->record->path == address) node.prop("selected", true);
  if (counter) {
    auto count = context_.shared.countersStore.count(counter);
    // A count of zero hides the badge; a count of 3 shows "3" in the danger colour.
    if (count != 0) node.add(ui::badge(std::to_string(count)).color("danger").key("badge"));
  }
  auto* navigator = &context_.navigator;
  // The bottom menu moves between the main screens: each becomes the only one in the history.
  return std::move(node).onTap([navigator, address = std::move(address)] { navigator->setRoot(address); });
}

}  // namespace app
