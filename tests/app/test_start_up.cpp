#include <gmock/gmock.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "app/program_folder.h"
#include "platform_expectations.h"
#include "support_temp_dir.h"

namespace brindlow {
namespace {

// Whatever the working directory, the program's folder is the one of the
// program file, as the system names it.
TEST(ProgramFolder, IsTheProgramFilesFolderFromAnyWorkingDirectory) {
  const std::filesystem::path saved = std::filesystem::current_path();
  testing::TempDir elsewhere;
  std::filesystem::current_path(elsewhere.path());
  const std::filesystem::path self =
      QCoreApplication::applicationFilePath().toStdWString();  // wide: any folder name
  EXPECT_TRUE(std::filesystem::equivalent(executablePath(), self));
  EXPECT_TRUE(std::filesystem::equivalent(programFolder("test_app"), self.parent_path()));
  std::filesystem::current_path(saved);
}

// The launcher of the Linux install and /proc, which tells another process's
// working directory, are Linux only.
#ifndef _WIN32

// The folder the program makes its current directory, started as `path` from
// another working directory.
std::filesystem::path folderOfProgramStartedAs(const std::filesystem::path& path) {
  testing::TempDir elsewhere;
  QProcess program;
  program.setWorkingDirectory(QString::fromStdString(elsewhere.path().string()));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  program.setProcessEnvironment(env);
  program.start(QString::fromStdString(path.string()), {});
  if (!program.waitForStarted(10000)) return {};
  const std::string cwdLink = "/proc/" + std::to_string(program.processId()) + "/cwd";
  const std::filesystem::path startedIn = std::filesystem::canonical(elsewhere.path());
  std::filesystem::path cwd;
  // Start-up changes the directory before the window shows; wait for the change.
  [[maybe_unused]] const bool changed = QTest::qWaitFor(
      [&] {
        std::error_code error;
        cwd = std::filesystem::read_symlink(cwdLink, error);
        return !error && cwd != startedIn;
      },
      10000);
  program.terminate();
  program.waitForFinished(10000);
  return cwd;
}

TEST(Startup, TheProgramsFolderBecomesTheCurrentDirectory) {
  const std::filesystem::path exe = std::filesystem::canonical(BRINDLOW_PROGRAM);
  EXPECT_EQ(folderOfProgramStartedAs(exe), exe.parent_path());
}

// The launcher of an installed program starts it through a link in the
// user's own folder: that folder, not the link's target's, is the program's.
TEST(Startup, StartedThroughALinkTheLinksFolderIsTheProgramsFolder) {
  testing::TempDir userFolder;
  const std::filesystem::path link = userFolder.path() / "brindlow";
  std::filesystem::create_symlink(std::filesystem::canonical(BRINDLOW_PROGRAM), link);
  EXPECT_EQ(folderOfProgramStartedAs(link), std::filesystem::canonical(userFolder.path()));
}

// argv[0] is only believed when it leads to the running program itself.
TEST(ProgramFolder, FromAnAbsoluteArgv0ThatLeadsToTheProgramElseFromTheProgram) {
  testing::TempDir root;
  const std::filesystem::path installed = root.path() / "libexec" / "brindlow";
  const std::filesystem::path user = root.path() / "home user";
  std::filesystem::create_directories(installed.parent_path());
  std::filesystem::create_directories(user);
  { std::ofstream(installed) << "program"; }
  std::ofstream(root.path() / "other") << "another program";
  std::filesystem::create_symlink(installed, user / "brindlow");
  std::filesystem::create_symlink(root.path() / "other", user / "other");

  EXPECT_EQ(programFolder(user / "brindlow", installed), user);
  EXPECT_EQ(programFolder(user / "." / "brindlow", installed), user);
  EXPECT_EQ(programFolder(installed, installed), installed.parent_path());
  // A link to something else, a relative argv0, or one that does not exist.
  EXPECT_EQ(programFolder(user / "other", installed), installed.parent_path());
  EXPECT_EQ(programFolder("brindlow", installed), installed.parent_path());
  EXPECT_EQ(programFolder(user / "missing", installed), installed.parent_path());
  EXPECT_EQ(programFolder({}, installed), installed.parent_path());
}

#endif

}  // namespace
}  // namespace brindlow
