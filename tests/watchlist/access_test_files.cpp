/*
 * Builds the Jet descriptions of the watch list's table 股票 that the Access tests write into db.mdb
 * files. It also provides raw file helpers and a printer, so that failing rows show readably. Both
 * tables share the column list from stockColumns and differ in the price and time types.
 * typedStockTable then retypes the name and change columns by index.
 */
#include "access_test_files.h"

#include <fstream>
#include <iterator>

namespace brindlow::transfer {

void PrintTo(const StockRow& row, std::ostream* out) {
  *out << "{";
  // Each field prints quoted, or as NULL when empty, followed by a space: a row of 600000 and an
  // empty field prints as {"600000" NULL }.
  for (const auto& field : row.fields) *out << (field ? "\"" + *field + "\"" : "NULL") << " ";
  *out << "}";
}

}  // namespace brindlow::transfer

namespace brindlow::testing {

namespace {

std::vector<JetColumn> stockColumns(JetType price, JetType time) {
  // Only id sets the third member, to true. The price type goes to both price columns and the time
  // type to the last column.
  return {{"id", JetType::Long, true}, {"股票代码", JetType::Text}, {"股票名称", JetType::Text},
          {"当前价格", price},         {"监控价格", price},         {"涨跌幅度", JetType::Text},
          {"交易所", JetType::Text},   {"最后操作时间", time}};
}

}  // namespace

JetTable textStockTable() {
  JetTable t{"股票", stockColumns(JetType::Text, JetType::Text), {}};
  t.rows = {
      {std::int64_t{1}, std::string("600000"), std::string("浦发银行"), std::string("10.5"),
       std::string("11"), std::monostate{}, std::string("上海证券交易所"),
       std::string("2017年5月13日9时5分3秒")},
      {std::int64_t{2}, std::string("000001"), std::string("平安银行"), std::monostate{},
       std::string("9.8"), std::monostate{}, std::string("深圳证券交易所"),
       std::string("2017年5月13日9时6分0秒")},
      // A gap in the numbering, as deleted rows leave; a name that the
      // compressed form stores in runs of one and two bytes.
      {std::int64_t{5}, std::string("300750"), std::string("宁德时代 CATL Ltd"), std::string("200"),
       std::string(""), std::monostate{}, std::string("深圳证券交易所"),
       std::string(250, 'x') + "长"},
  };
  return t;
}

JetTable typedStockTable() {
  JetTable t{"股票", stockColumns(JetType::Money, JetType::DateTime), {}};
  // These indices follow stockColumns: 2 is 股票名称 and 5 is 涨跌幅度.
  t.columns[2].type = JetType::Memo;
  t.columns[5].type = JetType::Double;
  // At the same scale, 35000 reads as 3.5 and -10000 as -1.
  t.rows = {
      // 12.3456 in ten-thousandths; 13 May 2017 09:05:03 as an OLE date.
      {std::int64_t{1}, std::string("601288"), std::string("农业银行"), std::int64_t{123456},
       std::int64_t{35000}, 1.5, std::string("上海证券交易所"),
       42868.0 + (9 * 3600 + 5 * 60 + 3) / 86400.0},
      {std::int64_t{2}, std::string("000002"), std::string("万科Ａ"), std::monostate{},
       std::int64_t{-10000}, std::monostate{}, std::string("深圳证券交易所"), std::monostate{}},
  };
  return t;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // trunc replaces any earlier file, and the binary mode writes the bytes with no newline
  // translation.
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as empty.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace brindlow::testing
