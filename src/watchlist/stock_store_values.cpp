/*
 * Maps a column's declared type to a ValueKind and converts between stored values and texts.
 * kindOfDeclaredType normalises the declared type and looks it up in a fixed table of named types;
 * anything unlisted falls back to SQLite's affinity rules on the raw declared text. textForm turns
 * a StoredValue into GBK text by kind: named kinds fall back to the stored form when their own
 * format fails, and affinity kinds fall back to kUnknownText. valueForWrite goes the other way,
 * from UTF-8 text to the value to bind, and refuses text the kind cannot hold. Parsing and
 * formatting of numbers, yes/no words, currency and date-times are delegated to the
 * stock_store_parse.h helpers.
 */
#include "watchlist/stock_store_values.h"

#include <sqlite3.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <utility>

#include "shell/values/codepage.h"
#include "watchlist/stock_store_parse.h"

namespace brindlow::store {

namespace {

// ---------------------------------------------------------------- kinds

// "varchar( 255 )" -> "VARCHAR", "double  precision" -> "DOUBLE PRECISION".
std::string normalisedTypeName(std::string_view declared) {
  std::string out;
  bool space = false;
  int depth = 0;
  // Everything inside parentheses is skipped, nested ones included, so "DECIMAL(10, 2)" gives
  // "DECIMAL".
  for (char c : declared) {
    if (c == '(') ++depth;
    if (depth > 0) {
      if (c == ')') --depth;
      continue;
    }
    // A run of spaces becomes one space, written only when a further character follows. Leading
    // and trailing spaces vanish, so " double  precision " gives "DOUBLE PRECISION".
    if (isAsciiSpace(c)) {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += asciiUpper(c);
  }
  return out;
}

// A table entry matches only when the whole normalised name equals it; "VARCHAR2" matches no
// entry.
struct NamedType {
  std::string_view name;
  ValueKind kind;
};

// The types the store names, with the names Access, ODBC and SQL give them.
constexpr NamedType kNamedTypes[] = {
    {"TEXT", ValueKind::Text},
    {"MEMO", ValueKind::Text},
    {"CHAR", ValueKind::Text},
    {"VARCHAR", ValueKind::Text},
    {"NCHAR", ValueKind::Text},
    {"NVARCHAR", ValueKind::Text},
    {"CHARACTER", ValueKind::Text},
    {"CHARACTER VARYING", ValueKind::Text},
    {"VARYING CHARACTER", ValueKind::Text},
    {"NATIVE CHARACTER", ValueKind::Text},
    {"CLOB", ValueKind::Text},
    {"LONGTEXT", ValueKind::Text},
    {"LONGCHAR", ValueKind::Text},
    {"NTEXT", ValueKind::Text},
    {"STRING", ValueKind::Text},
    {"INTEGER", ValueKind::Integer},
    {"INT", ValueKind::Integer},
    {"LONG", ValueKind::Integer},
    {"COUNTER", ValueKind::Integer},
    {"AUTOINCREMENT", ValueKind::Integer},
    {"IDENTITY", ValueKind::Integer},
    {"SMALLINT", ValueKind::Integer},
    {"SHORT", ValueKind::Integer},
    {"INT2", ValueKind::Integer},
    {"INT4", ValueKind::Integer},
    {"INT8", ValueKind::Integer},
    {"INTEGER2", ValueKind::Integer},
    {"INTEGER4", ValueKind::Integer},
    {"INTEGER8", ValueKind::Integer},
    {"MEDIUMINT", ValueKind::Integer},
    {"BIGINT", ValueKind::Integer},
    {"UNSIGNED BIG INT", ValueKind::Integer},
    {"BYTE", ValueKind::Byte},
    {"TINYINT", ValueKind::Byte},
    {"INTEGER1", ValueKind::Byte},
    {"SINGLE", ValueKind::Single},
    {"REAL4", ValueKind::Single},
    {"FLOAT4", ValueKind::Single},
    {"IEEESINGLE", ValueKind::Single},
    {"DOUBLE", ValueKind::Double},
    {"DOUBLE PRECISION", ValueKind::Double},
    {"FLOAT", ValueKind::Double},
    {"FLOAT8", ValueKind::Double},
    {"REAL", ValueKind::Double},
    {"IEEEDOUBLE", ValueKind::Double},
    {"NUMBER", ValueKind::Double},
    {"DECIMAL", ValueKind::Decimal},
    {"NUMERIC", ValueKind::Decimal},
    {"DEC", ValueKind::Decimal},
    {"CURRENCY", ValueKind::Currency},
    {"MONEY", ValueKind::Currency},
    {"SMALLMONEY", ValueKind::Currency},
    {"DATETIME", ValueKind::DateTime},
    {"DATE", ValueKind::DateTime},
    {"TIME", ValueKind::DateTime},
    {"TIMESTAMP", ValueKind::DateTime},
    {"YESNO", ValueKind::YesNo},
    {"BOOLEAN", ValueKind::YesNo},
    {"BOOL", ValueKind::YesNo},
    {"BIT", ValueKind::YesNo},
    {"LOGICAL", ValueKind::YesNo},
    {"BLOB", ValueKind::Blob},
    {"OLEOBJECT", ValueKind::Blob},
    {"LONGBINARY", ValueKind::Blob},
    {"BINARY", ValueKind::Blob},
    {"VARBINARY", ValueKind::Blob},
    {"IMAGE", ValueKind::Blob},
    {"GENERAL", ValueKind::Blob},
};

// SQLite's own reading of a declared type (the rules of "Determination Of
// Column Affinity"), in their order: "FLOATING POINT" holds integers.
ValueKind affinityOf(std::string_view declared) {
  // The whole declared text, parentheses included, is uppercased and searched for substrings in
  // the order shown; the first hit wins. "TEXTBLOB" gives TextAffinity because CHAR, CLOB and TEXT
  // are tested before BLOB. "GEOMETRY" matches nothing and gives NumericAffinity.
  std::string upper;
  for (char c : declared) upper += asciiUpper(c);
  const auto has = [&upper](std::string_view part) {
    return upper.find(part) != std::string::npos;
  };
  if (has("INT")) return ValueKind::IntegerAffinity;
  if (has("CHAR") || has("CLOB") || has("TEXT")) return ValueKind::TextAffinity;
  if (has("BLOB")) return ValueKind::BlobAffinity;
  if (has("REAL") || has("FLOA") || has("DOUB")) return ValueKind::RealAffinity;
  return ValueKind::NumericAffinity;
}

// ---------------------------------------------------------------- text forms

std::optional<Numeric> numericOf(const StoredValue& v) {
  // Texts go through parseNumber; blobs and NULL are not numbers.
  switch (v.storage) {
    case Storage::Integer:
      return Numeric{true, v.integer, 0};
    case Storage::Real:
      return Numeric{false, 0, v.real};
    case Storage::Text:
      return parseNumber(v.bytes);
    default:
      return std::nullopt;
  }
}

std::optional<bool> yesNoOf(const StoredValue& v) {
  // A text is read only as a yes/no word and is never parsed as a number; a number counts as yes
  // when it is nonzero.
  if (v.storage == Storage::Text) return parseYesNo(v.bytes);
  if (auto n = numericOf(v)) return realOf(*n) != 0;
  return std::nullopt;
}

Text fixedDecimals(double x, int decimals) {
  char small[64];
  // snprintf returns the length it needed, so a value that overflows the small buffer gets a
  // second pass. For example, 1e300 with 8 decimals needs over 300 characters; the second pass
  // writes into a buffer of that length plus the terminator, which is then trimmed. A negative
  // return gives the empty text.
  const int n = std::snprintf(small, sizeof small, "%.*f", decimals, x);
  if (n < 0) return {};
  const auto length = static_cast<std::size_t>(n);
  if (length < sizeof small) return Text(small, length);
  Text big(length + 1, '\0');
  std::snprintf(big.data(), big.size(), "%.*f", decimals, x);
  big.resize(length);
  return big;
}

// The value as SQLite itself writes it as text: the form of a text column,
// and the fallback for a value that does not fit the kind of its column.
Text storedText(const StoredValue& v) {
  switch (v.storage) {
    case Storage::Integer:
      return std::to_string(v.integer);
    case Storage::Real: {
      char out[40];
      // SQLite's own printf with 15 significant digits; the ! flag keeps a decimal point on whole
      // numbers, so 2.0 gives "2.0" and not "2".
      sqlite3_snprintf(sizeof out, out, "%!.15g", v.real);
      return Text(out);
    }
    case Storage::Text:
      // Text is stored as UTF-8, while callers get code page 936.
      return utf8ToGbk(v.bytes);
    case Storage::Blob:
      return "[BLOB]";
    case Storage::Null:
      break;
  }
  return {};
}

std::optional<Text> integerText(const StoredValue& v) {
  auto n = numericOf(v);
  // Nothing comes back when the value is not a number or when roundedInteger gives nothing for it.
  auto i = n ? roundedInteger(*n) : std::nullopt;
  if (!i) return std::nullopt;
  return std::to_string(*i);
}

std::optional<Text> realText(const StoredValue& v, int decimals, bool single) {
  auto n = numericOf(v);
  if (!n) return std::nullopt;
  double x = realOf(*n);
  // The float round trip happens only when the magnitude fits a float. Larger values, infinities
  // and NaN print unchanged, since the comparison is false for all of them.
  if (single && std::fabs(x) <= FLT_MAX) x = static_cast<double>(static_cast<float>(x));
  return fixedDecimals(x, decimals);
}

std::optional<Text> currencyTextOf(const StoredValue& v) {
  auto n = numericOf(v);
  auto units = n ? currencyUnits(*n) : std::nullopt;
  if (!units) return std::nullopt;
  return currencyText(*units);
}

std::optional<Text> dateTimeTextOf(const StoredValue& v) {
  std::optional<CivilTime> t;
  // A stored text is parsed as a date-time, while a number is taken as a serial day count through
  // civilFromSerial.
  if (v.storage == Storage::Text) {
    t = parseDateTime(v.bytes);
  } else if (auto n = numericOf(v)) {
    t = civilFromSerial(realOf(*n));
  }
  if (!t) return std::nullopt;
  return dateTimeText(*t);
}

// A named kind shows a value that does not fit it as stored; an affinity kind
// shows nothing it cannot read.
Text orStored(std::optional<Text> text, const StoredValue& v) {
  return text ? std::move(*text) : storedText(v);
}

Text orUnknown(std::optional<Text> text) { return text ? std::move(*text) : Text(kUnknownText); }

}  // namespace

StoredValue StoredValue::ofInteger(std::int64_t value) {
  StoredValue v;
  v.storage = Storage::Integer;
  v.integer = value;
  return v;
}

StoredValue StoredValue::ofReal(double value) {
  StoredValue v;
  v.storage = Storage::Real;
  v.real = value;
  return v;
}

StoredValue StoredValue::ofText(std::string utf8) {
  StoredValue v;
  v.storage = Storage::Text;
  v.bytes = std::move(utf8);
  return v;
}

StoredValue StoredValue::ofBlob(std::string bytes) {
  StoredValue v;
  v.storage = Storage::Blob;
  v.bytes = std::move(bytes);
  return v;
}

ValueKind kindOfDeclaredType(std::string_view declared) {
  const std::string name = normalisedTypeName(declared);
  // A declared type that is empty or only parentheses and spaces normalises to nothing and counts
  // as Untyped.
  if (name.empty()) return ValueKind::Untyped;
  for (const NamedType& type : kNamedTypes) {
    if (type.name == name) return type.kind;
  }
  // The affinity rules get the raw declared text, not the normalised one.
  return affinityOf(declared);
}

Text textForm(ValueKind kind, const StoredValue& v) {
  // NULL is checked before the kind, so it is the empty text for every kind, Blob and BlobAffinity
  // included.
  if (v.storage == Storage::Null) return {};
  switch (kind) {
    case ValueKind::Text:
    case ValueKind::TextAffinity:
      return storedText(v);
    case ValueKind::Integer:
    case ValueKind::Byte:
      return orStored(integerText(v), v);
    case ValueKind::Single:
      return orStored(realText(v, 4, true), v);
    case ValueKind::Double:
    case ValueKind::Decimal:
      return orStored(realText(v, 8, false), v);
    case ValueKind::Currency:
      return orStored(currencyTextOf(v), v);
    case ValueKind::DateTime:
      return orStored(dateTimeTextOf(v), v);
    case ValueKind::YesNo: {
      const auto b = yesNoOf(v);
      return b ? Text(*b ? "TRUE" : "FALSE") : storedText(v);
    }
    case ValueKind::Blob:
      return "[BLOB]";
    case ValueKind::Untyped:
      // Only a REAL is reformatted: 2.5 gives "2.50000000", while the integer 3 stays "3".
      return v.storage == Storage::Real ? fixedDecimals(v.real, 8) : storedText(v);
    case ValueKind::IntegerAffinity:
      return orUnknown(integerText(v));
    case ValueKind::RealAffinity:
    case ValueKind::NumericAffinity:
      return orUnknown(realText(v, 8, false));
    case ValueKind::BlobAffinity:
      // Only a blob shows as "[BLOB]"; any other stored class in such a column shows kUnknownText.
      return v.storage == Storage::Blob ? Text("[BLOB]") : Text(kUnknownText);
  }
  // Reached only for a kind value outside the enumerators.
  return Text(kUnknownText);
}

std::optional<StoredValue> valueForWrite(ValueKind kind, std::string_view utf8) {
  switch (kind) {
    case ValueKind::Text:
    case ValueKind::Untyped:
    case ValueKind::TextAffinity:
    case ValueKind::IntegerAffinity:
    case ValueKind::RealAffinity:
    case ValueKind::NumericAffinity:
    case ValueKind::BlobAffinity:
      // The text is kept as given. SQLite then applies the column's affinity on insert, so "12" in
      // an integer-affinity column is stored as an integer.
      return StoredValue::ofText(std::string(utf8));
    case ValueKind::Integer:
    case ValueKind::Byte: {
      auto n = parseNumber(utf8);
      auto i = n ? roundedInteger(*n) : std::nullopt;
      // BYTE accepts only 0 to 255 after rounding: "256" and "-1" give nothing.
      if (!i || (kind == ValueKind::Byte && (*i < 0 || *i > 255))) return std::nullopt;
      return StoredValue::ofInteger(*i);
    }
    case ValueKind::Single:
    case ValueKind::Double:
    case ValueKind::Decimal: {
      auto n = parseNumber(utf8);
      if (!n) return std::nullopt;
      double x = realOf(*n);
      if (kind == ValueKind::Single) {
        // A magnitude beyond the float range is refused rather than stored as infinity. Otherwise
        // the float-rounded value is stored as REAL, so reading it back as Single shows the same
        // digits.
        if (std::fabs(x) > FLT_MAX) return std::nullopt;
        x = static_cast<double>(static_cast<float>(x));
      }
      return StoredValue::ofReal(x);
    }
    case ValueKind::Currency: {
      auto n = parseNumber(utf8);
      auto units = n ? currencyUnits(*n) : std::nullopt;
      if (!units) return std::nullopt;
      // Stored as REAL after rounding to whole currency units, so the stored value has no more
      // decimals than the currency form shows.
      return StoredValue::ofReal(static_cast<double>(*units) / static_cast<double>(kCurrencyScale));
    }
    case ValueKind::DateTime: {
      auto t = parseDateTime(utf8);
      if (!t) return std::nullopt;
      return StoredValue::ofText(dateTimeText(*t));  // ASCII: the same bytes in GBK and UTF-8
    }
    case ValueKind::YesNo: {
      auto b = parseYesNo(utf8);
      if (!b) return std::nullopt;
      return StoredValue::ofInteger(*b ? 1 : 0);
    }
    case ValueKind::Blob:
      // Text never becomes blob bytes, so a Blob column is never written.
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace brindlow::store
