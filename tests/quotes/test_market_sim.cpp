/*
 * Runs the market simulator as a separate process and checks that its quote, second-source and
 * chart answers take the public services' forms. It also checks that the program's parsers,
 * failure tests and fetchers read those answers. Most tests start it through fixedDay, so the seed
 * and clock, and with them every figure, are the same on each run. use() points the service
 * endpoints at a simulator for tests that go through fetchQuoteText or fetchChartImage; others
 * build URLs with sim.url and call httpGet or fetchWithStatus directly. Fault switches, given at
 * start or through /sim/faults, make the simulator refuse, cut, reset or delay its answers.
 */
#include <curl/curl.h>
#include <gif_lib.h>
#include <gmock/gmock.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "quotes/first_source.h"
#include "quotes/http.h"
#include "quotes/market.h"
#include "quotes/quote_record.h"
#include "quotes/second_source.h"
#include "quotes/service_endpoints.h"
#include "seam_guard.h"
#include "shell/values/codepage.h"
#include "shell/values/number.h"
#include "support_http_server.h"

namespace brindlow {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::MarketSimProcess;

std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A GET that also tells the status (0: no answer), which deciding on a
// source failure needs and httpGet does not give.
struct Fetched {
  long status = 0;
  Bytes body;
};

// A bare libcurl GET. The body is collected through a write callback, and the response code is
// read afterwards whatever perform returned. The 10-second total bound keeps a stuck simulator
// from hanging the test. If curl_easy_init fails, the result is status 0 with an empty body.
Fetched fetchWithStatus(const std::string& url) {
  Fetched fetched;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return fetched;
  // The unary plus turns the captureless lambda into a plain function pointer, which the variadic
  // curl_easy_setopt needs for CURLOPT_WRITEFUNCTION. Returning size × count tells curl that every
  // byte was taken.
  auto append = +[](char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<Bytes*>(out)->insert(static_cast<Bytes*>(out)->end(), data, data + size * count);
    return size * count;
  };
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &fetched.body);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 10'000L);
  // A transfer cut short still has the status it began with; no answer has 0.
  curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &fetched.status);
  curl_easy_cleanup(curl);
  return fetched;
}

// A fixed clock keeps the simulated day the same on every run.
std::vector<std::string> fixedDay(std::vector<std::string> more = {}) {
  // Extra switches go after these, and the tests that change the seed rely on its value sitting at
  // index 1.
  std::vector<std::string> args{"--seed", "7", "--time", "10:15:00", "--date", "2026-12-11"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

struct GifSize {
  int width = 0;
  int height = 0;
};

// Decodes the whole picture, so that a broken stream fails here too.
std::optional<GifSize> decodeGif(const Bytes& bytes) {
  struct Reader {
    const Bytes& bytes;
    std::size_t at = 0;
  } reader{bytes};
  // giflib reads through this callback. It copies from the reader's position, never past the end
  // of the bytes, and returns fewer than asked at the end.
  auto read = [](GifFileType* gif, GifByteType* out, int length) {
    auto& r = *static_cast<Reader*>(gif->UserData);
    const std::size_t n =
        std::min<std::size_t>(static_cast<std::size_t>(length), r.bytes.size() - r.at);
    std::memcpy(out, r.bytes.data() + r.at, n);
    r.at += n;
    return static_cast<int>(n);
  };
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, read, &error);
  if (gif == nullptr) return std::nullopt;
  std::optional<GifSize> size;
  // DGifSlurp decodes every image, so a size comes back only when the whole stream decodes and
  // holds at least one image; SWidth and SHeight are the logical screen size.
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 1) size = GifSize{gif->SWidth, gif->SHeight};
  DGifCloseFile(gif, &error);
  return size;
}

class MarketSim : public ::testing::Test {
 protected:
  void use(const MarketSimProcess& sim) { seams.pointServicesAt(sim.port()); }
  testing::SeamGuard seams;
};

