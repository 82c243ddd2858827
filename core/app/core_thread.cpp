#include "core/app/core_thread.hpp"

#include <cstdio>
#include <exception>

namespace app {

CoreThread::CoreThread() : work_(asio::make_work_guard(context_)) {}

CoreThread::~CoreThread() { stop(); }

void CoreThread::start() {
  thread_ = std::thread([this] {
    for (;;) {
      try {
        context_.run();
        return;
      } catch (const std::exception& error) {
        // A step that throws past its screen must not take the window down with it.
        std::fprintf(stderr, "tessary: core step failed: %s\n", error.what());
      }
    }
  });
}

void CoreThread::stop() {
  work_.reset();
  context_.stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace app
