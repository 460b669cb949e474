/*
 * Builds a whole Jet 4 database image in memory as a string of 4096-byte pages. writeJet4Database
 * puts a catalogue table in front of the caller's tables, then for each table adds a definition
 * page from definitionPage and one data page whose records come from rowBytes. Page 1 is filled
 * last, with the usage maps that each definition page points into. Text goes through utf16 and is
 * then stored either as plain UCS-2 or in compressed form, whichever textBytes finds shorter.
 * headerPage writes page 0 and masks part of it with rc4.
 */
#include "support_jet4_writer.h"

#include <array>
#include <cstring>
#include <stdexcept>

namespace brindlow::testing {

namespace {

// Every page is this size, including the header and map pages, and every in-page offset is written
// as 16 bits.
constexpr std::size_t kPage = 4096;

// Writes little-endian into bytes that must already exist, because operator[] does no bounds
// check; only the low 16 bits of v are kept.
void put16(std::string& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
// Low half first, so 0x00010203 is written as 03 02 01 00.
void put32(std::string& b, std::size_t at, std::uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}
// Grows the buffer by two bytes and then writes them in place.
void append16(std::string& b, std::uint32_t v) {
  b.append(2, '\0');
  put16(b, b.size() - 2, v);
}
// Appends the lowest `bytes` bytes of v, least significant first; 0x0102 with 3 gives 02 01 00.
void appendLittle(std::string& b, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// UTF-8 to UTF-16 code units (the Basic Multilingual Plane is enough here).
std::u16string utf16(const std::string& utf8) {
  std::u16string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    std::uint32_t code = c;
    std::size_t extra = 0;
    // The lead byte decides how many continuation bytes follow: none below 0xC0 (stray
    // continuation bytes are taken as characters), one for 0xC0–0xDF, two for 0xE0–0xEF; four-byte
    // sequences throw.
    if (c >= 0xF0) {
      throw std::invalid_argument("characters beyond the BMP are not written");
    } else if (c >= 0xE0) {
      code = c & 0x0Fu;
      extra = 2;
    } else if (c >= 0xC0) {
      code = c & 0x1Fu;
      extra = 1;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
      // Each continuation byte adds six bits. For E4 B8 AD: 0x4, then 0x138, then 0x4E2D. utf8.at
      // throws std::out_of_range on a truncated sequence.
      code = (code << 6) | (static_cast<unsigned char>(utf8.at(i + k)) & 0x3Fu);
    }
    out += static_cast<char16_t>(code);
    i += extra + 1;
  }
  return out;
}

// Two bytes per code unit, low byte first, with no byte-order mark.
std::string ucs2(const std::u16string& text) {
  std::string out;
  for (const char16_t c : text) appendLittle(out, c, 2);
  return out;
}

// Jet 4's compressed form: FF FE, then runs of one-byte characters (those
// below U+0100) and of two-byte ones, a zero byte between runs. A text with a
// character whose low byte is zero cannot be written so.
std::string compressed(const std::u16string& text) {
  std::string out = "\xFF\xFE";
  // Starts in one-byte mode after the marker, so a text that opens with small characters needs no
  // separator. For example, "aé中" gives FF FE 61 E9 00 2D 4E.
  bool oneByte = true;
  for (const char16_t c : text) {
    // An empty result means "cannot compress", and textBytes then falls back to UCS-2.
    if ((c & 0xFF) == 0) return {};
    const bool small = c < 0x100;
    if (small != oneByte) {
      out += '\0';
      oneByte = small;
    }
    if (small) {
      out += static_cast<char>(c);
    } else {
      appendLittle(out, c, 2);
    }
  }
  return out;
}

std::string textBytes(const std::string& utf8, bool compress) {
  const std::u16string text = utf16(utf8);
  std::string plain = ucs2(text);
  if (compress) {
    std::string packed = compressed(text);
    // The packed form is kept only if it is strictly shorter. "ab" is 4 bytes either way (61 00 62
    // 00 or FF FE 61 62), so UCS-2 is used. An empty text also stays empty, because the 2-byte
    // marker is never shorter.
    if (!packed.empty() && packed.size() < plain.size()) return packed;
  }
  return plain;
}

// Zero marks the variable-length types; isFixed and the row and definition layouts depend on this.
std::size_t fixedSize(JetType type) {
  switch (type) {
    case JetType::Byte:
      return 1;
    case JetType::Int:
      return 2;
    case JetType::Long:
    case JetType::Float:
      return 4;
    case JetType::Money:
    case JetType::Double:
    case JetType::DateTime:
      return 8;
    case JetType::Text:
    case JetType::Ole:
    case JetType::Memo:
      return 0;
  }
  // Reached only by a value that is none of the enumerators.
  return 0;
}

bool isFixed(JetType type) { return fixedSize(type) > 0; }

std::string fixedBytes(JetType type, const JetValue& value) {
  std::string out;
  // Real columns accept either a double or an integer converted to double. Float narrows to 4
  // bytes. Bytes are copied in the machine's own representation.
  if (type == JetType::Float || type == JetType::Double || type == JetType::DateTime) {
    const double d = std::holds_alternative<double>(value)
                         ? std::get<double>(value)
                         : static_cast<double>(std::get<std::int64_t>(value));
    if (type == JetType::Float) {
      const auto f = static_cast<float>(d);
      out.resize(4);
      std::memcpy(out.data(), &f, 4);
    } else {
      out.resize(8);
      std::memcpy(out.data(), &d, 8);
    }
    return out;
  }
  // Integers are cut to the column width in two's complement, so -1 in an Int column becomes FF
  // FF. A string given to a fixed column makes std::get throw std::bad_variant_access.
  appendLittle(out, static_cast<std::uint64_t>(std::get<std::int64_t>(value)),
               static_cast<int>(fixedSize(type)));
  return out;
}

// One row: column count, fixed values, variable values, their end, their
// offsets last to first, their count, and the null mask.
std::string rowBytes(const JetTable& table, const std::vector<JetValue>& values,
                     const JetOptions& options) {
  const std::size_t columns = table.columns.size();
  std::string row;
  // A row opens with its column count, then fixed columns in table order at the offsets that
  // definitionPage declares.
  append16(row, static_cast<std::uint32_t>(columns));
  std::vector<bool> present(columns, false);
  for (std::size_t c = 0; c < columns; ++c) {
    const JetType type = table.columns[c].type;
    if (!isFixed(type)) continue;
    // Values missing at the end of a short row count as NULL.
    const JetValue& v = c < values.size() ? values[c] : JetValue{};
    present[c] = !std::holds_alternative<std::monostate>(v);
    // A NULL fixed column still fills its width with zeros, so the fixed columns after it keep
    // their declared offsets.
    row += present[c] ? fixedBytes(type, v) : std::string(fixedSize(type), '\0');
  }
  std::vector<std::uint32_t> offsets;
  for (std::size_t c = 0; c < columns; ++c) {
    const JetType type = table.columns[c].type;
    if (isFixed(type)) continue;
    // The start offset is recorded even for NULL, so a NULL variable column reads as zero length,
    // since the next offset is equal to it.
    offsets.push_back(static_cast<std::uint32_t>(row.size()));
    const JetValue& v = c < values.size() ? values[c] : JetValue{};
    if (std::holds_alternative<std::monostate>(v)) continue;
    present[c] = true;
    // Non-NULL variable columns must hold strings; otherwise std::get throws.
    const std::string text = textBytes(std::get<std::string>(v), options.compressText);
    if (type == JetType::Memo) {
      // Inline long value: length, flag 0x80, no page pointer.
      appendLittle(row, text.size(), 3);
      row += '\x80';
      row.append(8, '\0');
    }
    row += text;
  }
  if (!offsets.empty()) {
    // The end offset lets a reader find the length of the last variable column. Example for
    // columns {Long, Text} with values {5, "ab"}: count, 4 bytes, text at 6 (4 bytes), then end
    // 10, offset 6, count 1, mask 0x03, which is 17 bytes in all.
    append16(row, static_cast<std::uint32_t>(row.size()));  // end of the variable data
    for (auto it = offsets.rbegin(); it != offsets.rend(); ++it) append16(row, *it);
    append16(row, static_cast<std::uint32_t>(offsets.size()));
  }
  // One bit per column, bit c%8 of byte c/8, set only for non-NULL values.
  std::string mask((columns + 7) / 8, '\0');
  for (std::size_t c = 0; c < columns; ++c) {
    if (present[c]) mask[c / 8] = static_cast<char>(mask[c / 8] | (1 << (c % 8)));
  }
  return row + mask;
}

// A data page (type 1) of the table whose definition is on tdefPage.
std::string dataPage(std::uint32_t tdefPage, const std::vector<std::string>& rows) {
  // Rows are packed from the end of the page downwards, while the offset table grows up from byte
  // 14.
  std::string page(kPage, '\0');
  page[0] = 0x01;
  page[1] = 0x01;
  put32(page, 4, tdefPage);
  put16(page, 12, static_cast<std::uint32_t>(rows.size()));
  std::size_t end = kPage;
  std::size_t used = 14 + 2 * rows.size();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Throws std::length_error once the rows and the offset table would overlap.
    if (rows[i].size() + used > end) throw std::length_error("rows do not fit one page");
    end -= rows[i].size();
    std::memcpy(page.data() + end, rows[i].data(), rows[i].size());
    put16(page, 14 + 2 * i, static_cast<std::uint32_t>(end));
  }
  // Stores the gap between the offset table and the lowest row. Two rows of 17 and 20 bytes sit at
  // 4079 and 4059, with used = 18, so the gap is 4041.
  put16(page, 2, static_cast<std::uint32_t>(end - used));
  return page;
}

// A type 0 usage map: the first page it covers, then a bit a page.
std::string usageMap(std::uint32_t first, std::uint32_t count) {
  // 64 bytes: the type byte stays 0, bytes 1–4 hold the first page, and bytes 5–63 give 472 page
  // bits. usageMap(3, 1) sets bit 0 of byte 5, which marks page 3.
  std::string map(64, '\0');
  put32(map, 1, first);
  for (std::uint32_t i = 0; i < count; ++i)
    map[5 + i / 8] = static_cast<char>(map[5 + i / 8] | (1 << (i % 8)));
  return map;
}

std::string definitionPage(const JetTable& table, bool system, std::uint32_t rows,
                           std::uint32_t nextAutoNumber, std::uint32_t usedMap,
                           std::uint32_t freeMap) {
  std::string page(kPage, '\0');
  page[0] = 0x02;
  page[1] = 0x01;
  std::uint32_t variable = 0;
  // The variable-column count has to match the offsets that rowBytes writes for each row.
  for (const auto& c : table.columns) variable += isFixed(c.type) ? 0 : 1;
  const auto columns = static_cast<std::uint32_t>(table.columns.size());
  put32(page, 16, rows);
  put32(page, 20, nextAutoNumber);
  page[24] = 0x01;
  page[40] = system ? 0x53 : 0x4E;
  put16(page, 41, columns);
  put16(page, 43, variable);
  put16(page, 45, columns);
  put32(page, 55, usedMap);
  put32(page, 59, freeMap);

  // Column descriptors of 25 bytes each start at offset 63, one per column in table order.
  std::size_t at = 63;
  std::uint32_t fixedOffset = 0;
  std::uint32_t variableIndex = 0;
  for (std::uint32_t i = 0; i < columns; ++i) {
    const JetColumn& c = table.columns[i];
    page[at] = static_cast<char>(c.type);
    put16(page, at + 5, i);
    put16(page, at + 9, i);
    std::uint8_t flags = 0x02;  // may be NULL
    if (isFixed(c.type)) {
      flags |= 0x01;
      // The running offset follows the same column order as rowBytes, so the declared positions
      // match the row bytes.
      put16(page, at + 21, fixedOffset);
      put16(page, at + 23, static_cast<std::uint32_t>(fixedSize(c.type)));
      fixedOffset += static_cast<std::uint32_t>(fixedSize(c.type));
    } else {
      // Variable columns are numbered in table order, which is the order of the offsets that
      // rowBytes records.
      put16(page, at + 7, variableIndex++);
      put16(page, at + 11, 0x0409);  // the "General" sort order
      page[at + 16] = 0x01;          // compressed Unicode allowed
      put16(page, at + 23, c.type == JetType::Text ? 510 : 0);
    }
    if (c.autoNumber) flags |= 0x04;
    page[at + 15] = static_cast<char>(flags);
    at += 25;
  }
  // The names follow all the descriptors, each as a 2-byte byte length and then
  // always-uncompressed UCS-2.
  for (const auto& c : table.columns) {
    const std::string name = ucs2(utf16(c.name));
    put16(page, at, static_cast<std::uint32_t>(name.size()));
    std::memcpy(page.data() + at + 2, name.data(), name.size());
    at += 2 + name.size();
  }
  put16(page, at, 0xFFFF);  // no usage maps of single columns
  at += 2;
  // The definition length is counted from offset 8 to the end of the written data.
  put32(page, 8, static_cast<std::uint32_t>(at - 8));
  // The rest of the page is reported as free.
  put16(page, 2, static_cast<std::uint32_t>(kPage - at));
  return page;
}

// RC4, with which page 0 hides part of its header.
void rc4(std::string& bytes, std::size_t from, std::size_t length,
         const std::array<std::uint8_t, 4>& key) {
  // Standard RC4: a key schedule, then a keystream XORed in place over [from, from + length).
  // Running it twice with the same key gives back the input.
  std::array<std::uint8_t, 256> s{};
  for (int i = 0; i < 256; ++i) s[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  std::uint8_t j = 0;
  for (std::size_t i = 0; i < 256; ++i) {
    j = static_cast<std::uint8_t>(j + s[i] + key[i % key.size()]);
    std::swap(s[i], s[j]);
  }
  std::uint8_t a = 0;
  std::uint8_t b = 0;
  for (std::size_t n = 0; n < length; ++n) {
    a = static_cast<std::uint8_t>(a + 1);
    b = static_cast<std::uint8_t>(b + s[a]);
    std::swap(s[a], s[b]);
    bytes[from + n] = static_cast<char>(static_cast<std::uint8_t>(bytes[from + n]) ^
                                        s[static_cast<std::uint8_t>(s[a] + s[b])]);
  }
}

std::string headerPage() {
  std::string page(kPage, '\0');
  page[1] = 0x01;
  const char engine[] = "Standard Jet DB";
  std::memcpy(page.data() + 4, engine, sizeof engine);
  put32(page, 0x14, 1);       // Jet 4
  put16(page, 0x3C, 1252);    // code page of the engine's own texts
  put32(page, 0x3E, 0);       // no database key: pages are not encrypted
  put16(page, 0x6E, 0x0409);  // sort order "General"
  // Masks the 128 bytes from 0x18, which leaves the version at 0x14 readable. This must come after
  // all the plain values above are written.
  rc4(page, 0x18, 128, {0xC7, 0xDA, 0x39, 0x6B});
  return page;
}

}  // namespace

std::string writeJet4Database(const std::vector<JetTable>& userTables, const JetOptions& options) {
  // Page 0 header, page 1 the usage maps, then for each table (the catalogue
  // first, on page 2 where readers look for it) its definition and one data
  // page.
  JetTable catalogue{"MSysObjects",
                     {{"Id", JetType::Long},
                      {"ParentId", JetType::Long},
                      {"Name", JetType::Text},
                      {"Type", JetType::Int},
                      {"Flags", JetType::Long},
                      {"LvProp", JetType::Ole}},
                     {}};
  std::vector<const JetTable*> tables{&catalogue};
  for (const auto& t : userTables) tables.push_back(&t);
  // Table i has its definition on page 2 + 2i and its data on the next page. The catalogue uses
  // pages 2 and 3, and the first user table uses 4 and 5.
  const auto tdefPage = [](std::size_t index) { return static_cast<std::uint32_t>(2 + 2 * index); };
  // The catalogue lists itself first, then one row per user table, each with its definition page
  // as Id.
  catalogue.rows.push_back({std::int64_t{tdefPage(0)}, std::int64_t{0}, std::string("MSysObjects"),
                            std::int64_t{1}, std::int64_t{static_cast<std::int32_t>(0x80000002)},
                            std::monostate{}});
  for (std::size_t i = 1; i < tables.size(); ++i) {
    catalogue.rows.push_back({std::int64_t{tdefPage(i)}, std::int64_t{0}, tables[i]->name,
                              std::int64_t{1}, std::int64_t{0}, std::monostate{}});
  }

  std::vector<std::string> maps;
  // Page 1 is a placeholder until every table's maps have been collected.
  std::vector<std::string> pages{headerPage(), std::string()};
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const JetTable& t = *tables[i];
    const std::uint32_t data = tdefPage(i) + 1;
    // The index of this table's "used" map within page 1; its "free" map is the next row.
    const auto usedRow = static_cast<std::uint32_t>(maps.size());
    // The used map marks the single data page, and the free map marks no pages.
    maps.push_back(usageMap(data, 1));
    maps.push_back(usageMap(data, 0));
    // One more than the largest integer in any autoNumber column, and at least 1; values 3 and 7
    // give 8.
    std::uint32_t nextAuto = 1;
    for (std::size_t c = 0; c < t.columns.size(); ++c) {
      if (!t.columns[c].autoNumber) continue;
      for (const auto& r : t.rows) {
        if (c < r.size() && std::holds_alternative<std::int64_t>(r[c])) {
          nextAuto =
              std::max(nextAuto, static_cast<std::uint32_t>(std::get<std::int64_t>(r[c]) + 1));
        }
      }
    }
    pages.push_back(definitionPage(t, i == 0, static_cast<std::uint32_t>(t.rows.size()), nextAuto,
                                   (1u << 8) | usedRow, (1u << 8) | (usedRow + 1)));
    std::vector<std::string> rows;
    for (const auto& r : t.rows) rows.push_back(rowBytes(t, r, options));
    pages.push_back(dataPage(tdefPage(i), rows));
  }
  // The maps become the rows of a data page with table page 0; too many tables make dataPage
  // throw.
  pages[1] = dataPage(0, maps);

  std::string file;
  // The file is 4096 × (2 + 2 × (user tables + 1)) bytes.
  for (const auto& p : pages) file += p;
  return file;
}

}  // namespace brindlow::testing
