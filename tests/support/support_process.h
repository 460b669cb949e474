#pragma once
// Runs another program and waits for it, on POSIX and on Windows alike.

#include <filesystem>
#include <string>
#include <vector>

namespace brindlow::testing {

// The program's exit status, or -1 when it could not be started or did not
// end by itself. Its output goes where the test's goes.
int runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments);

// The same, with the program's standard output and error, interleaved as it
// wrote them, into `output` instead.
int runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               std::string& output);

}  // namespace brindlow::testing
