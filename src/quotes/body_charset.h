#pragma once
// The quote services answer in GBK, and every record is parsed as GBK. A
// proxy, a mirror or the service itself may answer in UTF-8 instead (with
// `Content-Type: text/html; charset=utf-8`); read as GBK, a name with an odd
// number of UTF-8 bytes swallows the comma after it and shifts every field.
// Such a body is turned into GBK before anything looks at it.

#include <string_view>

#include "shell/values/text.h"

namespace brindlow {

// The charset parameter of a Content-Type header value, lower-cased and
// unquoted ("text/html; charset=UTF-8" -> "utf-8"); empty when there is none.
Text contentTypeCharset(std::string_view contentType);

// True for the charsets whose bytes the program reads as they come: none
// named, GBK and the names it goes by (gb2312, cp936, windows-936, euc-cn,
// x-gbk), its superset GB18030, and ASCII (a subset of all of them).
bool isGbkFamily(std::string_view charset);

// The body of a quote answer as GBK: a body whose Content-Type names a
// charset outside the GBK family is taken as UTF-8 and converted
// (characters GBK lacks, and bytes that are not UTF-8, become "?"), and so
// is one that begins with the UTF-8 byte-order mark, which is dropped. Any
// other body is returned unchanged, byte for byte.
Bytes quoteBodyAsGbk(const Bytes& body, std::string_view contentType);

}  // namespace brindlow
