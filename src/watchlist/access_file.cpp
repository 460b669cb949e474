#include "watchlist/access_file.h"

#ifdef BRINDLOW_ACCESS_READER
#include <mdbtools.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/values/codepage.h"
#include "watchlist/stock_store_values.h"

namespace brindlow::transfer {

namespace {

namespace fs = std::filesystem;
using store::StoredValue;
using store::ValueKind;

// Page 0 of every Jet file: type 0, then 1, 0, 0, then the engine's name.
constexpr std::string_view kJetMagic{"\x00\x01\x00\x00Standard Jet DB", 19};
constexpr std::string_view kAceMagic{"\x00\x01\x00\x00Standard ACE DB", 19};

#ifdef BRINDLOW_ACCESS_READER
struct MdbCloser {
  void operator()(MdbHandle* mdb) const { mdb_close(mdb); }
};
struct TableFreer {
  void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};

std::int64_t littleEndian(const unsigned char* p, int size) {
  std::uint64_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | p[i];
  // Sign-extend from the width of the field.
  if (size < 8 && (value >> (size * 8 - 1)) != 0) value |= ~std::uint64_t{0} << (size * 8);
  return static_cast<std::int64_t>(value);
}

double doubleAt(const unsigned char* p) {
  double value = 0;
  std::memcpy(&value, p, sizeof value);  // little endian on every platform we build for
  return value;
}

float floatAt(const unsigned char* p) {
  float value = 0;
  std::memcpy(&value, p, sizeof value);
  return value;
}

std::string utf8Form(ValueKind kind, const StoredValue& value) {
  return gbkToUtf8(store::textForm(kind, value));
}

// The text form of a fixed-size value at p, len bytes, as the store shows a
// column of the same kind; nothing when its size does not fit the type.
std::optional<std::string> fixedValueText(int type, const unsigned char* p, int len) {
  switch (type) {
    case MDB_BYTE:
      if (len < 1) return std::nullopt;
      return std::to_string(static_cast<unsigned>(p[0]));
    case MDB_INT:
      if (len < 2) return std::nullopt;
      return std::to_string(littleEndian(p, 2));
    case MDB_LONGINT:
      if (len < 4) return std::nullopt;
      return std::to_string(littleEndian(p, 4));
    case MDB_MONEY:
      // Ten-thousandths of the unit in a 64-bit integer.
      if (len < 8) return std::nullopt;
      return utf8Form(ValueKind::Currency,
                      StoredValue::ofReal(static_cast<double>(littleEndian(p, 8)) / 10000.0));
    case MDB_FLOAT:
      if (len < 4) return std::nullopt;
      return utf8Form(ValueKind::Single, StoredValue::ofReal(floatAt(p)));
    case MDB_DOUBLE:
      if (len < 8) return std::nullopt;
      return utf8Form(ValueKind::Double, StoredValue::ofReal(doubleAt(p)));
    case MDB_DATETIME:
      // An OLE automation date: days since 30 December 1899.
      if (len < 8) return std::nullopt;
      return utf8Form(ValueKind::DateTime, StoredValue::ofReal(doubleAt(p)));
    default:
      return std::nullopt;
  }
}

bool readTable(MdbHandle* mdb, std::vector<StockRow>& rows, std::string& error) {
  if (!mdb_read_catalog(mdb, MDB_TABLE)) {
    error = "the list of tables cannot be read: the file is damaged";
    return false;
  }
  std::string tableName(kStockTable);
  std::unique_ptr<MdbTableDef, TableFreer> table(
      mdb_read_table_by_name(mdb, tableName.data(), MDB_TABLE));
  if (!table) {
    error = "the file has no table " + tableName;
    return false;
  }
  if (!mdb_read_columns(table.get())) {
    error = "the fields of table " + tableName + " cannot be read: the file is damaged";
    return false;
  }

  // Which column of the file feeds each of our fields.
  const unsigned columns = table->num_cols;
  std::array<int, kStockFields.size()> source{};
  source.fill(-1);
  for (unsigned c = 0; c < columns; ++c) {
    const auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, c));
    for (std::size_t f = 0; f < kStockFields.size(); ++f) {
      if (kStockFields[f] == column->name) source[f] = static_cast<int>(c);
    }
  }
  for (std::size_t f = 0; f < kStockFields.size(); ++f) {
    if (source[f] < 0) {
      error = "table " + tableName + " has no field " + std::string(kStockFields[f]);
      return false;
    }
  }

