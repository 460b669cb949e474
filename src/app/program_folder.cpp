/*
 * Finds the folder the program treats as its own. The two-argument programFolder keeps the folder
 * of an absolute argv0 only when it and the running file resolve to the same canonical path, so a
 * link's own folder wins; executablePath supplies that running file.
 */
#include "app/program_folder.h"

#include <QCoreApplication>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace brindlow {

std::filesystem::path programFolder(const std::filesystem::path& argv0,
                                    const std::filesystem::path& executable) {
  namespace fs = std::filesystem;
  if (argv0.is_absolute()) {
    std::error_code error;
    const fs::path target = fs::canonical(argv0, error);
    std::error_code own;
    const fs::path self = fs::canonical(executable, own);
    // If either canonical call fails, the executable's folder is used rather than comparing
    // unresolved paths.
    if (!error && !own && target == self) return argv0.lexically_normal().parent_path();
  }
  return executable.parent_path();
}

std::filesystem::path executablePath() {
#ifdef _WIN32
  // GetModuleFileNameW cuts the name short (and says so by filling the
  // buffer) when it does not fit: grow and ask again.
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return {};
    if (length < name.size()) {
      name.resize(length);
      return std::filesystem::path(name);
    }
    // Doubling stops once the buffer reaches 32768 characters, and an empty path is returned.
    if (name.size() >= 32768) return {};
    name.resize(name.size() * 2);
  }
#else
  return QCoreApplication::applicationFilePath().toStdString();
#endif
}

std::filesystem::path programFolder(const std::filesystem::path& argv0) {
#ifdef _WIN32
  static_cast<void>(argv0);
  return executablePath().parent_path();
#else
  return programFolder(argv0, executablePath());
#endif
}

}  // namespace brindlow
