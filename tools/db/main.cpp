// brindlow-db and brindlow-make-db: one program, told apart by the name it
// was started under.
#include "db_tool.h"

int main(int argc, char** argv) { return brindlow::runDbTool(argc, argv); }