// For every share and index, field 0 must be the GBK name and fields 1 to 5 must be positive, with
// field 5 ≤ field 3 ≤ field 4. Field 8 must be positive, and fields 30 to 32 must come from the
// fixed clock. Afterwards, the simulator's first output line must be the request line that
// fetchQuoteText sent.
TEST_F(MarketSim, QuotesParseToTheSharesRecords) {
  MarketSimProcess sim(BRINDLOW_MARKET_SIM, fixedDay());
  use(sim);
  const struct {
    const char* code;
    const char* name;
  } shares[] = {
      {"601288", "农业银行"}, {"000001", "上证指数"}, {"399001", "深证成指"},
      {"000002", "万科Ａ"},   {"600519", "贵州茅台"}, {"300750", "宁德时代"},
  };
  for (const auto& share : shares) {
    SCOPED_TRACE(share.code);
    const std::optional<Market> market = resolveMarket(share.code);
    ASSERT_TRUE(market.has_value());
    const auto record = parseQuoteRecord(fetchQuoteText(market->prefix, share.code));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ((*record)[0], gbk(share.name));
    for (int field : {1, 2, 3, 4, 5}) EXPECT_GT(toNumber((*record)[field]), 0) << field;
    EXPECT_LE(toNumber((*record)[5]), toNumber((*record)[3]));
    EXPECT_LE(toNumber((*record)[3]), toNumber((*record)[4]));
    EXPECT_GT(toNumber((*record)[8]), 0);
    EXPECT_EQ((*record)[30], "2026-12-11");
    EXPECT_EQ((*record)[31], "10:15:00");
    EXPECT_EQ((*record)[32], "00");
  }
  ASSERT_TRUE(sim.waitForOutputLines(1, std::chrono::seconds(5)));
  EXPECT_EQ(sim.outputLines().front(), "GET /list=sh601288 HTTP/1.0");
  EXPECT_EQ(sim.stop(), 0);
}

TEST_F(MarketSim, AnswersLikeThePublicService) {
  MarketSimProcess sim(BRINDLOW_MARKET_SIM, fixedDay());
  // One request for four codes gets one newline-ended line per code. The last code's trailing
  // space goes out unencoded, since httpGet sends the path as given.
  const std::string body = textOf(httpGet(sim.url("/list=sh601288,sz000002,sh600999,sh60000 ")));
  const std::vector<std::string> lines = [&] {
    std::vector<std::string> out;
    for (std::size_t at = 0, end; (end = body.find('\n', at)) != std::string::npos; at = end + 1)
      out.push_back(body.substr(at, end - at));
    return out;
  }();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].rfind("var hq_str_sh601288=\"" + gbk("农业银行") + ",", 0), 0u);
  EXPECT_THAT(lines[0], ::testing::EndsWith(",00,\";"));  // Shanghai: a trailing comma
  EXPECT_EQ(lines[1].rfind("var hq_str_sz000002=\"" + gbk("万科Ａ") + ",", 0), 0u);
  EXPECT_THAT(lines[1], ::testing::EndsWith(":00,00\";"));  // Shenzhen: none
  // An unknown code and the code with a trailing space both get an empty record, which
  // parseQuoteRecord rejects.
  EXPECT_EQ(lines[2], "var hq_str_sh600999=\"\";");
  EXPECT_EQ(lines[3], "var hq_str_sh60000 =\"\";");
  EXPECT_FALSE(parseQuoteRecord(Bytes(lines[2].begin(), lines[2].end())));

  EXPECT_THAT(textOf(httpGet(sim.url("/nothing/here"))), HasSubstr("404 Not Found"));
}

// Two processes with the same seed and clock give byte-identical answers, and changing only the
// seed's value makes the answer differ.
TEST_F(MarketSim, SameSeedAndClockSameDay) {
  const std::string target = "/list=sh601288,sz000002,sh000001";
  MarketSimProcess first(BRINDLOW_MARKET_SIM, fixedDay());
  MarketSimProcess again(BRINDLOW_MARKET_SIM, fixedDay());
  std::vector<std::string> otherSeed = fixedDay();
  otherSeed[1] = "8";
  MarketSimProcess other(BRINDLOW_MARKET_SIM, otherSeed);
  const Bytes day = httpGet(first.url(target));
  EXPECT_EQ(httpGet(again.url(target)), day);
  EXPECT_NE(httpGet(other.url(target)), day);
}

