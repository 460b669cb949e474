#pragma once
// The program's own folder, where its db.mdb lives. An installed Brindlow is
// started through a link in the user's own folder (made by the launcher), and
// that folder is the program's folder, not the one the link points into.

#include <filesystem>

namespace brindlow {

// The folder of `argv0` when it is an absolute path that leads (through links)
// to `executable`, the running program file; otherwise the folder of
// `executable`. A relative argv0 is never trusted: it depends on the folder
// the program was started from, or on the PATH.
std::filesystem::path programFolder(const std::filesystem::path& argv0,
                                    const std::filesystem::path& executable);

// The running program file, as the system names it (wide on Windows, so that
// a folder outside the ANSI code page is found all the same).
std::filesystem::path executablePath();

// The program's folder for this process: on Windows always the folder of the
// program file (there are no launcher links there); elsewhere as above.
std::filesystem::path programFolder(const std::filesystem::path& argv0);

}  // namespace brindlow
