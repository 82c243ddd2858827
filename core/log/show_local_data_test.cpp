/*
 * Checks that showAllLocalData logs the encrypted records with tokens removed. It uses a
 * LocalStore in a fresh temporary folder and a Logger whose secrets are read from that same store
 * on every entry. The fixture uninstalls the logger and deletes the folder after each test.
 */
#include "core/log/show_local_data.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/log/debug_log.hpp"
#include "core/log/logger.hpp"
#include "core/store/local_store.hpp"

namespace logging {
namespace {

const std::string kKey = "5e0a3c1f7b9d2e4a6c8f0b1d3e5a7c9f2b4d6e8a0c2e4f6a8b0d2f4a6c8e0b2d";

class ShowAllLocalData : public ::testing::Test {
 protected:
  ShowAllLocalData() {
    // mkdtemp replaces the trailing XXXXXX in this buffer in place and creates the folder.
    char pattern[] = "/tmp/tessary-log-XXXXXX";
    folder_ = mkdtemp(pattern);
  }
  ~ShowAllLocalData() override {
    install(nullptr);
    std::filesystem::remove_all(folder_);
  }

  std::filesystem::path folder_;
  asio::io_context io_;
  base::ManualClock clock_{io_};
  base::SeededRandom random_{7};
};

TEST_F(ShowAllLocalData, LogsEachEncryptedRecordThatExistsWithoutItsTokens) {
  store::LocalStore localStore(io_.get_executor(), folder_, kKey, random_);
  localStore.setLocalUserData("access_token", "A1.secret");
  localStore.setLocalUserData("refresh_token", "R1.secret");
  localStore.setLocalUserData("user_id", 5);
  localStore.setLocalUserData("last_request", "Authorization: Bearer A1.secret");
  localStore.setLocalContactList("17", {{"name", "Bo"}});
  localStore.setLocalFilesAttachments("file", "plain records are not shown");

  base::Settings settings;
  settings.pageHost = "localhost";
  // The debug setting is empty, but the page host is localhost, so entries are written anyway.
  Logger logger(clock_, settings, [] { return std::string(); },
                [&] {
                  std::vector<std::string> tokens;
                  for (const char* key : {"access_token", "refresh_token"}) {
                    // Tokens are read from the store at each entry, so the stored values are what
                    // gets redacted.
                    if (auto token = localStore.getLocalUserData(key)) tokens.emplace_back(token->as_string());
                  }
                  return tokens;
                });
  logger.setConsole([](std::string_view) {});
  std::vector<std::string> screen;
  logger.onScreenEntry([&](std::string entry) { screen.push_back(std::move(entry)); });
  install(&logger);

  // The entries must name the showAllLocalData line below, not a line inside show_local_data.cpp.
  const auto line = __LINE__ + 1;
  showAllLocalData(localStore);

  // Only two entries, for localUserData and localContactList; the attachment record gives none.
  ASSERT_EQ(screen.size(), 2u);
  const std::string place = "show_local_data_test.cpp Line: " + std::to_string(line) + ",";
  EXPECT_NE(screen[0].find(place), std::string::npos) << screen[0];
  // Both token keys are dropped, and the token inside last_request is redacted.
  EXPECT_NE(screen[0].find("\n👀 localUserData contains:\n"
                           R"({"user_id":5,"last_request":"Authorization: Bearer [token removed]"})"
                           "\n"),
            std::string::npos)
      << screen[0];
  EXPECT_NE(screen[1].find("\n👀 localContactList contains:\n"
                           R"({"17":{"name":"Bo"}})"
                           "\n"),
            std::string::npos)
      << screen[1];
}

}  // namespace
}  // namespace logging
