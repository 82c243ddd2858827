// A client cut down to one conversation's resumption: opens a profile's store, uploads every
// "uploading" item of one message from the attachment caches, then updates the message with the
// returned content, as the conversation screen does when it opens. Whole-program tests kill it
// mid-upload and run it again.
//   upload_resume_probe --profile DIR --key KEY --api HOST[;HOST...] --storage HOST --ca FILE
//                       --message FILE
// FILE holds the message record as the service answers it (with "chat"). Prints "link <url>" per
// stored item; exit status 0 when every item ended stored, 1 on a failure.
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/json/parse.hpp>

#include "core/api/gateway.hpp"
#include "core/app/store_tokens.hpp"
#include "core/base/clock.hpp"
#include "core/base/random.hpp"
#include "core/base/settings.hpp"
#include "core/store/local_store.hpp"
#include "files/attachment_upload.hpp"
#include "messaging/message_record.hpp"
#include "messaging/messages_api.hpp"

namespace {

std::map<std::string, std::string> parseArguments(int argc, char** argv) {
  std::map<std::string, std::string> out;
  for (int i = 1; i + 1 < argc; i += 2) out[argv[i]] = argv[i + 1];
  for (const char* name : {"--profile", "--key", "--api", "--storage", "--ca", "--message"}) {
    if (!out.count(name)) throw std::invalid_argument(std::string("missing ") + name);
  }
  return out;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

asio::awaitable<bool> resume(files::AttachmentUpload& upload, messaging::MessageRecord message) {
  bool allStored = true;
  auto items = message.content.media;
  for (const auto& item : items) {
    if (item.status != "uploading") continue;
    auto result = co_await upload.handleUploadinFile(message, item);
    if (!result) co_return false;
    message.content = messaging::MessageContent::fromJson(result->new_content);
  }
  for (const auto& item : message.content.media) {
    if (item.status == "upload") std::cout << "link " << item.url << "\n";
    allStored = allStored && item.status == "upload";
  }
  std::cout.flush();
  boost::json::object patch{
      {"chat_id", message.chat}, {"message_id", message.message_id}, {"content", message.content.toJson()}};
  auto answer = co_await messaging::updateMessage.call(std::move(patch));
  co_return allStored && answer.has_value();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    auto args = parseArguments(argc, argv);
    asio::io_context context;
    base::SteadyClock clock;
    base::SystemRandom random;
    base::Settings settings;
    settings.apiHosts = base::splitList(args["--api"], ';');
    settings.storageHost = args["--storage"];
    settings.ipfsHost = args["--storage"];
    settings.caFile = args["--ca"];
    settings.profileDir = args["--profile"];
    settings.localStoreKey = args["--key"];
    store::LocalStore store(context.get_executor(), settings.profileDir, settings.localStoreKey, random);
    app::StoreTokens tokens(store);
    api::Gateway gateway(context.get_executor(), settings, tokens, clock, random);
    api::install(&gateway);
    auto message = messaging::MessageRecord::fromJson(boost::json::parse(readFile(args["--message"])));
    files::AttachmentUpload upload(store, clock);
    int status = 1;
    asio::co_spawn(context, resume(upload, std::move(message)), [&](std::exception_ptr error, bool stored) {
      status = stored ? 0 : 1;
      // Idle connections of the gateway would keep the loop running.
      context.stop();
      if (!error) return;
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& failure) {
        std::cerr << "upload_resume_probe: " << failure.what() << "\n";
      }
    });
    context.run();
    api::install(nullptr);
    return status;
  } catch (const std::exception& error) {
    std::cerr << "upload_resume_probe: " << error.what() << "\n";
    return 1;
  }
}