// Each call starts its own simulator without a date switch and changes only the time. Field 8
// grows from 09:45 to 14:30 and field 3 changes, while field 1 stays the same all day. At 12:10,
// field 3 and the time stamp stay where they were at 11:30:00.
TEST_F(MarketSim, PricesMoveWithTheTimeOfDay) {
  auto at = [](const char* time) {
    MarketSimProcess sim(BRINDLOW_MARKET_SIM, {"--seed", "7", "--time", time});
    auto record = parseQuoteRecord(httpGet(sim.url("/list=sh600519")));
    EXPECT_TRUE(record.has_value()) << time;
    return record.value_or(QuoteRecord{});
  };
  const QuoteRecord morning = at("09:45:00");
  const QuoteRecord afternoon = at("14:30:00");
  const QuoteRecord lunch = at("12:10:00");
  const QuoteRecord morningClose = at("11:30:00");
  EXPECT_LT(toNumber(morning[8]), toNumber(afternoon[8]));  // volume grows
  EXPECT_NE(morning[3], afternoon[3]);
  EXPECT_EQ(morning[1], afternoon[1]);   // one opening price a day
  EXPECT_EQ(lunch[3], morningClose[3]);  // no trading at lunch
  EXPECT_EQ(lunch[31], "11:30:00");
}

TEST_F(MarketSim, ChartIsA545By300Gif) {
  MarketSimProcess sim(BRINDLOW_MARKET_SIM, fixedDay());
  use(sim);
  // Both a known and an unknown code must decode as a GIF with a 545 by 300 screen. The size check
  // comes first, so the signature comparison has bytes to read.
  for (const char* code : {"601288", "999999"}) {  // unknown codes get an empty frame
    SCOPED_TRACE(code);
    const Bytes gif = fetchChartImage("sh", code);
    ASSERT_GE(gif.size(), 6u);
    EXPECT_EQ(textOf(Bytes(gif.begin(), gif.begin() + 3)), "GIF");
    const auto size = decodeGif(gif);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, 545);
    EXPECT_EQ(size->height, 300);
  }
}

struct FaultCase {
  std::vector<std::string> switches;
  bool accepted;
  // The expected body is checked by substring only, or for emptiness when this is null.
  const char* bodyHolds;  // nullptr: the body is empty
};

// Each case starts a fresh simulator with one set of switches and fetches sh601288 through
// fetchQuoteText. A cut-short body still holds the start of the record but is rejected. Rejecting
// 601288, even in a list, refuses it, while rejecting another code leaves it accepted.
TEST_F(MarketSim, FaultSwitches) {
  const FaultCase cases[] = {
      {{"--fault-404"}, false, "404 Not Found"},
      {{"--cut-short"}, false, "var hq_str_sh601288=\""},
      {{"--reset"}, false, nullptr},
      {{"--d-field"}, true, ",00,D|"},
      {{"--reject", "601288,sz000002"}, false, "var hq_str_sh601288=\""},
      {{"--reject", "600000"}, true, ",00,\";"},
      {{"--require-referer"}, true, ",00,\";"},  // fetchQuoteText sends the referrer
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.switches));
    MarketSimProcess sim(BRINDLOW_MARKET_SIM, fixedDay(c.switches));
    use(sim);
    const Bytes body = fetchQuoteText("sh", "601288");
    EXPECT_EQ(parseQuoteRecord(body).has_value(), c.accepted);
    if (c.bodyHolds == nullptr) {
      EXPECT_THAT(body, IsEmpty());
    } else {
      EXPECT_THAT(textOf(body), HasSubstr(c.bodyHolds));
    }
  }
}

// httpGet sends no Referer, so the simulator answers with its refusal body, after the 300 ms
// delay. Then /sim/faults clears both switches and rejects 601288. That answer still names the
// variable but does not parse, while sz000002 still does.
TEST_F(MarketSim, RefererRequiredAndDelayedAnswers) {
  MarketSimProcess sim(BRINDLOW_MARKET_SIM, fixedDay({"--require-referer", "--delay-ms", "300"}));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(textOf(httpGet(sim.url("/list=sh601288"))), "Kinsoku jikou desu!");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  // The switches can be changed while it runs.
  EXPECT_THAT(textOf(httpGet(sim.url("/sim/faults?require-referer=0&delay-ms=0&reject=601288"))),
              HasSubstr("reject=601288"));
  EXPECT_THAT(textOf(httpGet(sim.url("/list=sh601288"))), HasSubstr("var hq_str_sh601288=\""));
  EXPECT_FALSE(parseQuoteRecord(httpGet(sim.url("/list=sh601288"))));
  EXPECT_TRUE(parseQuoteRecord(httpGet(sim.url("/list=sz000002"))));
}

// Counts the "~" separators between the first quote and the first `";` after it, plus one; when
// that pair is missing, the count is 0. For example, "a~b~c" gives 3.
std::size_t fieldCount(const Bytes& answer) {
  const std::string text = textOf(answer);
  const std::size_t open = text.find('"');
  const std::size_t close = text.find("\";", open);
  if (open == std::string::npos || close == std::string::npos) return 0;
  return static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(open),
                                             text.begin() + static_cast<std::ptrdiff_t>(close),
                                             '~')) +
         1;
}

