/*
 * Gives each test a fresh, uniquely named folder under the system temporary directory and deletes
 * it with its contents on destruction. mkdtemp makes it on POSIX; on Windows, random names are
 * tried up to 100 times.
 */
#include "support_temp_dir.h"

#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>

namespace brindlow::testing {

TempDir::TempDir() {
#ifdef _WIN32
  // No mkdtemp: a random name, taken only if create_directory made it now.
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate =
        std::filesystem::temp_directory_path() /
        ("brindlow-test-" + std::to_string(random() % 1000000007));
    std::error_code error;
    // create_directory returns false for a folder that already exists, so a name already taken is
    // skipped, not shared.
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
#else
  std::string pattern = (std::filesystem::temp_directory_path() / "brindlow-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
#endif
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace brindlow::testing
