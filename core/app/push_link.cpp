/*
 * Holds one pending deep link and passes it to the redirect callback, clearing it before the
 * callback runs.
 */
#include "core/app/push_link.hpp"

namespace app {

void PushLink::setPnLink(std::string link) {
  pnLink_ = std::move(link);
  redirectToPnLink();
}

void PushLink::redirectToPnLink() {
  if (!pnLink_) return;
  auto link = std::move(*pnLink_);
  pnLink_.reset();
  if (redirect_) redirect_(link);
}

}  // namespace app