// Each code's second-source answer must have 88 fields and parse as a record. The listed fields
// must equal the first source's text exactly, and fields 1 to 29 must equal it as numbers, with
// none empty.
TEST_F(MarketSim, SecondSourceGivesTheFirstSourcesFigures) {
  MarketSimProcess sim(BRINDLOW_MARKET_SIM, fixedDay());
  // Shares and indices of both markets, at the same fixed moment.
  for (const char* code :
       {"sh601288", "sz000002", "sh600519", "sz300750", "sh000001", "sz399001", "sz002150"}) {
    SCOPED_TRACE(code);
    const Bytes secondAnswer = httpGet(sim.url(std::string("/q=") + code));
    EXPECT_EQ(fieldCount(secondAnswer), 88u);
    const SecondSourceAnswer second = parseSecondSourceRecord(secondAnswer);
    ASSERT_EQ(second.outcome, SecondSourceOutcome::Record);
    const auto first = parseQuoteRecord(httpGet(sim.url(std::string("/list=") + code)));
    ASSERT_TRUE(first.has_value());
    // What the program reads as the same texts ("3.41" becomes "3.410"),
    // and every number as the same number (the turnover is to the fen at
    // the first source, to the yuan at the second).
    for (std::size_t i : {0u, 1u, 2u, 3u, 4u, 5u, 8u, 30u, 31u, 32u}) {
      EXPECT_EQ(second.record[i], (*first)[i]) << i;
    }
    for (std::size_t i = 1; i < 30; ++i) {
      EXPECT_EQ(toNumber(second.record[i]), toNumber((*first)[i])) << i;
      EXPECT_FALSE(second.record[i].empty()) << i;
    }
  }
  // An unknown code gets the none_match line, read as UnknownCode.
  const Bytes unknown = httpGet(sim.url("/q=sh600999"));
  EXPECT_EQ(textOf(unknown), "v_pv_none_match=\"1\";\n");
  EXPECT_EQ(parseSecondSourceRecord(unknown).outcome, SecondSourceOutcome::UnknownCode);
  // In a two-code answer, the none_match line's newline sits at the last index of the one-code
  // answer, so the first code's answer comes unchanged and the none_match line follows it
  // directly.
  EXPECT_EQ(textOf(httpGet(sim.url("/q=sh601288,sh600999"))).find("\nv_pv_none_match=\"1\";\n"),
            textOf(httpGet(sim.url("/q=sh601288"))).size() - 1);
}

