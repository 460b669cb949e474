#pragma once
// A small writer of Access (Jet 4) database files, for tests that need real
// ones: page 0 with its RC4-masked header, the catalogue MSysObjects on page
// 2, and for each table a definition page, its usage maps and its rows on
// data pages. Written from the publicly documented file format (mdbtools'
// HACKING.md); no indexes, no long-value pages, text in UCS-2 or Jet 4's
// compressed form.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace brindlow::testing {

enum class JetType : std::uint8_t {
  Byte = 0x02,
  Int = 0x03,
  Long = 0x04,
  Money = 0x05,  // ten-thousandths in a 64-bit integer
  Float = 0x06,
  Double = 0x07,
  DateTime = 0x08,  // an OLE automation date
  Text = 0x0A,
  Ole = 0x0B,   // long binary; only ever NULL here
  Memo = 0x0C,  // stored inline in the row
};

struct JetColumn {
  std::string name;  // UTF-8
  JetType type = JetType::Text;
  bool autoNumber = false;  // a Long numbered by the engine
};

// NULL, a UTF-8 text, an integer (Byte, Int, Long, Money) or a real (Float,
// Double, DateTime).
using JetValue = std::variant<std::monostate, std::string, std::int64_t, double>;

struct JetTable {
  std::string name;  // UTF-8
  std::vector<JetColumn> columns;
  std::vector<std::vector<JetValue>> rows;
};

struct JetOptions {
  // Texts that are shorter so are stored in Jet 4's compressed form.
  bool compressText = true;
};

// The bytes of a Jet 4 database holding the tables.
std::string writeJet4Database(const std::vector<JetTable>& tables, const JetOptions& options = {});

}  // namespace brindlow::testing
