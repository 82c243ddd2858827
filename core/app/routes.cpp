/*
 * Holds the route table and the address handling around it. routes() builds the table once.
 * Location splits an address into path, query and fragment and decodes query values. matchRoute
 * compares path segments with every pattern and keeps the most specific fit.
 * matchRouteAfterRedirects follows redirect fields until a route shows something itself.
 * segmentsOf is the one splitter used on both the wanted path and each pattern, so both are cut
 * the same way.
 */
#include "core/app/routes.hpp"

#include "core/base/percent_encoding.hpp"

namespace app {

namespace {

// Splits at every "/", so the leading "/" gives an empty first segment. "/chats/chat/12" gives "",
// "chats", "chat", "12", and "/" gives "", "" because the loop below runs once more past the last
// "/".
std::vector<std::string_view> segmentsOf(std::string_view path) {
  // A trailing "/" does not make another segment: "/chats/" and "/chats" are the same address.
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  // Using <= emits the segment after the last "/", even when that segment is empty, as for "/".
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    segments.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return segments;
}

}  // namespace

// The table is built on the first call and kept for the process. Its records never move, so the
// record pointers held by RouteMatch and the router stay valid. Each entry gives the path, name,
// sign-in flag and redirect, in that order. A trailing "/" in a pattern, as in
// "/marketplace/specialists-category/", is ignored when matching.
const std::vector<RouteRecord>& routes() {
  // The developer gallery on "/test" is the kit's check page, not part of the product: it is
  // reachable without signing in so the kit's window tests and screenshots can open it directly.
  static const std::vector<RouteRecord> table = {
      {"/", "", false, "/splash"},
      {"/splash", "Splash", true, ""},
      {"/login", "Login", false, ""},
      {"/register", "Register", false, ""},
      {"/out", "Out", false, ""},
      {"/onboarding", "", true, "/onboarding/welcome"},
      {"/onboarding/welcome", "OnbWelcome", true, ""},
      {"/onboarding/did", "OnbDid", true, ""},
      {"/onboarding/notifications", "OnbNotifications", true, ""},
      {"/onboarding/tags", "OnbTags", true, ""},
      {"/onboarding/events", "OnbEvents", true, ""},
      {"/onboarding/chats", "OnbChats", true, ""},
      {"/onboarding/blogs", "OnbBlogs", true, ""},
      {"/onboarding/key-backup", "OnbSave-an-encryption-key-backup", true, ""},
      {"/onboarding/congratulations", "OnbCongratulations", true, ""},
      {"/timeline", "Timeline", true, ""},
      {"/events", "Events", true, ""},
      {"/chats", "Chats", true, ""},
      {"/blogs", "Blogs", true, ""},
      {"/calls", "Calls", true, ""},
      {"/timeline/timeline", "TagTimeline", true, ""},
      {"/timeline/tag-subscriptions", "TagSubscriptions", true, ""},
      {"/timeline/tag-subscriptions-search", "TagSubscriptionsSearch", true, ""},
      {"/events/event/:event_id", "Event", true, ""},
      {"/events/event/:event_id/participants", "EventParticipants", true, ""},
      {"/events/search/:event_type", "EventsSearch", true, ""},
      {"/events/event-create/:event_type", "CreateEvent", true, ""},
      {"/chats/chat/:chat_id", "Chat", true, ""},
      {"/chats/chat/:chat_id/chat-statistic", "ChatStatistics", true, ""},
      {"/chats/create-chat", "CreateChat", true, ""},
      {"/chats/chat/:chat_id/chat-search", "ChatSearch", true, ""},
      {"/chats/chats-search", "ChatsSearch", true, ""},
      {"/chats/chat/:chat_id/details", "ChatDetails", true, ""},
      {"/chats/chat/:chat_id/details/participants", "ChatParticipants", true, ""},
      {"/chats/chat/:chat_id/details/polls", "ChatPolls", true, ""},
      {"/blogs/my-blogs", "MyBlogs", true, ""},
      {"/blogs/my-blogs-search", "MyBlogsSearch", true, ""},
      {"/blogs/following-list", "FollowingList", true, ""},
      {"/blogs/following-list-search", "FollowingListSearch", true, ""},
      {"/blogs/create-blog", "CreateBlog", true, ""},
      {"/blogs/moments", "Moments", true, ""},
      {"/blogs/blog/:blog_id", "Blog", true, ""},
      {"/blogs/blog/:blog_id/blog-search", "BlogSearch", true, ""},
      {"/blogs/blogs-search", "BlogsSearch", true, ""},
      {"/blogs/blog/:blog_id/post/:post_id", "BlogPost", true, ""},
      {"/blogs/blog/:blog_id/create-post", "CreatePost", true, ""},
      {"/blogs/blog/:blog_id/post/:post_id/edit", "EditPost", true, ""},
      {"/blogs/blog/:blog_id/post/:post_id/search", "PostSearch", true, ""},
      {"/blogs/explore", "ExploreBlogs", true, ""},
      {"/blogs/explore-search", "ExploreBlogsSearch", true, ""},
      {"/blogs/blog/:blog_id/details", "BlogSettings", true, ""},
      {"/blogs/blog/:blog_id/details/participants", "BlogParticipants", true, ""},
      {"/calls/call", "Call", true, ""},
      {"/calls/calls-search", "CallsSearch", true, ""},
      {"/account", "Account", true, ""},
      {"/notifications", "Notifications", true, ""},
      {"/account/create-specialist-card", "CreateSpecialistCard", true, ""},
      {"/account/edit-specialist-card/:username", "EditSpecialistCard", true, ""},
      {"/stats", "Stats", true, ""},
      {"/blocked-users", "BlockedUsers", true, ""},
      {"/hidden-specialists", "HiddenSpecialists", true, ""},
      {"/blocked-users-search", "BlockedUsersSearch", true, ""},
      {"/session-management", "SessionManagement", true, ""},
      {"/key-backup-management", "KeyBackupManagement", true, ""},
      {"/digital-id", "DigitalID", true, ""},
      {"/wallet", "Wallet", true, ""},
      {"/wallet/transactions-history", "WalletTransactionsHistory", true, ""},
      {"/files", "Files", true, ""},
      {"/files-search", "FilesSearch", true, ""},
      {"/bookmarks", "Bookmarks", true, ""},
      {"/contacts", "Contacts", true, ""},
      {"/contacts-search", "ContactsSearch", true, ""},
      {"/scan-qr", "ScanQR", true, ""},
      {"/settings", "Settings", true, ""},
      {"/feedback", "Feedback", true, ""},
      {"/logout", "Logout", true, ""},
      {"/marketplace/specialists-category/", "SpecialistsCategory", true, ""},
      {"/marketplace/specialists/:category", "Specialists", true, ""},
      {"/marketplace/specialists/search", "SpecialistsCategorySearch", true, ""},
      {"/marketplace/specialist/:username", "Specialist", true, ""},
      {"/marketplace/digital", "DigitalMarket", true, ""},
      {"/marketplace/digital/search", "Search", true, ""},
      {"/marketplace/digital/upload-product", "UploadProduct", true, ""},
      {"/marketplace/digital/product/:product_id", "Product", true, ""},
      {"/marketplace/digital/edit-product/:product_id", "EditProduct", true, ""},
      {"/delete-account", "DeleteAccount", true, ""},
      {"/about", "About", true, ""},
      {"/user/:username", "User", true, ""},
      {"/user/specialist-card/:username", "SpecialistCard", true, ""},
      {"/user/:username/digital-id/", "UserDID", true, ""},
      {"/test", "Test", false, ""},
  };
  // Entries that redirect have an empty name and show nothing themselves.
  return table;
}

Location Location::parse(std::string_view address) {
  Location location;
  auto hash = address.find('#');
  if (hash != std::string_view::npos) {
    // The fragment is cut first, so a "?" after "#" belongs to it: "/a#x?y" is path "/a" and
    // fragment "x?y".
    location.fragment = std::string(address.substr(hash + 1));
    address = address.substr(0, hash);
  }
  // Only the first "?" splits; any later ones stay in the query.
  auto mark = address.find('?');
  if (mark != std::string_view::npos) {
    location.query = std::string(address.substr(mark + 1));
    address = address.substr(0, mark);
  }
  // The path is kept undecoded; matchRoute decodes only the segments that fill parameters.
  location.path = std::string(address);
  return location;
}

// An empty query or fragment drops its marker, so "/a?" parses and then prints as "/a".
std::string Location::fullPath() const {
  std::string out = path;
  if (!query.empty()) out += "?" + query;
  if (!fragment.empty()) out += "#" + fragment;
  return out;
}

std::optional<std::string> Location::queryValue(std::string_view name) const {
  // Pairs are split at "&", and the first pair whose decoded key equals name wins; later
  // duplicates are never read.
  std::string_view rest = query;
  while (!rest.empty()) {
    auto amp = rest.find('&');
    auto pair = rest.substr(0, amp);
    // After the last pair, rest becomes empty and the loop ends.
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    auto equals = pair.find('=');
    // With no "=", substr(0, npos) makes the whole pair the key.
    auto key = base::percentDecode(pair.substr(0, equals));
    if (key != name) continue;
    // A bare key such as "video" gives an empty string, which differs from an absent key.
    if (equals == std::string_view::npos) return std::string();
    std::string value(pair.substr(equals + 1));
    // "+" becomes a space before percent decoding, so an encoded plus stays a plus: "a+b%2B" gives
    // "a b+".
    for (auto& c : value)
      if (c == '+') c = ' ';
    return base::percentDecode(value);
  }
  return std::nullopt;
}

std::optional<RouteMatch> matchRoute(std::string_view path) {
  // Empty and relative paths never match; routes() is not consulted for them.
  if (path.empty() || path.front() != '/') return std::nullopt;
  auto wanted = segmentsOf(path);
  std::optional<RouteMatch> best;
  std::vector<bool> bestStatic;
  for (const auto& record : routes()) {
    auto pattern = segmentsOf(record.path);
    // Equal segment counts are required, so a pattern never matches a shorter or longer path.
    if (pattern.size() != wanted.size()) continue;
    RouteMatch match{&record, {}};
    std::vector<bool> isStatic;
    bool fits = true;
    for (std::size_t i = 0; i < pattern.size() && fits; ++i) {
      bool parameter = pattern[i].starts_with(':');
      isStatic.push_back(!parameter);
      if (parameter) {
        // An empty segment, as in "/chats/chat//details", fills no parameter.
        fits = !wanted[i].empty();
        if (fits) match.params[std::string(pattern[i].substr(1))] = base::percentDecode(wanted[i]);
      } else {
        // Written segments compare exactly, undecoded and case-sensitive.
        fits = pattern[i] == wanted[i];
      }
    }
    // A written segment is more specific than a parameter at the same place, so
    // "/marketplace/specialists/search" is the search screen, not the category "search".
    if (fits && (!best || isStatic > bestStatic)) {
      best = std::move(match);
      bestStatic = std::move(isStatic);
    }
  }
  return best;
}

// The caller's path is overwritten with each redirect target, which is how the router stores
// "/splash" for "/".
std::optional<RouteMatch> matchRouteAfterRedirects(std::string& path) {
  constexpr int kMaxRedirects = 8;
  auto match = matchRoute(path);
  // After 8 hops the loop stops even if the last match still has a redirect, and that match is
  // returned. "/" takes one hop to "/splash", which has no redirect.
  for (int hops = 0; match && !match->record->redirect.empty() && hops < kMaxRedirects; ++hops) {
    path = match->record->redirect;
    match = matchRoute(path);
  }
  return match;
}

}  // namespace app
