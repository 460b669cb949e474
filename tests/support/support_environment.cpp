/*
 * Sets and removes variables with _putenv_s for the C runtime's copy and SetEnvironmentVariableA
 * for the process's copy on Windows. Elsewhere it uses setenv, which overwrites an existing value,
 * and unsetenv.
 */
#include "support_environment.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace brindlow::testing {

void setEnvironmentVariable(const std::string& name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name.c_str(), value.c_str());
  SetEnvironmentVariableA(name.c_str(), value.c_str());
#else
  setenv(name.c_str(), value.c_str(), 1);
#endif
}

void unsetEnvironmentVariable(const std::string& name) {
#ifdef _WIN32
  _putenv_s(name.c_str(), "");  // an empty value removes the variable
  SetEnvironmentVariableA(name.c_str(), nullptr);
#else
  unsetenv(name.c_str());
#endif
}

}  // namespace brindlow::testing
