/*
 * Runs the brindlow-db command line: runDbTool takes the first argument as one of the commands
 * new, export, import or check, removes it, and passes the rest to that command's handler. When
 * the program is started under a name beginning with brindlow-make-db, it skips the command word
 * and goes straight to makeDatabase. Each handler parses its own arguments and then calls the
 * store or transfer functions. Each returns 0 when done, 1 after reporting a failure on standard
 * error, or usage's 2 for a command line it cannot read. The occupied check runs before creating a
 * watch list and before writing an export file.
 */
#include "db_tool.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "shell/values/codepage.h"
#include "shell/values/datetime.h"
#include "watchlist/stock_schema.h"
#include "watchlist/stock_store_file.h"
#include "watchlist/watch_list_transfer.h"

namespace brindlow {

namespace {

namespace fs = std::filesystem;
namespace transfer = brindlow::transfer;

// usage prints this to standard error after a bad command line, and help prints it to standard
// output.
constexpr const char* kUsage =
    "usage: brindlow-db new [--if-missing] FILE\n"
    "       brindlow-db export FILE [--format csv|tsv] [--output OUT]\n"
    "       brindlow-db import FILE SOURCE [--keep-going]\n"
    "       brindlow-db check FILE\n"
    "\n"
    "  new     makes a fresh, empty watch list; an existing FILE is left alone\n"
    "  export  writes every row of the watch list as CSV (or TSV) with a header\n"
    "          line, UTF-8, to standard output or OUT\n"
    "  import  adds the rows of SOURCE in one go: a CSV/TSV file with the same\n"
    "          header, a list of codes (600000, 1600000, SH600000 ...), or an\n"
    "          Access db.mdb. Rows already on the list are never changed; a code\n"
    "          already there is skipped. A bad line stops the import and nothing\n"
    "          is written, unless --keep-going skips it\n"
    "  check   says whether FILE is a sound watch list\n";

// Returning 2 lets every parser write `return usage(program)`, so the exit status alone separates
// a bad command line from a failed one.
int usage(const char* program) {
  std::fprintf(stderr, "%s: a command and its files, as follows\n%s", program, kUsage);
  return 2;
}

// symlink_status does not follow links, so a dangling symlink counts as occupied; any failure
// other than not_found gives file_type::none, which also counts as occupied.
bool occupied(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

// new [--if-missing] FILE; also the whole of brindlow-make-db.
int makeDatabase(const char* program, const std::vector<std::string_view>& args) {
  bool ifMissing = false;
  std::string path;
  // Any other argument starting with '-', or a second path, ends in usage; a bare "-" is treated
  // as an option, not a file.
  for (const auto argument : args) {
    if (argument == "--if-missing") {
      ifMissing = true;
    } else if (!argument.empty() && argument.front() == '-') {
      return usage(program);
    } else if (path.empty()) {
      path = argument;
    } else {
      return usage(program);
    }
  }
  if (path.empty()) return usage(program);
  // An existing path is success only with --if-missing, so scripts can run "new --if-missing"
  // every time.
  if (occupied(store::pathFromUtf8(path))) {
    if (ifMissing) return 0;
    std::fprintf(stderr, "%s: %s already exists; it is left as it is\n", program, path.c_str());
    return 1;
  }
  if (!createStandardDatabase(path)) {
    // Another program may have made it in the meantime.
    if (ifMissing && occupied(store::pathFromUtf8(path))) return 0;
    std::fprintf(stderr, "%s: cannot create %s\n", program, path.c_str());
    return 1;
  }
  return 0;
}

int exportDatabase(const char* program, const std::vector<std::string_view>& args) {
  std::string file;
  std::string output;
  transfer::TextFormat format = transfer::TextFormat::Csv;
  // --format and --output consume the next argument only if there is one; "export a.db --output"
  // leaves "--output" to the '-' branch, which gives usage.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const auto argument = args[i];
    if (argument == "--format" && i + 1 < args.size()) {
      const auto value = args[++i];
      if (value == "csv") {
        format = transfer::TextFormat::Csv;
      } else if (value == "tsv") {
        format = transfer::TextFormat::Tsv;
      } else {
        return usage(program);
      }
    } else if (argument == "--output" && i + 1 < args.size()) {
      output = args[++i];
    } else if (!argument.empty() && argument.front() == '-') {
      return usage(program);
    } else if (file.empty()) {
      file = argument;
    } else {
      return usage(program);
    }
  }
  if (file.empty()) return usage(program);

  std::vector<transfer::StockRow> rows;
  std::string error;
  // The watch list is read in full into rows before anything is written, so a read error leaves no
  // output at all.
  if (!transfer::exportRows(store::pathFromUtf8(file), rows, error)) {
    std::fprintf(stderr, "%s: cannot read %s: %s\n", program, file.c_str(), error.c_str());
    return 1;
  }
  const std::string text = transfer::formatRows(rows, format);
  if (output.empty()) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    // The exit status follows fflush, so a write to standard output that fails while flushing
    // still gives 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  // Never over another file: an export is often a backup beside the last one.
  const fs::path target = store::pathFromUtf8(output);
  if (occupied(target)) {
    std::fprintf(stderr, "%s: %s already exists; it is left as it is\n", program, output.c_str());
    return 1;
  }
  // Binary mode keeps the line endings exactly as formatRows made them.
  std::ofstream out(target, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  // The stream is tested only after close, so a failure to open, write or flush all end here, and
  // the partial file is removed.
  if (!out) {
    std::fprintf(stderr, "%s: cannot write %s\n", program, output.c_str());
    std::error_code ignored;
    fs::remove(target, ignored);
    return 1;
  }
  return 0;
}

// Every non-option argument is collected; exactly two are needed, in the order FILE then SOURCE.
int importIntoDatabase(const char* program, const std::vector<std::string_view>& args) {
  std::vector<std::string> paths;
  transfer::ImportOptions options;
  for (const auto argument : args) {
    if (argument == "--keep-going") {
      options.keepGoing = true;
    } else if (!argument.empty() && argument.front() == '-') {
      return usage(program);
    } else {
      paths.emplace_back(argument);
    }
  }
  if (paths.size() != 2) return usage(program);
  const fs::path file = store::pathFromUtf8(paths[0]);
  const fs::path sourceFile = store::pathFromUtf8(paths[1]);

  transfer::SourceRows source;
  std::string error;
  // One timestamp is taken for the whole import and passed through gbkToUtf8, so every added row
  // carries the same text.
  const std::string addedAt = gbkToUtf8(timeToText(currentTime()));
  // SOURCE is read and parsed before the watch list is touched, so an unreadable source neither
  // creates nor changes FILE.
  if (!transfer::readSource(sourceFile, addedAt, source, error)) {
    std::fprintf(stderr, "%s: %s: %s; nothing was written\n", program, paths[1].c_str(),
                 error.c_str());
    return 1;
  }
  // A watch list that is not there yet is made for the import, and goes again
  // if the import fails.
  const bool made = !occupied(file);
  // made is worked out before creation, so the removal below only deletes a file this run created,
  // never one that already existed.
  if (made && !createStandardDatabase(paths[0])) {
    std::fprintf(stderr, "%s: cannot create %s\n", program, paths[0].c_str());
    return 1;
  }
  const transfer::ImportReport report = transfer::importRows(file, source, options);
  // Bad lines are reported as path:line: reason, whether or not the import as a whole succeeds.
  for (const auto& bad : report.bad) {
    std::fprintf(stderr, "%s:%d: %s\n", paths[1].c_str(), bad.line, bad.reason.c_str());
  }
  if (!report.ok) {
    if (made) {
      std::error_code ignored;
      fs::remove(file, ignored);
    }
    std::fprintf(stderr, "%s: %s: %s\n", program, paths[0].c_str(), report.error.c_str());
    return 1;
  }
  std::printf("%d added, %d already on the list", report.added, report.duplicates);
  if (!report.bad.empty()) std::printf(", %zu bad lines skipped", report.bad.size());
  std::printf("\n");
  return 0;
}

int checkFile(const char* program, const std::vector<std::string_view>& args) {
  // Exactly one argument, and not an option, so "check" alone or "check -x" gives usage.
  if (args.size() != 1 || args[0].empty() || args[0].front() == '-') return usage(program);
  std::vector<std::string> lines;
  // checkDatabase's lines go to standard output whatever the result; only the exit status tells
  // sound from not.
  const bool sound = transfer::checkDatabase(store::pathFromUtf8(std::string(args[0])), lines);
  for (const auto& line : lines) std::printf("%s\n", line.c_str());
  return sound ? 0 : 1;
}

}  // namespace

int runDbTool(int argc, char** argv) {
  // Only the file name of argv[0] is used, so the alias is recognised from any directory; with no
  // argv[0] the main name is assumed.
  const std::string name =
      argc > 0 ? fs::path(argv[0]).filename().string() : std::string("brindlow-db");
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

  // The old name keeps its old command line: [--if-missing] PATH.
  if (name.rfind("brindlow-make-db", 0) == 0) return makeDatabase("brindlow-make-db", args);

  const char* program = "brindlow-db";
  if (args.empty()) return usage(program);
  const std::string_view command = args.front();
  // The command word is removed, so each handler sees only its own arguments.
  args.erase(args.begin());
  // Help is a success, not a usage error: the text goes to standard output and the status is 0.
  if (command == "--help" || command == "-h" || command == "help") {
    std::printf("%s", kUsage);
    return 0;
  }
  if (command == "new") return makeDatabase(program, args);
  if (command == "export") return exportDatabase(program, args);
  if (command == "import") return importIntoDatabase(program, args);
  if (command == "check") return checkFile(program, args);
  return usage(program);
}

}  // namespace brindlow
