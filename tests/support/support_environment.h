#pragma once
// The process's environment, set the same way on POSIX and on Windows (where
// the C runtime's copy, read by getenv, and the system's, read by libcurl,
// are two different things).

#include <string>

namespace brindlow::testing {

void setEnvironmentVariable(const std::string& name, const std::string& value);
void unsetEnvironmentVariable(const std::string& name);

}  // namespace brindlow::testing
