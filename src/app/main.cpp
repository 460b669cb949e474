// Brindlow: watch list, real-time quotes, price alerts and intraday charts of
// Shanghai and Shenzhen A shares.
#include "app/start_up.h"

int main(int argc, char** argv) { return brindlow::runProgram(argc, argv); }
