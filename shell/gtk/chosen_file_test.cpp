/*
 * Writes small files into a temporary folder named with the process id. For each file it checks
 * the type, name, size and absolute path that chosenFileOf reports, and that a missing file and a
 * folder give nothing.
 */
#include "shell/gtk/chosen_file.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

namespace shell {
namespace {

TEST(ChosenFile, TheTypeComesFromTheContent) {
  auto folder = std::filesystem::temp_directory_path() / ("tessary-chosen-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  struct Case {
    std::string name;
    std::string bytes;
    std::string type;
  };
  // The lengths are given explicitly so the zero bytes inside the signatures are kept.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  const std::string jpeg("\xff\xd8\xff\xe0\0\x10JFIF\0", 11);
  for (const auto& c : std::vector<Case>{{"picture.png", png, "image/png"},
                                         // The content wins over a misleading name.
                                         {"picture.txt", png, "image/png"},
                                         {"photo", jpeg, "image/jpeg"},
                                         {"notes.txt", "plain words\n", "text/plain"},
                                         // Text the name says more about.
                                         {"table.csv", "a,b\n1,2\n", "text/csv"}}) {
    auto path = folder / c.name;
    std::ofstream(path, std::ios::binary) << c.bytes;
    auto chosen = chosenFileOf(path);
    ASSERT_TRUE(chosen) << c.name;
    EXPECT_EQ(chosen->mimeType, c.type) << c.name;
    EXPECT_EQ(chosen->name, c.name);
    EXPECT_EQ(chosen->size, c.bytes.size());
    EXPECT_EQ(chosen->path, path.string());
  }
  // Nothing is expected for a missing path, nor for a folder, which is not a regular file.
  EXPECT_FALSE(chosenFileOf(folder / "missing"));
  EXPECT_FALSE(chosenFileOf(folder));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace shell
