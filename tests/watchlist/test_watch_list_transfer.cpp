// The watch list in and out: CSV/TSV and code lists read, rows imported in
// one transaction without touching what is there, exported and imported back
// unchanged, an Access db.mdb converted in place, and brindlow-db itself.
#include <gmock/gmock.h>

#include <filesystem>
#include <string>

#include "access_test_files.h"
#include "support_process.h"
#include "support_temp_dir.h"
#include "watchlist/stock_schema.h"
#include "watchlist/watch_list_transfer.h"

namespace brindlow {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::HasSubstr;
using transfer::BadLine;
using transfer::SourceRows;
using transfer::StockRow;

using Value = transfer::Field;
// A field with no value: the empty cell in the expected rows below.
const Value null;

// Values fill fields[0], fields[1] and so on in order: id, code, name, current, watched, change,
// exchange, time. Fields not given stay null.
StockRow row(std::initializer_list<Value> fields) {
  StockRow r;
  std::size_t i = 0;
  for (const auto& f : fields) r.fields[i++] = f;
  return r;
}

// The code, name and exchange of each row: enough to tell rows apart.
std::vector<std::string> codes(const std::vector<StockRow>& rows) {
  std::vector<std::string> out;
  // A row with no code shows as "-".
  for (const auto& r : rows) out.push_back(r[StockField::Code].value_or("-"));
  return out;
}

// The reason only has to contain the given text, so the tests do not depend on full wording.
MATCHER_P2(BadAt, line, reason, "") {
  return arg.line == line && arg.reason.find(reason) != std::string::npos;
}

class Transfer : public ::testing::Test {
 protected:
  // Creation failure is only EXPECTed, so the test goes on and fails later where the file is used.
  fs::path newDatabase(const std::string& name = "db.mdb") {
    const fs::path path = dir_.path() / name;
    EXPECT_TRUE(createStandardDatabase(path.string()));
    return path;
  }
  // The export error goes into the failure message, and an empty list comes back.
  std::vector<StockRow> rowsOf(const fs::path& db) {
    std::vector<StockRow> rows;
    std::string error;
    EXPECT_TRUE(transfer::exportRows(db, rows, error)) << error;
    return rows;
  }
  testing::TempDir dir_;
};

TEST_F(Transfer, ReadsCsvAndTsvAsRfc4180) {
  const SourceRows csv = transfer::readDelimited(
      "股票代码,股票名称,监控价格\r\n"
      "600000,\"浦发,银行\",11\r\n"
      "000001,\"平安 \"\"银行\"\"\r\n第二行\",\r\n"
      "\r\n"
      "300750,宁德时代,12,多余\r\n"
      "601288,\"农业\"银行,3\r\n"
      "600036,招商银行,\"35\"");
  EXPECT_THAT(csv.rows, ElementsAre(row({null, "600000", "浦发,银行", null, "11"}),
                                    row({null, "000001", "平安 \"银行\"\r\n第二行", null, null}),
                                    row({null, "600036", "招商银行", null, "35"})));
  EXPECT_THAT(csv.rows, ElementsAre(Field(&StockRow::line, 2), Field(&StockRow::line, 3),
                                    Field(&StockRow::line, 8)));
  EXPECT_THAT(csv.bad, ElementsAre(BadAt(6, "4 fields"), BadAt(7, "quote")));

  // Columns are placed by header name, not by position, and a comma is plain text inside a
  // tab-separated field.
  const SourceRows tsv =
      transfer::readDelimited("id\t股票代码\t交易所\n7\t600000\t上海, 证券交易所\n");
  EXPECT_THAT(tsv.rows,
              ElementsAre(row({"7", "600000", null, null, null, null, "上海, 证券交易所"})));
  EXPECT_TRUE(tsv.bad.empty());

  for (const char* header : {"股票代码,价格\n600000,1\n", "股票名称\n浦发银行\n",
                             "股票代码,股票代码\n1,2\n", "\"股票代码\n"}) {
    SCOPED_TRACE(header);
    const SourceRows broken = transfer::readDelimited(header);
    EXPECT_TRUE(broken.rows.empty());
    EXPECT_THAT(broken.bad, ElementsAre(Field(&BadLine::line, 1)));
  }
}

TEST_F(Transfer, ReadsTheBrokerFormsOfCodes) {
  const SourceRows list = transfer::readCodeList(
      "1600000\r\n0000001\n  SH601288 \nsz300750\n\n600036\n000001\n"
      "900901\nSH60000\n2600000\nHK00700\n",
      "2026年1月2日3时4分5秒");
  const std::string sh = "上海证券交易所";
  const std::string sz = "深圳证券交易所";
  const std::string at = "2026年1月2日3时4分5秒";
  // The market a broker names holds: "0000001" is 平安银行 in Shenzhen, while
  // the bare "000001" is the Shanghai index, as View assigns it.
  EXPECT_THAT(list.rows, ElementsAre(row({null, "600000", null, null, null, null, sh, at}),
                                     row({null, "000001", null, null, null, null, sz, at}),
                                     row({null, "601288", null, null, null, null, sh, at}),
                                     row({null, "300750", null, null, null, null, sz, at}),
                                     row({null, "600036", null, null, null, null, sh, at}),
                                     row({null, "000001", null, null, null, null, sh, at})));
  EXPECT_THAT(list.bad, ElementsAre(BadAt(8, "A share"), BadAt(9, "not a share code"),
                                    BadAt(10, "not a share code"), BadAt(11, "not a share code")));
}

// The byte order mark is stripped, and text without one is read as GBK. sourceKindOf decides from
// the content alone: a known header makes it delimited, a bare code list a code list, a Jet 4 file
// Access.
TEST_F(Transfer, TextFilesInGbkOrWithAByteOrderMarkAreRead) {
  EXPECT_EQ(transfer::textAsUtf8("\xEF\xBB\xBF股票代码"), "股票代码");
  EXPECT_EQ(transfer::textAsUtf8("\xB9\xC9\xC6\xB1\xB4\xFA\xC2\xEB"), "股票代码");  // GBK
  EXPECT_EQ(transfer::sourceKindOf("\xEF\xBB\xBF股票代码,股票名称\n"),
            transfer::SourceKind::Delimited);
  EXPECT_EQ(transfer::sourceKindOf("SH600000\n"), transfer::SourceKind::CodeList);
  EXPECT_EQ(transfer::sourceKindOf(testing::writeJet4Database({testing::textStockTable()})),
            transfer::SourceKind::Access);
}

// 600000 is already stored and 000001 comes twice in this batch, so two rows are duplicates and
// three are added. A taken or lower id becomes one past the highest stored: id 3 becomes 4, then
// the stored 9 sends id 2 to 10.
TEST_F(Transfer, ImportAddsNewCodesOnceAndNeverTouchesARowThatIsThere) {
  const fs::path db = newDatabase();
  SourceRows first;
  first.rows = {row({"3", "600000", "浦发银行", "10", "11", null, "上海证券交易所", "t1"})};
  ASSERT_TRUE(transfer::importRows(db, first, {}).ok);

  SourceRows second;
  second.rows = {row({"3", "000001", "平安银行", null, "9", null, "深圳证券交易所", "t2"}),
                 row({null, "600000", "改名", "1", "2", null, "上海证券交易所", "t3"}),
                 row({"9", "300750", null, null, null, null, "深圳证券交易所", "t4"}),
                 row({null, "000001", "又一次", null, null, null, null, null}),
                 row({"2", "600036", null, null, null, null, "上海证券交易所", "t5"})};
  const transfer::ImportReport report = transfer::importRows(db, second, {});
  EXPECT_TRUE(report.ok) << report.error;
  EXPECT_EQ(report.added, 3);
  EXPECT_EQ(report.duplicates, 2);
  // id 3 was taken: the file numbered that row itself; 9 came after and was
  // kept; 2 would have come before the rows there.
  EXPECT_THAT(
      rowsOf(db),
      ElementsAre(row({"3", "600000", "浦发银行", "10", "11", null, "上海证券交易所", "t1"}),
                  row({"4", "000001", "平安银行", null, "9", null, "深圳证券交易所", "t2"}),
                  row({"9", "300750", null, null, null, null, "深圳证券交易所", "t4"}),
                  row({"10", "600036", null, null, null, null, "上海证券交易所", "t5"})));
}

TEST_F(Transfer, ABadLineFailsTheWholeImportUnlessKeepGoing) {
  const fs::path db = newDatabase();
  SourceRows source = transfer::readDelimited("id,股票代码\n1,600000\nx,000001\n3,300750\n");
  ASSERT_TRUE(source.bad.empty());
  const std::string before = testing::readFile(db);

  const transfer::ImportReport failed = transfer::importRows(db, source, {});
  EXPECT_FALSE(failed.ok);
  EXPECT_THAT(failed.bad, ElementsAre(BadAt(3, "id \"x\"")));
  EXPECT_TRUE(rowsOf(db).empty());
  EXPECT_EQ(testing::readFile(db), before);

  transfer::ImportOptions keepGoing;
  keepGoing.keepGoing = true;
  const transfer::ImportReport skipped = transfer::importRows(db, source, keepGoing);
  EXPECT_TRUE(skipped.ok);
  EXPECT_EQ(skipped.added, 2);
  EXPECT_THAT(codes(rowsOf(db)), ElementsAre("600000", "300750"));

  // Bad lines of the reading count the same way.
  source = transfer::readCodeList("600036\nbad\n", "t");
  EXPECT_FALSE(transfer::importRows(db, source, {}).ok);
  EXPECT_THAT(codes(rowsOf(db)), ElementsAre("600000", "300750"));
}

// Quotes, commas, CRLF inside a field, tabs, characters outside the basic plane, and a
// 300-character field must all survive both formats.
TEST_F(Transfer, ExportThenImportGivesTheSameRows) {
  const fs::path db = newDatabase();
  SourceRows source;
  source.rows = {
      row({"2", "600000", "浦发\"银行\", 第一", "10.5", "11", null, "上海证券交易所",
           "2017年5月13日9时5分3秒"}),
      row({"5", "000001", "多行\r\n名称\t带制表符", null, "9.8", "1.5", "深圳证券交易所", null}),
      row({"7", "300750", "€ ✓ emoji 😀", "200", null, null, "深圳证券交易所",
           std::string(300, 'y')}),
  };
  ASSERT_TRUE(transfer::importRows(db, source, {}).ok);
  const std::vector<StockRow> original = rowsOf(db);
  ASSERT_EQ(original, source.rows);

  for (const auto format : {transfer::TextFormat::Csv, transfer::TextFormat::Tsv}) {
    const std::string text = transfer::formatRows(original, format);
    EXPECT_EQ(text.rfind("id", 0), 0u);
    const fs::path copy = newDatabase(format == transfer::TextFormat::Csv ? "csv.mdb" : "tsv.mdb");
    const SourceRows read = transfer::readDelimited(text);
    EXPECT_TRUE(read.bad.empty());
    ASSERT_TRUE(transfer::importRows(copy, read, {}).ok);
    EXPECT_EQ(rowsOf(copy), original);
  }
  // Fields that need it are quoted with doubled quotes; a row shorter than eight fields is padded
  // with empty ones; each line ends in CRLF.
  EXPECT_EQ(transfer::formatRows({row({"1", "a,b", "c\"d"})}, transfer::TextFormat::Csv),
            "id,股票代码,股票名称,当前价格,监控价格,涨跌幅度,交易所,最后操作时间\r\n"
            "1,\"a,b\",\"c\"\"d\",,,,,\r\n");
}

// 000002 is already stored, so only 601288 is added. Typed Access values arrive as text: the
// change with eight decimals and the time in ISO form.
TEST_F(Transfer, AnAccessFileIsImportedWithItsRowsAndDuplicatesSkipped) {
  SKIP_WITHOUT_ACCESS_READER();
  const fs::path db = newDatabase();
  SourceRows there;
  there.rows = {row({"1", "000002", "已有", null, null, null, "深圳证券交易所", null})};
  ASSERT_TRUE(transfer::importRows(db, there, {}).ok);

  const fs::path access = dir_.path() / "old.mdb";
  testing::writeFile(access, testing::writeJet4Database({testing::typedStockTable()}));
  SourceRows source;
  std::string error;
  ASSERT_TRUE(transfer::readSource(access, "now", source, error)) << error;
  const transfer::ImportReport report = transfer::importRows(db, source, {});
  EXPECT_TRUE(report.ok);
  EXPECT_EQ(report.added, 1);
  EXPECT_EQ(report.duplicates, 1);
  EXPECT_THAT(rowsOf(db), ElementsAre(there.rows[0], row({"2", "601288", "农业银行", "12.3456",
                                                          "3.5", "1.50000000", "上海证券交易所",
                                                          "2017-05-13 09:05:03"})));
}

// db.mdb.access is taken, so the original is kept as db.mdb.access.2, and the unrelated file is
// not touched. Stored ids are kept, as the third row's 5 shows.
TEST_F(Transfer, AnAccessDatabaseIsConvertedInPlaceAndKept) {
  SKIP_WITHOUT_ACCESS_READER();
  const fs::path db = dir_.path() / "db.mdb";
  const std::string access = testing::writeJet4Database({testing::textStockTable()});
  testing::writeFile(db, access);
  testing::writeFile(dir_.path() / "db.mdb.access", "someone else's");

  const transfer::Conversion done = transfer::convertAccessDatabase(db);
  ASSERT_EQ(done.result, transfer::Conversion::Result::Converted) << done.error;
  EXPECT_EQ(done.rows, 3);
  EXPECT_EQ(done.keptAs, dir_.path() / "db.mdb.access.2");
  EXPECT_EQ(testing::readFile(done.keptAs), access);
  EXPECT_EQ(testing::readFile(dir_.path() / "db.mdb.access"), "someone else's");
  EXPECT_THAT(codes(rowsOf(db)), ElementsAre("600000", "000001", "300750"));
  EXPECT_EQ(rowsOf(db)[2][StockField::Id], "5");

  // Now it is the program's own file: nothing more to do.
  EXPECT_EQ(transfer::convertAccessDatabase(db).result, transfer::Conversion::Result::NotAccess);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 3);
}

