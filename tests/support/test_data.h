#pragma once
// The bytes of a fixture under tests/data, read as they are.

#include <fstream>
#include <iterator>
#include <string>

#include "shell/values/text.h"

namespace brindlow::testing {

// `relative` below tests/data, e.g. "quotes/sh601288.txt"; empty when missing.
inline Bytes testData(const std::string& relative) {
  std::ifstream in(std::string(BRINDLOW_TEST_DATA_DIR) + "/" + relative, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace brindlow::testing
