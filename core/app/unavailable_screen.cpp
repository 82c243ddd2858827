/*
 * Shows a placeholder for routes that have no screen yet. It has a header with a back button and
 * the route's title, a notice that the screen is not available yet, and the bottom menu on
 * signed-in routes where the side menu is enabled. screenTitle finds the title in a fixed table by
 * route name. User pages are a special case, and any other route falls back to its own name.
 */
#include "core/app/unavailable_screen.hpp"

#include <string_view>
#include <utility>

#include "core/app/notice.hpp"
#include "core/app/side_menu.hpp"
#include "core/app/way_back.hpp"
#include "core/ui/builders.hpp"

namespace app {

namespace {

// The titles the screens will show, for the routes that have no screen yet. A screen whose title
// is its record's name (a blog, a post, a product) is called by what it shows.
constexpr std::pair<std::string_view, std::string_view> kTitles[] = {
    {"OnbWelcome", "Hi there!"},
    {"OnbDid", "Digital ID"},
    {"OnbNotifications", "Notifications"},
    {"OnbTags", "Tags"},
    {"OnbEvents", "Events"},
    {"OnbChats", "Chats"},
    {"OnbBlogs", "Blogs"},
    {"OnbSave-an-encryption-key-backup", "Save/Restore an encryption key backup"},
    {"OnbCongratulations", "Congratulations!"},
    {"Timeline", "Timeline"},
    {"Events", "Events"},
    {"Blogs", "Blogs"},
    {"Calls", "Calls"},
    {"TagTimeline", "Custom tag timeline"},
    {"TagSubscriptions", "Tag subscriptions"},
    {"TagSubscriptionsSearch", "Search in Tag subscriptions"},
    {"Event", "Event details"},
    {"EventParticipants", "Event participants"},
    {"EventsSearch", "Event search"},
    {"CreateEvent", "Create event"},
    {"ChatStatistics", "Chat statistics"},
    {"CreateChat", "Create chat"},
    {"ChatSearch", "Search in Chat"},
    {"ChatDetails", "Chat details"},
    {"ChatParticipants", "Chat participants"},
    {"ChatPolls", "Polls management"},
    {"MyBlogs", "My blogs"},
    {"MyBlogsSearch", "My blogs"},
    {"FollowingList", "Following list"},
    {"FollowingListSearch", "Search in Following list"},
    {"CreateBlog", "Create blog"},
    {"Moments", "Moments"},
    {"Blog", "Blog"},
    {"BlogSearch", "Search in Blog"},
    {"BlogsSearch", "Blog search"},
    {"BlogPost", "Post"},
    {"CreatePost", "Create post"},
    {"EditPost", "Edit post"},
    {"PostSearch", "Search in Post"},
    {"ExploreBlogs", "Public blogs"},
    {"ExploreBlogsSearch", "Public blog search"},
    {"BlogSettings", "Blog Details"},
    {"BlogParticipants", "Blog participants"},
    {"Call", "Call"},
    {"CallsSearch", "Call search"},
    {"Account", "Account"},
    {"Notifications", "Notifications"},
    {"CreateSpecialistCard", "Creating specialist card"},
    {"EditSpecialistCard", "Edit specialist card"},
    {"Stats", "Stats"},
    {"BlockedUsers", "Blocked users"},
    {"HiddenSpecialists", "Hidden specialists"},
    {"BlockedUsersSearch", "Blocked users search"},
    {"SessionManagement", "Session managment"},
    {"KeyBackupManagement", "Key Backup Management"},
    {"DigitalID", "Digital ID"},
    {"Wallet", "Wallet"},
    {"WalletTransactionsHistory", "Transaction history"},
    {"Files", "Files"},
    {"FilesSearch", "Files search"},
    {"Bookmarks", "Bookmarks"},
    {"Contacts", "Contacts"},
    {"ContactsSearch", "Contact search"},
    {"Settings", "Settings"},
    {"Feedback", "Feedback"},
    {"SpecialistsCategory", "Specialist"},
    {"Specialists", "Specialists"},
    {"SpecialistsCategorySearch", "Search specialists"},
    {"Specialist", "Specialist"},
    {"DigitalMarket", "Digital market"},
    {"Search", "Market search"},
    {"UploadProduct", "Create product"},
    {"Product", "Product"},
    {"EditProduct", "Edit product"},
    {"DeleteAccount", "Delete account"},
    {"About", "About"},
    {"SpecialistCard", "Specialist card"},
    {"UserDID", "Digital ID"},
};

}  // namespace

// For the "User" route with a username parameter of "ann", the title is "@ann". With no username
// parameter it is just "@".
std::string screenTitle(const RouteRecord& route, const RouteParams& params) {
  if (route.name == "User") {
    auto username = params.find("username");
    return "@" + (username == params.end() ? std::string() : username->second);
  }
  // A linear scan where the first entry with exactly the route's name wins. A name missing from
  // the table, such as "Chats", is returned unchanged.
  for (const auto& [name, title] : kTitles)
    if (name == route.name) return std::string(title);
  return route.name;
}

// The title is worked out once, when the screen is made, from the route and parameters it was
// given.
UnavailableScreen::UnavailableScreen(const ScreenContext& context)
    : Screen(context), title_(screenTitle(context.route, context.params)) {
  // The screens the bottom menu leads between have it; the call and conversation screens, where
  // the side menu is off, never do.
  if (context.route.requiresAuth && !sideMenuDisabledOn(context.route.name)) bottomMenu_.emplace(context);
}

ui::Node UnavailableScreen::view() const {
  using namespace ui;
  // The back handler captures the navigator by pointer, not the screen itself.
  auto* navigator = &this->navigator();
  // Escape leads away too: a page with nothing on it should not need the pointer to leave.
  auto back = backButton().prop("escape", true).onTap([navigator] { leaveForSure(*navigator); });
  std::optional<Node> bottomMenu;
  // When the route has no bottom menu, the optional stays empty and is passed on like that.
  if (bottomMenu_) bottomMenu = bottomMenu_->view();
  return page(header(toolbar(buttons("start", std::move(back)), title(title_).key("title"))),
              content(notice("construct-outline", {}, kNotAvailableYet)).key("content"), std::move(bottomMenu))
      .key("unavailable-" + context_.route.name);
}

}  // namespace app
