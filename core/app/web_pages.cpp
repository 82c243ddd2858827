#include "core/app/web_pages.hpp"

namespace app {

namespace {

std::string onWebHost(const base::Settings& settings, const char* path) {
  if (settings.webHost.empty()) return {};
  return "https://" + settings.webHost + path;
}

}  // namespace

std::string helpCenterPage(const base::Settings& settings) { return onWebHost(settings, "/help-center"); }
std::string privacyPolicyPage(const base::Settings& settings) { return onWebHost(settings, "/privacy-policy"); }
std::string termsPage(const base::Settings& settings) { return onWebHost(settings, "/terms-and-conditions"); }

std::string defaultAvatar(const base::Settings& settings, int size) {
  // Without a resource host (a development build) the avatar stays empty and the kit draws its
  // placeholder.
  if (settings.resourceHost.empty()) return {};
  return "https://" + settings.resourceHost + "/avatars/default-avatar-" + std::to_string(size) + ".webp";
}

}  // namespace app
