/*
 * One mutex guards the pending part, the closed and abandoned flags and the reader's wake
 * callback. Producers replace the pending part and then call the wake, and the reader takes what
 * is there.
 */
#include "shell/live_body.hpp"

namespace shell {

bool LiveBody::push(Part part) {
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    if (abandoned_) return false;
    // After close, parts are dropped but still answer true, since the reader has not gone.
    if (closed_) return true;
    pending_ = std::move(part);
    wake = wake_;
  }
  // Outside the lock: the reader's wake may take at once.
  if (wake) wake();
  return true;
}

void LiveBody::close() {
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    closed_ = true;
    wake = wake_;
  }
  if (wake) wake();
}

LiveBody::Taken LiveBody::take() {
  std::lock_guard lock(mutex_);
  Taken taken;
  taken.part = std::move(pending_);
  pending_.reset();
  // A part pushed just before close is handed over first; the end shows only on the take after it.
  taken.ended = !taken.part && closed_;
  return taken;
}

void LiveBody::onArrival(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
}

void LiveBody::abandon() {
  std::lock_guard lock(mutex_);
  abandoned_ = true;
  pending_.reset();
  wake_ = nullptr;
}

bool LiveBody::abandoned() const {
  std::lock_guard lock(mutex_);
  return abandoned_;
}

}  // namespace shell
