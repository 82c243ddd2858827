// A fresh folder per test, named after it and removed afterwards.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace store::testing_support {

// Each test that constructs one gets its own empty folder under the system temp directory; copying
// is deleted, so only one object ever removes it.
class TempFolder {
 public:
  TempFolder() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "-" + test->name();
    std::replace(name.begin(), name.end(), '/', '_');
    // The suite and test names, with any '/' replaced, plus the process id keep the folders of
    // separate tests and processes apart.
    path_ = std::filesystem::temp_directory_path() / ("tessary-store-" + name + "-" + std::to_string(::getpid()));
    // Clears any leftover folder of the same name before creating it.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace store::testing_support
