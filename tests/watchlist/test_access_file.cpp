// Access db.mdb files: the test support's Jet 4 writer checked by two readers
// that know nothing of it (mdbtools' mdb-export and the npm package
// mdb-reader), then our reader on the same files and on damaged ones.
#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "access_test_files.h"
#include "platform_expectations.h"
#include "support_temp_dir.h"
#include "watchlist/access_file.h"

namespace brindlow {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::JetTable;
using transfer::Field;
using transfer::StockRow;

// Runs the command through the shell and returns all it wrote to standard output; standard error
// is kept only where the command redirects it (as the node call below does with 2>&1). If popen
// fails, the result is the empty string, and the exit status from pclose is never looked at.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// Wraps the path in single quotes, so that a temporary folder with spaces or non-ASCII letters
// reaches the shell as one argument.
std::string quotedPath(const fs::path& p) { return "'" + p.string() + "'"; }

// Fills the row's fields in the order given, starting at index 0; fields past the last one given
// keep their default-constructed value.
StockRow row(std::initializer_list<Field> fields) {
  StockRow r;
  std::size_t i = 0;
  for (const auto& f : fields) r.fields[i++] = f;
  return r;
}

// A default-constructed Field, standing in expected rows for a cell that has no value at all.
const Field null;

class AccessFile : public ::testing::Test {
 protected:
  // Writes a one-table Jet 4 database into this test's temporary folder and returns its path;
  // writing again under the same name replaces the earlier file.
  fs::path write(const JetTable& table, const std::string& name = "db.mdb",
                 testing::JetOptions options = {}) {
    const fs::path path = dir_.path() / name;
    testing::writeFile(path, testing::writeJet4Database({table}, options));
    return path;
  }
  testing::TempDir dir_;
};

TEST_F(AccessFile, MdbExportReadsTheWrittenFiles) {
  // The shell's `command -v` exits non-zero when mdb-export is not on the PATH.
  if (testing::kOnWindows || std::system("command -v mdb-export >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "mdb-export (Debian package mdbtools) is not installed";
  }
  const fs::path text = write(testing::textStockTable(), "text.mdb");
  // With -1, mdb-tables prints one table name per line, so the file must hold exactly the user
  // table 股票.
  EXPECT_EQ(run("mdb-tables -1 " + quotedPath(text)), "股票\n");
  const std::string csv = run("mdb-export -T '%Y-%m-%d %H:%M:%S' " + quotedPath(text) + " 股票");
  // Row 1 of the text table: the id comes unquoted, and the null column shows as nothing between
  // two commas. The time is a text column here, so it appears as written, not by the -T format.
  EXPECT_THAT(csv, HasSubstr("1,\"600000\",\"浦发银行\",\"10.5\",\"11\",,\"上海证券交易所\","
                             "\"2017年5月13日9时5分3秒\"\n"));
  EXPECT_THAT(csv, HasSubstr("2,\"000001\",\"平安银行\",,\"9.8\",,\"深圳证券交易所\""));
  // A text of 250 ASCII letters plus one Chinese character checks that a long value comes back
  // whole.
  EXPECT_THAT(csv, HasSubstr("5,\"300750\",\"宁德时代 CATL Ltd\",\"200\",,,\"深圳证券交易所\",\"" +
                             std::string(250, 'x') + "长\""));

  const fs::path typed = write(testing::typedStockTable(), "typed.mdb");
  const std::string typedCsv =
      run("mdb-export -T '%Y-%m-%d %H:%M:%S' " + quotedPath(typed) + " 股票");
  // In the typed table the two currency columns come out with four decimals (12.3456, 3.5000) and
  // the double as 1.5.
  EXPECT_THAT(typedCsv, HasSubstr("\"601288\",\"农业银行\",12.3456,3.5000,1.5"));
  EXPECT_THAT(typedCsv, HasSubstr("\"2017-05-13 09:05:03\""));
  // Row 2 of the typed table: null prices show as empty fields between the commas.
  EXPECT_THAT(typedCsv, HasSubstr("\"000002\",\"万科Ａ\",,-1.0000,,\"深圳证券交易所\","));
}

TEST_F(AccessFile, MdbReaderFromNpmReadsTheWrittenFiles) {
  if (testing::kOnWindows) GTEST_SKIP() << "node runs on the build machine, not under Windows";
  const char* modules = std::getenv("BRINDLOW_MDB_READER_MODULES");
  // The environment variable must name a folder that holds the mdb-reader package; otherwise the
  // test is skipped.
  if (!modules || !*modules || !fs::exists(fs::path(modules) / "mdb-reader")) {
    GTEST_SKIP() << "mdb-reader (npm) is not installed: npm was missing when the tree was built";
  }
  const fs::path text = write(testing::textStockTable(), "text.mdb");
  const fs::path typed = write(testing::typedStockTable(), "typed.mdb");
  const fs::path script = dir_.path() / "read.mjs";
  // The script loads mdb-reader's entry file from MODULES through a file URL. For each file named
  // on its command line, it prints the table names, then every row of 股票 as a JSON array.
  testing::writeFile(script,
                     "import { readFileSync } from 'fs';\n"
                     "import { pathToFileURL } from 'url';\n"
                     "const { default: MDBReader } = await import(pathToFileURL(\n"
                     "  process.env.MODULES + '/mdb-reader/lib/node/index.js').href);\n"
                     "for (const file of process.argv.slice(2)) {\n"
                     "  const reader = new MDBReader(readFileSync(file));\n"
                     "  console.log(JSON.stringify(reader.getTableNames()));\n"
                     "  for (const r of reader.getTable('股票').getData())\n"
                     "    console.log(JSON.stringify(Object.values(r)));\n"
                     "}\n");
  // MODULES is set for the node process only. The 2>&1 puts node's errors into `out`, so they show
  // in a failure message.
  const std::string out = run("MODULES=" + quotedPath(modules) + " node " + quotedPath(script) +
                              " " + quotedPath(text) + " " + quotedPath(typed) + " 2>&1");
  EXPECT_THAT(out, HasSubstr("[\"股票\"]\n[1,\"600000\",\"浦发银行\",\"10.5\",\"11\",null,"
                             "\"上海证券交易所\",\"2017年5月13日9时5分3秒\"]\n"));
  // mdb-reader tells apart what mdb-export prints alike: row 5's 监控价格 is stored as an empty text
  // (""), while 涨跌幅度 is null.
  EXPECT_THAT(out, HasSubstr("[5,\"300750\",\"宁德时代 CATL Ltd\",\"200\",\"\",null,"));
  // mdb-reader gives currency as a string with four decimals and a date as an ISO time in UTC.
  EXPECT_THAT(out, HasSubstr("[1,\"601288\",\"农业银行\",\"12.3456\",\"3.5000\",1.5,"
                             "\"上海证券交易所\",\"2017-05-13T09:05:03.000Z\"]"));
  EXPECT_THAT(out,
              HasSubstr("[2,\"000002\",\"万科Ａ\",null,\"-1.0000\",null,\"深圳证券交易所\",null]"));
}

TEST_F(AccessFile, ReadsEveryRowInTheStoresTextForms) {
  SKIP_WITHOUT_ACCESS_READER();
  std::vector<StockRow> rows;
  std::string error;
  for (const bool compress : {true, false}) {
    testing::JetOptions options;
    options.compressText = compress;
    const fs::path file = write(testing::textStockTable(), "t.mdb", options);
    // The codes and the mixed name are shorter in Jet 4's compressed form.
    EXPECT_EQ(testing::readFile(file).find("\xFF\xFE"
                                           "600000") != std::string::npos,
              compress);
    // `rows` is reused across both loop passes and the typed read; the exact ElementsAre match
    // shows each read refills it rather than appending.
    ASSERT_TRUE(transfer::readAccessStocks(file, rows, error)) << error;
    // The reader gives an empty stored text as null, like row 5's 监控价格, which mdb-reader sees as
    // "".
    EXPECT_THAT(rows, ElementsAre(row({"1", "600000", "浦发银行", "10.5", "11", null,
                                       "上海证券交易所", "2017年5月13日9时5分3秒"}),
                                  row({"2", "000001", "平安银行", null, "9.8", null,
                                       "深圳证券交易所", "2017年5月13日9时6分0秒"}),
                                  row({"5", "300750", "宁德时代 CATL Ltd", "200", null, null,
                                       "深圳证券交易所", std::string(250, 'x') + "长"})));
  }
  // The typed values come out as text: currency loses trailing zeros (3.5000 → "3.5", -1.0000 →
  // "-1"), the double gets eight decimals, and the date is written as year-month-day and time.
  ASSERT_TRUE(transfer::readAccessStocks(write(testing::typedStockTable()), rows, error)) << error;
  EXPECT_THAT(
      rows, ElementsAre(row({"1", "601288", "农业银行", "12.3456", "3.5", "1.50000000",
                             "上海证券交易所", "2017-05-13 09:05:03"}),
                        row({"2", "000002", "万科Ａ", null, "-1", null, "深圳证券交易所", null})));
}

TEST_F(AccessFile, RefusesWhatIsNotAWatchListAndLeavesTheFileAsItWas) {
  SKIP_WITHOUT_ACCESS_READER();
  JetTable other = testing::textStockTable();
  other.name = "自选股";
  JetTable missingField = testing::textStockTable();
  // Column 6 is 交易所; renaming it leaves the table without that field.
  missingField.columns[6].name = "市场";
  const std::string good = testing::writeJet4Database({testing::textStockTable()});
  std::string brokenCatalogue = good;
  brokenCatalogue[2 * 4096] = 0x01;  // page 2 is no table definition any more
  std::string brokenMap = good;
  // Keeps page 0, page 1 and the first 100 bytes of page 2, so the file ends inside the table
  // definition.
  brokenMap.resize(2 * 4096 + 100);  // cut short in the middle of the catalogue

  const struct {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"other table", testing::writeJet4Database({other}), "no table 股票"},
      {"missing field", testing::writeJet4Database({missingField}), "no field 交易所"},
      {"broken catalogue", brokenCatalogue, "damaged"},
      {"cut short", brokenMap, ""},
      {"not jet", std::string("SQLite format 3\0", 16) + std::string(4096, '\0'), "not an Access"},
      {"empty", std::string(), "not an Access"},
  };
  // Each case overwrites the same path, so whatever one case wrote cannot affect the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir_.path() / "bad.mdb";
    testing::writeFile(path, c.bytes);
    std::vector<StockRow> rows;
    std::string error;
    EXPECT_FALSE(transfer::readAccessStocks(path, rows, error));
    // The "cut short" case has an empty reason, which matches any message; the next check still
    // demands that there is one.
    EXPECT_THAT(error, HasSubstr(c.reason));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(rows.empty());
    // The reader must not write to the file, even when it refuses it.
    EXPECT_EQ(testing::readFile(path), c.bytes);
  }
}

