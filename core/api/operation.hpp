#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>

#include "core/api/answer.hpp"
#include "core/api/client.hpp"
#include "core/api/form.hpp"
#include "core/api/method.hpp"
#include "core/base/asio.hpp"
#include "core/base/signal.hpp"

namespace api {

// The service fields an operation may send.
class Fields {
 public:
  Fields() = default;
  Fields(std::initializer_list<std::string_view> names) : names_(names.begin(), names.end()) {}
  const std::vector<std::string>& names() const { return names_; }

 private:
  std::vector<std::string> names_;
};

// One service operation, declared once:
//   Op joinChat{Post, "/chats/v1/chat/{chat_id}/join/"};
//   auto answer = co_await joinChat({{"chat_id", id}}, signal_);
//   if (!answer) co_return;  // cancelled or signed out
// "{name}" parts of the path take their argument as one encoded segment. The body (the query for
// GET) carries only the declared fields that are given and not null. Failures throw RequestError.
class Op {
 public:
  Op(Method method, std::string path, Fields fields = {}, Service service = Service::General)
      : method_(method), path_(std::move(path)), fields_(std::move(fields)), service_(service) {}

  asio::awaitable<std::optional<Answer>> operator()(base::Signal& signal) const { return call({}, &signal); }
  asio::awaitable<std::optional<Answer>> operator()(const boost::json::object& args, base::Signal& signal) const {
    return call(args, &signal);
  }
  asio::awaitable<std::optional<Answer>> call(boost::json::object args, base::Signal* signal = nullptr) const;
  // The same, with a success's body left unparsed for the caller to read.
  asio::awaitable<std::optional<RawAnswer>> callRaw(boost::json::object args, base::Signal* signal = nullptr) const;
  // A storage upload: the given fields as text parts, then the files of `form`.
  asio::awaitable<std::optional<Answer>> upload(boost::json::object args, Form form, base::Signal* signal = nullptr) const;

  Method method() const { return method_; }
  const std::string& path() const { return path_; }

  // The declared fields that `args` gives with a value.
  boost::json::object givenFields(const boost::json::object& args) const;

 private:
  Method method_;
  std::string path_;
  Fields fields_;
  Service service_;
};

}  // namespace api
