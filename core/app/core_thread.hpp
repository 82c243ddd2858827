#pragma once

#include <thread>

#include <boost/asio/executor_work_guard.hpp>

#include "core/base/asio.hpp"

namespace app {

// The thread that owns all core state: one io_context, run by one thread, so the core needs no
// locks. Everything from outside reaches it through asio::post on `context()`.
class CoreThread {
 public:
  CoreThread();
  CoreThread(const CoreThread&) = delete;
  CoreThread& operator=(const CoreThread&) = delete;
  ~CoreThread();

  asio::io_context& context() { return context_; }
  void start();
  // Stops the loop and joins the thread. Safe to call twice.
  void stop();

 private:
  asio::io_context context_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::thread thread_;
};

}  // namespace app