// What the services really send: a suspended share, records before the open,
// the Shanghai index's volume in lots, the second form's field 35 with 37
// rounded, and a switch that answers in UTF-8.
TEST_F(MarketSim, TheRealitiesOfBothServices) {
  // Splits on "~" from just after the first quote up to the next quote. The vector starts with one
  // empty field, so n separators give n + 1 fields.
  auto fields = [](const Bytes& answer) {
    const std::string text = textOf(answer);
    const std::size_t open = text.find('"');
    std::vector<std::string> out(1);
    for (std::size_t at = open + 1; at < text.size() && text[at] != '"'; ++at) {
      if (text[at] == '~') {
        out.emplace_back();
      } else {
        out.back() += text[at];
      }
    }
    return out;
  };
  MarketSimProcess sim(BRINDLOW_MARKET_SIM, fixedDay());
  // For the suspended share, fields 1, 3, 4 and 5 are zero while field 2 keeps 9.550, field 8 is 0
  // and field 32 is "03". In the second form, field 3 is 9.55 and field 40 is "S".
  const auto suspended = parseQuoteRecord(httpGet(sim.url("/list=sz002150")));
  ASSERT_TRUE(suspended.has_value());
  EXPECT_EQ((*suspended)[0], gbk("通润装备"));
  for (std::size_t i : {1u, 3u, 4u, 5u}) EXPECT_EQ((*suspended)[i], "0.000") << i;
  EXPECT_EQ((*suspended)[2], "9.550");
  EXPECT_EQ((*suspended)[8], "0");
  EXPECT_EQ((*suspended)[32], "03");
  const std::vector<std::string> s = fields(httpGet(sim.url("/q=sz002150")));
  ASSERT_EQ(s.size(), 88u);
  EXPECT_EQ(s[3], "9.55");  // the last price
  EXPECT_EQ(s[5], "0.00");
  EXPECT_EQ(s[35], "9.55/0/0");
  EXPECT_EQ(s[40], "S");

  const std::vector<std::string> share = fields(httpGet(sim.url("/q=sh601288")));
  const auto first = parseQuoteRecord(httpGet(sim.url("/list=sh601288")));
  ASSERT_TRUE(first.has_value());
  // Field 35 joins fields 3 and 6 with the whole-yuan part of the first source's field 9. Field 37
  // is that field 9 divided by 10,000 and rounded to a whole number.
  EXPECT_EQ(share[35],
            share[3] + "/" + share[6] + "/" + (*first)[9].substr(0, (*first)[9].find('.')));
  EXPECT_EQ(share[37].find('.'), std::string::npos);  // whole 10,000 yuan
  EXPECT_EQ(toNumber(share[37]), std::round(toNumber((*first)[9]) / 10000));

  // Shanghai's index counts lots at both, some 1,300 yuan a unit.
  const auto index = parseQuoteRecord(httpGet(sim.url("/list=sh000001")));
  ASSERT_TRUE(index.has_value());
  EXPECT_NEAR(toNumber((*index)[9]) / toNumber((*index)[8]), 1300, 1);
  // The second source's field 6 equals the first source's field 8 for the index.
  EXPECT_EQ(fields(httpGet(sim.url("/q=sh000001")))[6], (*index)[8]);

  // At 09:10 the first source has zero prices in fields 1, 3, 4 and 5 and a volume of 0. The
  // second source repeats field 4 in field 3 and leaves field 40 empty. At 09:26, field 3 has
  // become positive.
  MarketSimProcess early(BRINDLOW_MARKET_SIM, {"--seed", "7", "--time", "09:10:00"});
  const auto preOpen = parseQuoteRecord(httpGet(early.url("/list=sh601288")));
  ASSERT_TRUE(preOpen.has_value());
  for (std::size_t i : {1u, 3u, 4u, 5u}) EXPECT_EQ((*preOpen)[i], "0.000") << i;
  EXPECT_EQ((*preOpen)[8], "0");
  const std::vector<std::string> pre = fields(httpGet(early.url("/q=sh601288")));
  EXPECT_EQ(pre[3], pre[4]);  // the previous close as the last price
  EXPECT_EQ(pre[5], "0.00");
  EXPECT_EQ(pre[40], "");
  MarketSimProcess opened(BRINDLOW_MARKET_SIM, {"--seed", "7", "--time", "09:26:00"});
  const auto auction = parseQuoteRecord(httpGet(opened.url("/list=sh601288")));
  ASSERT_TRUE(auction.has_value());
  EXPECT_GT(toNumber((*auction)[3]), 0);  // the opening auction has traded

  // Both processes share the fixed day and --d-field, so they differ only in encoding. The UTF-8
  // one names utf-8 in Content-Type, and its body converted to GBK must equal the twin's bytes
  // exactly.
  MarketSimProcess utf8(BRINDLOW_MARKET_SIM, fixedDay({"--utf8", "--d-field"}));
  MarketSimProcess gbkTwin(BRINDLOW_MARKET_SIM, fixedDay({"--d-field"}));
  for (const char* target : {"/list=sz000858", "/q=sz000858"}) {
    SCOPED_TRACE(target);
    HttpOutcome outcome;
    const Bytes body = httpGet(utf8.url(target), {}, outcome);
    EXPECT_EQ(outcome.contentType, "text/html; charset=utf-8");
    EXPECT_THAT(textOf(body), HasSubstr("五粮液"));
    EXPECT_EQ(utf8ToGbk(textOf(body)), textOf(httpGet(gbkTwin.url(target))));
  }
  // Read as GBK, the name swallows a comma: the record is rejected, not shifted.
  EXPECT_FALSE(parseQuoteRecord(httpGet(utf8.url("/list=sz000858"))).has_value());
}

struct SourcesCase {
  std::vector<std::string> switches;
  const char* code;
  bool firstFails;
  long firstStatus;
  SecondSourceOutcome second;
};

