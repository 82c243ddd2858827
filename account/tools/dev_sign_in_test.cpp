// The development sign-in program against the double, as `make run USER=...` uses it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <boost/asio/io_context.hpp>

#include "core/base/random.hpp"
#include "core/base/settings.hpp"
#include "core/store/local_store.hpp"
#include "devservice/identity.hpp"
#include "devservice/service.hpp"
#include "tests/build_paths.hpp"

namespace {

namespace fs = std::filesystem;

// exitCode stays -1 when the pipe could not open or the child did not exit normally. output holds
// stdout and stderr together.
struct Outcome {
  int exitCode = -1;
  std::string output;
};

Outcome run(const std::string& command) {
  Outcome result;
  // Appending 2>&1 sends stderr into the pipe as well, so the program's failure messages reach the
  // assertion messages.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) result.output += buffer;
  int status = ::pclose(pipe);
  // A child ended by a signal has no exit status, so it reports -1, the same as a failed start.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

class DevSignIn : public ::testing::Test {
 protected:
  static fs::path freshScratch() {
    // The process id and the test name keep parallel runs and separate tests apart. Any leftover
    // folder is removed first, so each test starts with an empty profile.
    auto dir = fs::temp_directory_path() / ("tessary-dev-sign-in-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
  }

  void SetUp() override { service_.start(); }
  void TearDown() override { fs::remove_all(scratch_); }

  // The contact is single-quoted for the shell. The log path is the file log_ writes to, so the
  // program reads the codes the double writes there.
  Outcome signIn(const std::string& contact) {
    return run(std::string(build_paths::kDevSignIn) + " --service " + service_.apiHosts().front() + " --ca-file " +
               service_.caFile().string() + " --profile-dir " + (scratch_ / "profile").string() + " --contact '" +
               contact + "' --code-log " + (scratch_ / "service.log").string());
  }

  // What the window will read from the profile.
  std::optional<boost::json::value> stored(const std::string& key) {
    boost::asio::io_context context;
    base::SeededRandom random{3};
    store::LocalStore store(context.get_executor(), scratch_ / "profile", base::Settings::compiled().localStoreKey, random);
    return store.getLocalUserData(key);
  }

  // Members initialise in declaration order. scratch_ must exist before log_ opens its file inside
  // it, and service_ must exist before identity_ is given it.
  fs::path scratch_ = freshScratch();
  // The double writes its codes here, as tessary-devservice writes its log for `make run`.
  std::ofstream log_{scratch_ / "service.log"};
  devservice::DevService service_;
  devservice::Identity identity_{service_, &log_};
};

TEST_F(DevSignIn, ADemoUserSignsInWithTheCodeFromTheServicesLog) {
  // The mixed-case address checks that the program lowers it before requesting a code; the loaded
  // username is expected to be alice.
  auto result = signIn("Alice@Demo.Tessary.Test");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  auto access = stored("access_token");
  ASSERT_TRUE(access && access->is_string()) << "tokens stored";
  EXPECT_FALSE(access->get_string().empty());
  EXPECT_TRUE(stored("refresh_token"));
  auto username = stored("username");
  ASSERT_TRUE(username && username->is_string()) << "the account record loaded";
  EXPECT_EQ(username->get_string(), "alice");
}

TEST_F(DevSignIn, AnAddressTheServiceDoesNotKnowSignsNobodyIn) {
  auto result = signIn("nobody@demo.tessary.test");
  EXPECT_EQ(result.exitCode, 1) << result.output;
  // The refusal's status, 400, is expected in the failure line the program prints from a
  // RequestError.
  EXPECT_NE(result.output.find("400"), std::string::npos) << result.output;
  // No token may be stored, since the store is written only after a session starts.
  EXPECT_FALSE(stored("access_token"));
}

}  // namespace