  const std::size_t bindSize = mdb->bind_size;
  std::vector<std::vector<char>> buffers(columns, std::vector<char>(bindSize + 1, '\0'));
  std::vector<int> lengths(columns, 0);
  for (unsigned c = 0; c < columns; ++c) {
    mdb_bind_column(table.get(), static_cast<int>(c + 1), buffers[c].data(), &lengths[c]);
  }
  mdb_rewind_table(table.get());

  while (mdb_fetch_row(table.get())) {
    StockRow row;
    for (std::size_t f = 0; f < kStockFields.size(); ++f) {
      const auto c = static_cast<unsigned>(source[f]);
      const auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, c));
      const int type = column->col_type;
      Field value;
      if (type == MDB_BOOL) {
        // A yes/no lives in the null mask: it is never NULL.
        const std::string bound(buffers[c].data());
        value = utf8Form(ValueKind::YesNo, StoredValue::ofInteger(bound == "0" ? 0 : 1));
      } else if (lengths[c] > 0) {
        if (type == MDB_TEXT || type == MDB_MEMO) {
          value = std::string(buffers[c].data(), static_cast<std::size_t>(lengths[c]));
        } else if (type == MDB_OLE || type == MDB_BINARY) {
          value = "[BLOB]";
        } else if (type == MDB_NUMERIC) {
          value = utf8Form(ValueKind::Double,
                           StoredValue::ofReal(std::strtod(buffers[c].data(), nullptr)));
        } else {
          const int start = column->cur_value_start;
          const int len = column->cur_value_len;
          if (start >= 0 && len > 0 &&
              static_cast<std::size_t>(start) + static_cast<std::size_t>(len) <=
                  sizeof mdb->pg_buf) {
            value = fixedValueText(type, mdb->pg_buf + start, len);
          }
          if (!value) value = std::string(store::kUnknownText);
        }
      }
      if (value && value->empty()) value.reset();  // an empty text is no value
      row.fields[f] = std::move(value);
    }
    row.line = static_cast<int>(rows.size() + 1);
    rows.push_back(std::move(row));
  }
  return true;
}

#endif  // BRINDLOW_ACCESS_READER

}  // namespace

bool hasJetHeader(std::string_view firstBytes) {
  return firstBytes.substr(0, kJetMagic.size()) == kJetMagic ||
         firstBytes.substr(0, kAceMagic.size()) == kAceMagic;
}

bool readAccessStocks(const fs::path& file, std::vector<StockRow>& rows, std::string& error) {
  rows.clear();
  {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      error = "cannot read the file";
      return false;
    }
    std::string first(kJetMagic.size(), '\0');
    in.read(first.data(), static_cast<std::streamsize>(first.size()));
    first.resize(static_cast<std::size_t>(in.gcount()));
    if (!hasJetHeader(first)) {
      error = "not an Access (Jet) database";
      return false;
    }
  }
#ifdef BRINDLOW_ACCESS_READER
  // Jet 3 stores texts in the code page of the machine that wrote them, and
  // libmdb assumes Windows-1252 unless told: the watch lists this program
  // reads come from Chinese Windows, whose code page is 936. A choice of the
  // user's own in the environment stays.
#ifdef _WIN32
  if (std::getenv("MDB_JET3_CHARSET") == nullptr) _putenv_s("MDB_JET3_CHARSET", "CP936");
#else
  setenv("MDB_JET3_CHARSET", "CP936", 0);
#endif
  const std::string path = file.string();
  std::unique_ptr<MdbHandle, MdbCloser> mdb(mdb_open(path.c_str(), MDB_NOFLAGS));
  if (!mdb) {
    error = "not a readable Access (Jet 3 or 4) database";
    return false;
  }
  mdb_set_boolean_fmt_numbers(mdb.get());
  if (!readTable(mdb.get(), rows, error)) {
    rows.clear();
    return false;
  }
  return true;
#else
  error =
      "this build reads no Access files: import it with brindlow-db on Linux, or save "
      "table 股票 from Access as CSV and import that";
  return false;
#endif
}

bool accessReaderBuilt() {
#ifdef BRINDLOW_ACCESS_READER
  return true;
#else
  return false;
#endif
}

}  // namespace brindlow::transfer