// Each case starts a fresh simulator and fetches both sources with their statuses. The first
// source's status and failure decision are checked, and the second source's outcome through
// readSecondSourceAnswer. Neither first-source switch changes the second source. Cut-short, 404
// and reset faults fail both sources; a reset gives status 0.
TEST_F(MarketSim, SourceFaultSwitches) {
  using Outcome = SecondSourceOutcome;
  const SourcesCase cases[] = {
      {{}, "601288", false, 200, Outcome::Record},
      {{}, "600999", false, 200, Outcome::UnknownCode},  // the empty record is an answer
      {{"--first-source-403"}, "601288", true, 403, Outcome::Record},
      {{"--first-source-failed"}, "601288", true, 200, Outcome::Record},
      {{"--second-source-down"}, "601288", false, 200, Outcome::SourceFailure},
      {{"--first-source-403", "--second-source-down"}, "601288", true, 403, Outcome::SourceFailure},
      {{"--reject", "601288"}, "601288", false, 200, Outcome::Rejected},
      {{"--cut-short"}, "601288", true, 200, Outcome::SourceFailure},
      {{"--fault-404"}, "601288", true, 404, Outcome::SourceFailure},
      {{"--reset"}, "601288", true, 0, Outcome::SourceFailure},
  };
  for (const SourcesCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.switches) + " " + c.code);
    MarketSimProcess sim(BRINDLOW_MARKET_SIM, fixedDay(c.switches));
    const Fetched first = fetchWithStatus(sim.url(std::string("/list=sh") + c.code));
    EXPECT_EQ(first.status, c.firstStatus);
    EXPECT_EQ(isFirstSourceFailure(first.status, first.body), c.firstFails) << textOf(first.body);
    const Fetched second = fetchWithStatus(sim.url(std::string("/q=sh") + c.code));
    EXPECT_EQ(readSecondSourceAnswer(second.status, second.body).outcome, c.second);
  }

  // These are the exact refusal bodies the two first-source switches send, which
  // isFirstSourceFailure must treat as failures even under status 200.
  MarketSimProcess plain(BRINDLOW_MARKET_SIM, fixedDay({"--first-source-403"}));
  EXPECT_EQ(textOf(fetchWithStatus(plain.url("/list=sh601288")).body), "Kinsoku jikou desu!");
  MarketSimProcess failed(BRINDLOW_MARKET_SIM, fixedDay({"--first-source-failed"}));
  EXPECT_EQ(textOf(fetchWithStatus(failed.url("/list=sh601288")).body), "FAILED");
}

// One running process is switched through /sim/faults, whose reply echoes all three switches.
// After the second change, the first source still fails through its FAILED body while the second
// recovers. Clearing that switch lets the first source through as well.
TEST_F(MarketSim, SourceFaultsSwitchedWhileRunning) {
  MarketSimProcess sim(BRINDLOW_MARKET_SIM, fixedDay());
  auto firstFails = [&] {
    const Fetched f = fetchWithStatus(sim.url("/list=sh601288"));
    return isFirstSourceFailure(f.status, f.body);
  };
  auto secondOutcome = [&] {
    const Fetched f = fetchWithStatus(sim.url("/q=sh601288"));
    return readSecondSourceAnswer(f.status, f.body).outcome;
  };
  EXPECT_THAT(textOf(httpGet(sim.url("/sim/faults?first-source-403=1&second-source-down=1"))),
              HasSubstr("first-source-403=1 first-source-failed=0 second-source-down=1"));
  EXPECT_TRUE(firstFails());
  EXPECT_EQ(secondOutcome(), SecondSourceOutcome::SourceFailure);
  httpGet(sim.url("/sim/faults?first-source-403=0&first-source-failed=1&second-source-down=0"));
  EXPECT_TRUE(firstFails());
  EXPECT_EQ(secondOutcome(), SecondSourceOutcome::Record);
  httpGet(sim.url("/sim/faults?first-source-failed=0"));
  EXPECT_FALSE(firstFails());
}

// A 60-second delay holds the request. Waiting for the simulator's first output line makes sure
// SIGINT is sent while that request is in its delay. The process must then exit with code 0 within
// 5 seconds, before the client thread is joined.
TEST_F(MarketSim, StopsCleanlyOnSigint) {
  MarketSimProcess sim(BRINDLOW_MARKET_SIM, fixedDay({"--delay-ms", "60000"}));
  // A request held in its delay must not hold up the stop.
  std::thread slow([&] { httpGet(sim.url("/list=sh601288")); });
  ASSERT_TRUE(sim.waitForOutputLines(1, std::chrono::seconds(5)));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(sim.stop(SIGINT), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  slow.join();
}

}  // namespace
}  // namespace brindlow
