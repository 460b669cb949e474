#pragma once
// The command line of brindlow-db (and of brindlow-make-db, its old name).

namespace brindlow {

// Runs the command that argv names; returns the exit status: 0 done, 1 failed,
// 2 a command line that makes no sense.
int runDbTool(int argc, char** argv);

}  // namespace brindlow
