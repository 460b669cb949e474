/*
 * Tests currentDirectory, which reports the process's working directory as GBK bytes, and
 * pathSeparator. currentDirectory gives an empty string when the path is longer than 259 bytes or
 * the directory no longer exists. The fixture saves and restores the working directory because it
 * is shared by the whole process.
 */
#include "shell/values/directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform_expectations.h"
#include "shell/values/codepage.h"
#include "support_temp_dir.h"

namespace brindlow {
namespace {

namespace fs = std::filesystem;

class DirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = fs::current_path(); }
  void TearDown() override { fs::current_path(saved_); }

  // The temporary folder as the system spells the working directory
  // (symbolic links resolved).
  std::string base() const { return fs::canonical(temp_.path()).string(); }

  testing::TempDir temp_;

 private:
  fs::path saved_;
};

TEST_F(DirectoryTest, ReportsTheWorkingDirectory) {
  fs::current_path(temp_.path());
  EXPECT_EQ(currentDirectory(), base());
  const std::string root = testing::rootOf(temp_.path());
  fs::current_path(root);
  EXPECT_EQ(currentDirectory(), root);
}

TEST_F(DirectoryTest, ChineseNamesComeBackAsGbk) {
  // u8path builds the name from UTF-8 while the result is expected in GBK, so the conversion is
  // part of what is checked.
  const fs::path folder = fs::path(base()) / fs::u8path("行情");
  fs::create_directory(folder);
  fs::current_path(folder);
  EXPECT_EQ(currentDirectory(), base() + testing::kSeparator + gbk("行情"));
}

TEST_F(DirectoryTest, EmptyWhenLongerThan259Bytes) {
  const std::string root = base();
  // This keeps 259 - root.size() - 1 positive. For a 100-byte root and a one-byte separator, the
  // names are 158 and 159 bytes, giving paths of 259 and 260 bytes.
  ASSERT_LT(root.size(), 200u);
  const fs::path longest = root + testing::kSeparator + std::string(259 - root.size() - 1, 'a');
  const fs::path tooLong = root + testing::kSeparator + std::string(260 - root.size() - 1, 'b');
  fs::create_directory(longest);
  fs::create_directory(tooLong);

  fs::current_path(longest);
  EXPECT_EQ(currentDirectory().size(), 259u);
  fs::current_path(tooLong);
  EXPECT_EQ(currentDirectory(), "");
}

TEST_F(DirectoryTest, EmptyWhenTheDirectoryIsGone) {
  // The test is skipped where the working directory cannot be removed while it is in use.
  if (!testing::kOpenFilesCanBeRemoved)
    GTEST_SKIP() << "the working directory cannot be removed here";
  const fs::path gone = temp_.path() / "gone";
  fs::create_directory(gone);
  fs::current_path(gone);
  fs::remove(gone);
  EXPECT_EQ(currentDirectory(), "");
}

TEST(PathSeparator, IsThePlatforms) { EXPECT_EQ(pathSeparator(), testing::kSeparator); }

}  // namespace
}  // namespace brindlow
