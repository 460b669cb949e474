#include <gmock/gmock.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <filesystem>
#include <fstream>

#include <QLoggingCategory>
#include <QPointer>

#include "access_test_files.h"
#include "app/program_folder.h"
#include "app/start_up.h"
#include "platform_expectations.h"
#include "seam_guard.h"
#include "shell/main_window.h"
#include "shell/values/codepage.h"
#include "support_temp_dir.h"
#include "watchlist/watch_list_grid.h"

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

// An Access db.mdb in the program's folder, as a user brings it: start-up
// turns it into the program's own file, keeps it beside, and says so once.
class AccessAtStartUp : public ::testing::Test {
 protected:
  AccessAtStartUp() {
    seams.recordMessages();
    seams.enterFolder(folder.path());
    previous = qInstallMessageHandler(&AccessAtStartUp::log);
    QLoggingCategory::setFilterRules(QStringLiteral("brindlow.*=false\nbrindlow.store=true"));
    storeLines().clear();
  }
  ~AccessAtStartUp() override {
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QStringLiteral("brindlow.*=false"));
  }

  // Start-up as the program runs it: the conversion, then the main window.
  int startAndCountRows() {
    convertAccessDatabase();
    QPointer<MainWindow> window = openMainWindow();
    const int rows = window->超级列表框_总数据列表->rowCount();
    delete window;
    return rows;
  }

  static std::vector<std::string>& storeLines() {
    static std::vector<std::string> lines;
    return lines;
  }
  static void log(QtMsgType, const QMessageLogContext& context, const QString& message) {
    if (std::string_view(context.category) == "brindlow.store") {
      storeLines().push_back(message.toStdString());
    }
  }

  testing::TempDir folder;
  testing::SeamGuard seams;
  QtMessageHandler previous = nullptr;
};

TEST_F(AccessAtStartUp, IsConvertedOnceKeptBesideAndTheUserToldOnce) {
  SKIP_WITHOUT_ACCESS_READER();
  const std::string access = testing::writeJet4Database({testing::textStockTable()});
  testing::writeFile(folder.path() / "db.mdb", access);

  EXPECT_EQ(startAndCountRows(), 3);
  ASSERT_EQ(seams.messages().size(), 1u);
  const std::string text = gbkToUtf8(seams.messages()[0].text);
  EXPECT_THAT(text, ::testing::HasSubstr("Access"));
  EXPECT_THAT(text, ::testing::HasSubstr("3 行"));
  EXPECT_THAT(text, ::testing::HasSubstr((folder.path() / "db.mdb.access").string()));
  EXPECT_EQ(testing::readFile(folder.path() / "db.mdb.access"), access);

  // The next start finds the program's own file: no box, the same rows.
  EXPECT_EQ(startAndCountRows(), 3);
  EXPECT_EQ(seams.messages().size(), 1u);
  EXPECT_TRUE(storeLines().empty());
}

TEST_F(AccessAtStartUp, AFailedConversionLeavesTheFileAsItWasAndSaysWhy) {
  testing::JetTable other = testing::textStockTable();
  other.name = "Stocks";
  const std::string access = testing::writeJet4Database({other});
  testing::writeFile(folder.path() / "db.mdb", access);

  EXPECT_EQ(startAndCountRows(), 0);
  ASSERT_EQ(seams.messages().size(), 1u);
  EXPECT_EQ(seams.messages()[0].text, gbk("连接数据库失败"));
  EXPECT_EQ(testing::readFile(folder.path() / "db.mdb"), access);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                          std::filesystem::directory_iterator()),
            1);
  ASSERT_FALSE(storeLines().empty());
  EXPECT_THAT(storeLines()[0], ::testing::HasSubstr("could not be converted"));
  EXPECT_THAT(storeLines()[0],
              ::testing::HasSubstr(transfer::accessReaderBuilt() ? "no table 股票"
                                                                 : "reads no Access files"));
}

}  // namespace
}  // namespace brindlow