// The table is renamed so the reader cannot find 股票. The error text depends on whether the reader
// was built in. Either way the file is unchanged and no copy is left, so the folder still holds
// one file.
TEST_F(Transfer, AFailedConversionLeavesTheAccessFileAsItWas) {
  const fs::path db = dir_.path() / "db.mdb";
  testing::JetTable other = testing::textStockTable();
  other.name = "Stocks";
  const std::string access = testing::writeJet4Database({other});
  testing::writeFile(db, access);

  const transfer::Conversion done = transfer::convertAccessDatabase(db);
  EXPECT_EQ(done.result, transfer::Conversion::Result::Failed);
  EXPECT_THAT(done.error,
              HasSubstr(transfer::accessReaderBuilt() ? "no table 股票" : "reads no Access files"));
  EXPECT_EQ(testing::readFile(db), access);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
}

// brindlow-db and its old name, as a user runs them.
int run(const char* tool, const std::vector<std::string>& arguments, std::string* out = nullptr) {
  std::string text;
  const int status = testing::runProgram(tool, arguments, text);
  if (out) *out = text;
  return status;
}

// Exit status is 0 on success and 1 on a refused or failed action. It is 2 for an unknown command.
TEST_F(Transfer, TheCommandLineTool) {
  const char* tool = BRINDLOW_DB;
  const std::string db = (dir_.path() / "list.mdb").string();
  const fs::path codesFile = dir_.path() / "codes.txt";
  testing::writeFile(codesFile, "SH600000\n0000001\nnonsense\n");
  const std::string codes = codesFile.string();
  std::string out;

  EXPECT_EQ(run(BRINDLOW_MAKE_DB, {db}), 0);
  EXPECT_EQ(run(BRINDLOW_MAKE_DB, {db}, &out), 1);
  EXPECT_THAT(out, HasSubstr("already exists"));

  // Without --keep-going the bad third line fails the whole import, so the list stays empty.
  EXPECT_EQ(run(tool, {"import", db, codes}, &out), 1);
  EXPECT_THAT(out, HasSubstr("codes.txt:3: \"nonsense\""));
  EXPECT_THAT(out, HasSubstr("nothing was written"));
  EXPECT_TRUE(rowsOf(db).empty());

  // Two codes are added and the bad line skipped; a second run finds both already there.
  EXPECT_EQ(run(tool, {"import", db, codes, "--keep-going"}, &out), 0);
  EXPECT_THAT(out, HasSubstr("2 added, 0 already on the list, 1 bad lines skipped"));
  EXPECT_EQ(run(tool, {"import", db, codes, "--keep-going"}, &out), 0);
  EXPECT_THAT(out, HasSubstr("0 added, 2 already on the list"));

  EXPECT_EQ(run(tool, {"export", db, "--format", "tsv"}, &out), 0);
  EXPECT_THAT(out, HasSubstr("id\t股票代码\t股票名称"));
  // 000001 got id 2; its empty fields stay empty between tabs.
  EXPECT_THAT(out, HasSubstr("\r\n2\t000001\t\t\t\t\t深圳证券交易所\t"));

  const std::string csv = (dir_.path() / "backup.csv").string();
  EXPECT_EQ(run(tool, {"export", db, "--output", csv}), 0);
  EXPECT_EQ(testing::readFile(csv).rfind("id,股票代码,", 0), 0u);
  // Export refuses to overwrite the CSV it has just written.
  EXPECT_EQ(run(tool, {"export", db, "--output", csv}, &out), 1);
  EXPECT_THAT(out, HasSubstr("already exists"));
  const std::string copy = (dir_.path() / "copy.mdb").string();
  EXPECT_EQ(run(tool, {"import", copy, csv}, &out), 0);
  EXPECT_EQ(rowsOf(copy), rowsOf(db));

  // Into a file that is not there yet: made, or on failure not left behind.
  const fs::path fresh = dir_.path() / "fresh.mdb";
  // The codes file still has its bad line, so the import fails and the new file is removed.
  EXPECT_EQ(run(tool, {"import", fresh.string(), codes}), 1);
  EXPECT_FALSE(fs::exists(fresh));

  EXPECT_EQ(run(tool, {"check", db}, &out), 0);
  EXPECT_THAT(out, HasSubstr("has all eight fields and 2 rows"));
  // An Access file at that path fails the check, and the output names Access.
  testing::writeFile(fresh, testing::writeJet4Database({testing::textStockTable()}));
  EXPECT_EQ(run(tool, {"check", fresh.string()}, &out), 1);
  EXPECT_THAT(out, HasSubstr("Access"));
  EXPECT_EQ(run(tool, {"frobnicate"}), 2);
}

}  // namespace
}  // namespace brindlow
