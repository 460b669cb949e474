// Brindlow: watch list, real-time quotes, price alerts and intraday charts of
// Shanghai and Shenzhen A shares.
#include <iostream>

#include "app/display_session.h"
#include "app/start_up.h"

int main(int argc, char** argv) {
  if (!brindlow::prepareDisplay(argc, argv, std::cerr)) return 1;
  return brindlow::runProgram(argc, argv);
}
