/*
 * Tests collectAssetFiles and readAssetFile on files written into a temporary folder made for each
 * test. The folder name joins the process id and the test name, so concurrent runs and separate
 * tests never share it. The folder is removed both before and after each test.
 */
#include "shell/assets/asset_sources.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace assets {
namespace {

namespace fs = std::filesystem;

class AssetSourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tessary-assets-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears leftovers that an interrupted earlier run with the same name may have left.
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path write(const fs::path& relative, const std::string& bytes) {
    fs::path file = dir_ / relative;
    fs::create_directories(file.parent_path());
    // The temporary stream closes at the end of the statement, which flushes the bytes before any
    // test reads them.
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

  fs::path dir_;
};

TEST_F(AssetSourcesTest, LaterRootWinsOnEqualPaths) {
  write("first/index.html", "first index");
  write("first/images/logo-pic.svg", "<svg/>");
  write("second/index.html", "second index");
  write("second/assets/app.js", "export{}");

  // Both roots hold index.html, so four files collapse to three paths and the second root's index
  // is the one kept.
  auto files = collectAssetFiles({dir_ / "first", dir_ / "second"});

  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(readAssetFile(files.at("/index.html")), "second index");
  EXPECT_EQ(readAssetFile(files.at("/images/logo-pic.svg")), "<svg/>");
  EXPECT_EQ(readAssetFile(files.at("/assets/app.js")), "export{}");
}

TEST_F(AssetSourcesTest, FailsOnAnEntryThatCannotBeRead) {
  write("root/index.html", "index");
  // A link to a file that does not exist is not a regular file, so collection must throw.
  fs::create_symlink(dir_ / "root" / "gone.png", dir_ / "root" / "logo.png");
  EXPECT_THROW(collectAssetFiles({dir_ / "root"}), std::runtime_error);
}

TEST_F(AssetSourcesTest, FailsOnAMissingRootOrFile) {
  write("root/index.html", "index");
  // A missing second root throws even though the first root is valid.
  EXPECT_THROW(collectAssetFiles({dir_ / "root", dir_ / "absent"}), std::runtime_error);
  EXPECT_THROW(readAssetFile(dir_ / "root" / "absent.txt"), std::runtime_error);
}

}  // namespace
}  // namespace assets
