#include "app/program_folder.h"

#include <system_error>

namespace brindlow {

std::filesystem::path programFolder(const std::filesystem::path& argv0,
                                    const std::filesystem::path& executable) {
  namespace fs = std::filesystem;
  if (argv0.is_absolute()) {
    std::error_code error;
    const fs::path target = fs::canonical(argv0, error);
    std::error_code own;
    const fs::path self = fs::canonical(executable, own);
    if (!error && !own && target == self) return argv0.lexically_normal().parent_path();
  }
  return executable.parent_path();
}

}  // namespace brindlow
