#include "shell/values/directory.h"

#ifdef _WIN32
#include <windows.h>

#include <string>
#else
#include <unistd.h>

#include <climits>
#endif

#include "shell/values/codepage.h"

namespace brindlow {

namespace {
// The longest directory name the program accepts, as on Windows (MAX_PATH - 1).
constexpr std::size_t kMaxDirectoryBytes = 259;
}  // namespace

#ifdef _WIN32
Text currentDirectory() {
  // The wide name, so that a folder outside the ANSI code page is still read
  // exactly (and then fails to fit GBK visibly, as "?", rather than silently).
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return Text();
  std::wstring wide(size, L'\0');
  const DWORD length = GetCurrentDirectoryW(size, wide.data());
  if (length == 0 || length >= size) return Text();
  wide.resize(length);
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(length), nullptr,
                                        0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(length), utf8.data(), bytes,
                      nullptr, nullptr);
  Text directory = utf8ToGbk(utf8);
  if (directory.size() > kMaxDirectoryBytes) return Text();
  return directory;
}
#else
Text currentDirectory() {
  char buffer[PATH_MAX];
  // Fails (ERANGE, ENOENT for a removed directory, EACCES) rather than
  // returning a partial name.
  if (getcwd(buffer, sizeof buffer) == nullptr) return Text();
  Text directory = utf8ToGbk(buffer);
  if (directory.size() > kMaxDirectoryBytes) return Text();
  return directory;
}
#endif

Text pathSeparator() {
#ifdef _WIN32
  return "\\";
#else
  return "/";
#endif
}

}  // namespace brindlow