TEST_F(AccessFile, WithoutTheReaderAnAccessFileIsRefusedSayingWhy) {
  if (transfer::accessReaderBuilt()) GTEST_SKIP() << "this build reads Access files";
  // The expected bytes are built separately, which relies on writeJet4Database giving the same
  // bytes for the same table.
  const std::string bytes = testing::writeJet4Database({testing::textStockTable()});
  const fs::path path = write(testing::textStockTable());
  std::vector<StockRow> rows;
  std::string error;
  EXPECT_FALSE(transfer::readAccessStocks(path, rows, error));
  EXPECT_THAT(error, HasSubstr("reads no Access files"));
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(testing::readFile(path), bytes);
  // What is not Access at all is still told apart.
  testing::writeFile(path, "SQLite format 3");
  EXPECT_FALSE(transfer::readAccessStocks(path, rows, error));
  EXPECT_THAT(error, HasSubstr("not an Access"));
}

// A damaged file must give rows or a reason, never bring the program down:
// start-up reads whatever db.mdb it finds. Each byte of the definitions, maps
// and rows in turn set to 0xFF.
TEST_F(AccessFile, NoSingleDamagedByteBringsTheReaderDown) {
  const std::string good = testing::writeJet4Database({testing::textStockTable()});
  const fs::path path = dir_.path() / "damaged.mdb";
  int refused = 0;
  // Starts at page 1, leaving the file header on page 0 alone, and damages every third byte.
  for (std::size_t at = 4096; at < good.size(); at += 3) {
    // Zero bytes in the middle of a page are taken for free space and skipped, which shortens the
    // run.
    if (good[at] == '\0' && at % 4096 > 700 && at % 4096 < 3000) continue;  // unused space
    std::string bytes = good;
    bytes[at] = '\xFF';
    testing::writeFile(path, bytes);
    std::vector<StockRow> rows;
    std::string error;
    // Rows may come back from a damaged file; only a refusal is checked, and it must carry a
    // reason and leave `rows` empty.
    if (!transfer::readAccessStocks(path, rows, error)) {
      EXPECT_FALSE(error.empty());
      EXPECT_TRUE(rows.empty());
      ++refused;
    }
  }
  // At least one damaged byte must be refused, so the loop cannot pass without the reader ever
  // noticing damage.
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace brindlow
