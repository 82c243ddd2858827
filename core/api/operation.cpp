/*
 * Turns one operation's arguments into a call through the gateway's client for the operation's
 * service. Each call fills the path's placeholders from the arguments and keeps only the declared
 * fields that are given. A missing client ends the call with no value. GET sends the kept fields
 * as a query; other methods send them as a JSON body, and uploads send them as form parts.
 */
#include "core/api/operation.hpp"

#include "core/api/gateway.hpp"
#include "core/api/url.hpp"

namespace api {

boost::json::object Op::givenFields(const boost::json::object& args) const {
  boost::json::object out;
  for (const auto& name : fields_.names()) {
    auto found = args.find(name);
    // A declared field that is absent or null is left out. Arguments that are not declared never
    // reach the body or query, though the path can still use them.
    if (found == args.end() || found->value().is_null()) continue;
    out[name] = found->value();
  }
  return out;
}

asio::awaitable<std::optional<Answer>> Op::call(boost::json::object args, base::Signal* signal) const {
  auto path = expandPath(path_, args);
  auto fields = givenFields(args);
  auto client = co_await gateway().makeClient(service_, signal);
  // Without a client the call answers nothing, the same way a cancellation does.
  if (!client) co_return std::nullopt;
  if (method_ == Method::Get) co_return co_await client->get(std::move(path), fields);
  Body body;
  // The body stays empty only when no fields are declared. With Fields{"text"} and args
  // {"chat_id":5}, the body is the empty object {}.
  if (!fields_.names().empty()) body = boost::json::value(std::move(fields));
  co_return co_await client->send(method_, std::move(path), std::move(body));
}

asio::awaitable<std::optional<RawAnswer>> Op::callRaw(boost::json::object args, base::Signal* signal) const {
  auto path = expandPath(path_, args);
  auto fields = givenFields(args);
  auto client = co_await gateway().makeClient(service_, signal);
  if (!client) co_return std::nullopt;
  if (method_ == Method::Get) co_return co_await client->getRaw(std::move(path), fields);
  Body body;
  if (!fields_.names().empty()) body = boost::json::value(std::move(fields));
  co_return co_await client->sendRaw(method_, std::move(path), std::move(body));
}

asio::awaitable<std::optional<Answer>> Op::upload(boost::json::object args, Form form, base::Signal* signal) const {
  auto path = expandPath(path_, args);
  Form body;
  // The given fields go first as text parts, then the form's parts in their order. A part without
  // a file name is sent as a plain field.
  body.addFields(givenFields(args));
  for (const auto& part : form.parts()) {
    if (part.fileName.empty()) {
      body.addField(part.name, part.value);
    } else {
      body.addFile(part.name, part.fileName, part.contentType, part.value);
    }
  }
  auto client = co_await gateway().makeClient(service_, signal);
  if (!client) co_return std::nullopt;
  co_return co_await client->send(method_, std::move(path), std::move(body));
}

}  // namespace api
