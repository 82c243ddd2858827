/*
 * Checks that every spelling of one folder maps to one id and that other folders get distinct
 * valid bus names. Also checks that a profile lock has a single holder while it lives.
 */
#include "shell/single_instance.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <regex>

namespace {

namespace fs = std::filesystem;

class SingleInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps concurrent test runs out of each other's folders.
    root_ = fs::temp_directory_path() / ("tessary-instance-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "default");
    fs::create_directories(root_ / "other");
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(SingleInstance, EverySpellingOfTheDefaultFolderHasTheProgramsId) {
  const auto defaultDir = root_ / "default";
  // The folder's spellings here are plain, with a trailing slash, and through "..". All must
  // reduce to the same id.
  for (const auto& spelling : {defaultDir, fs::path(defaultDir.string() + "/"), root_ / "other" / ".." / "default"}) {
    EXPECT_EQ(shell::applicationIdFor(spelling, defaultDir), "com.tessary.tessaryx") << spelling;
  }
  // A symbolic link to the default folder is resolved by weakly_canonical, so it counts as the
  // default.
  fs::create_directory_symlink(defaultDir, root_ / "link");
  EXPECT_EQ(shell::applicationIdFor(root_ / "link", defaultDir), "com.tessary.tessaryx");
}

TEST_F(SingleInstance, AnotherFolderHasAValidIdOfItsOwnWhateverItsSpelling) {
  const auto defaultDir = root_ / "default";
  const auto id = shell::applicationIdFor(root_ / "other", defaultDir);
  // A valid bus name: dot-separated elements of letters, digits, '_' and '-', none starting with a digit.
  EXPECT_TRUE(std::regex_match(id, std::regex(R"(com\.tessary\.tessaryx\.[A-Za-z_][A-Za-z0-9_-]*)"))) << id;
  EXPECT_LE(id.size(), 255u);
  EXPECT_EQ(shell::applicationIdFor(root_ / "default" / ".." / "other" / "", defaultDir), id);
  // A folder that does not exist yet still has a stable id, because weakly_canonical normalises
  // the missing tail.
  EXPECT_EQ(shell::applicationIdFor(root_ / "not-made-yet", defaultDir),
            shell::applicationIdFor(root_ / "." / "not-made-yet", defaultDir));
  EXPECT_NE(shell::applicationIdFor(root_ / "not-made-yet", defaultDir), id);
  // Case matters: "Other" hashes differently from "other".
  EXPECT_NE(shell::applicationIdFor(root_ / "Other", defaultDir), id);
}

TEST_F(SingleInstance, AProfileFolderIsLockedByOneHolderAtATime) {
  {
    shell::ProfileLock first(root_ / "default");
    ASSERT_TRUE(first.held());
    // Fails even within this process, since flock locks belong to each separate open of the file.
    shell::ProfileLock second(root_ / "default");
    EXPECT_FALSE(second.held());
    shell::ProfileLock elsewhere(root_ / "other");
    EXPECT_TRUE(elsewhere.held());
  }
  shell::ProfileLock afterwards(root_ / "default");
  EXPECT_TRUE(afterwards.held()) << "the lock goes with its holder";
  // A missing folder cannot hold the lock file, so no lock is held.
  shell::ProfileLock missing(root_ / "missing");
  EXPECT_FALSE(missing.held());
}

}  // namespace
