#pragma once
// The values of table 股票 as the store sees them: how SQLite holds a value,
// the kind of value a column holds by its declared type, the text that
// readText gives for a value of each kind, and what a written text becomes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/values/text.h"

namespace brindlow::store {

// SQLite's storage classes.
enum class Storage { Null, Integer, Real, Text, Blob };

struct StoredValue {
  Storage storage = Storage::Null;
  std::int64_t integer = 0;  // Integer
  double real = 0;           // Real
  std::string bytes;         // Text: UTF-8 up to its first zero byte; Blob: the bytes

  static StoredValue ofInteger(std::int64_t value);
  static StoredValue ofReal(double value);
  static StoredValue ofText(std::string utf8);
  static StoredValue ofBlob(std::string bytes);
  bool operator==(const StoredValue&) const = default;
};

// The kind of value a column holds, from its declared type.
enum class ValueKind {
  // Types the store names (TEXT, MEMO, VARCHAR, INTEGER, COUNTER, BYTE,
  // SINGLE, DOUBLE, DECIMAL, CURRENCY, DATETIME, YESNO, BLOB, OLEOBJECT ...).
  Text,
  Integer,
  Byte,
  Single,
  Double,
  Decimal,
  Currency,
  DateTime,
  YesNo,
  Blob,
  // No declared type (also an expression of a view): by how SQLite stored
  // the value.
  Untyped,
  // Any other declared type, by the affinity SQLite gives it ("VARCHAR2(10)"
  // holds text, "INTEGER UNSIGNED" integers, "GEOMETRY" numbers). A value
  // that the form of its affinity cannot show is "UN_KNOW".
  TextAffinity,
  IntegerAffinity,
  RealAffinity,
  NumericAffinity,
  BlobAffinity,
};

// The kind of a declared column type as SQLite reports it ("DECIMAL(10, 2)");
// the empty text for none.
ValueKind kindOfDeclaredType(std::string_view declared);

// What readText gives for a value that the form of its kind cannot show.
inline constexpr std::string_view kUnknownText = "UN_KNOW";

// The text (code page 936) that readText gives for a value in a column of the
// kind. NULL is the empty text in every kind. A value that does not fit a
// named kind (a word in a DOUBLE column) shows as SQLite stored it.
//   Text, TextAffinity  the stored text; a number as SQLite writes it
//   Integer, Byte       nearest integer, halves to even: "-42"
//   Single              "%.4f" of the number as a float: "2.5000"
//   Double, Decimal     "%.8f": "12.30000000"
//   Currency            ten-thousandths, as OLE's VarBstrFromCy: "1234.5679"
//   DateTime            "2017-05-13 09:05:03" from a date-time text, an OLE
//                       date or a Julian day number
//   YesNo               "TRUE" or "FALSE"
//   Blob                "[BLOB]"
//   Untyped             by storage: a REAL "%.8f", a blob "[BLOB]", else as stored
//   IntegerAffinity     as Integer; RealAffinity and NumericAffinity as Double;
//                       BlobAffinity a blob as Blob
Text textForm(ValueKind kind, const StoredValue& value);

// What a written non-empty text (UTF-8) becomes in a column of the kind, or
// nothing when a column of that kind cannot hold it (a word in an INTEGER
// column, 256 in a BYTE column). Texts for an affinity kind are stored as
// text, for SQLite to convert by the column's affinity.
std::optional<StoredValue> valueForWrite(ValueKind kind, std::string_view utf8);

}  // namespace brindlow::store
