#pragma once
// Where Windows and POSIX differ in what a test may expect, said once here
// rather than in each test: separators, file-system roots, code page 936's
// table, and file semantics.

#include <filesystem>
#include <string>

namespace brindlow::testing {

#ifdef _WIN32
inline constexpr bool kOnWindows = true;
// The separator in the system's own spelling of a path.
inline constexpr char kSeparator[] = "\\";
// Windows' table for code page 936 maps GBK's user-defined areas (2,149
// pairs) to the Private Use Area, A2 E3 to U+E76C; glibc leaves them
// unmapped. On each platform the system's own table is the reference.
inline constexpr char kUserDefinedA2E3[] = "\uE76C";
// A file that a program holds open cannot be removed or renamed over, nor
// can a process's working directory be removed.
inline constexpr bool kOpenFilesCanBeRemoved = false;
// Symbolic links need a privilege that a normal user lacks.
inline constexpr bool kUsersMakeSymlinks = false;
// A working directory is shorter than MAX_PATH (260) without the long-path
// opt-in, which Wine and most Windows machines lack.
inline constexpr bool kLongWorkingDirectories = false;
#else
inline constexpr bool kOnWindows = false;
inline constexpr char kSeparator[] = "/";
inline constexpr char kUserDefinedA2E3[] = "\uFFFD";
inline constexpr bool kOpenFilesCanBeRemoved = true;
inline constexpr bool kUsersMakeSymlinks = true;
inline constexpr bool kLongWorkingDirectories = true;
#endif

// The root of the file system that holds `path`, as the system spells it:
// "/" here, the drive's "C:\" on Windows.
inline std::string rootOf(const std::filesystem::path& path) {
  return std::filesystem::absolute(path).root_path().string();
}

}  // namespace brindlow::testing
