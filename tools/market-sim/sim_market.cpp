#include "sim_market.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "shell/values/codepage.h"

namespace brindlow::sim {

namespace {

struct ShareSpec {
  const char* code;
  const char* name;  // UTF-8 here, GBK in the records
  double previousClose;
  bool index;
  bool suspended = false;
};

// Real A shares and the two composite indices, with plausible closing prices,
// and a share that is suspended all day (as 002150 was on 2022-11-22).
constexpr ShareSpec kShares[] = {
    {"sh000001", "上证指数", 3250.1234, true}, {"sz399001", "深证成指", 10512.3456, true},
    {"sh600000", "浦发银行", 7.21, false},     {"sh600028", "中国石化", 5.93, false},
    {"sh600036", "招商银行", 33.15, false},    {"sh600276", "恒瑞医药", 45.62, false},
    {"sh600519", "贵州茅台", 1712.00, false},  {"sh600900", "长江电力", 23.48, false},
    {"sh601166", "兴业银行", 16.27, false},    {"sh601288", "农业银行", 3.44, false},
    {"sh601318", "中国平安", 45.10, false},    {"sh601398", "工商银行", 4.92, false},
    {"sh601857", "中国石油", 7.53, false},     {"sh601988", "中国银行", 3.61, false},
    {"sz000001", "平安银行", 11.05, false},    {"sz000002", "万科Ａ", 14.36, false},
    {"sz000333", "美的集团", 60.18, false},    {"sz000651", "格力电器", 38.40, false},
    {"sz000725", "京东方Ａ", 4.02, false},     {"sz000858", "五粮液", 148.70, false},
    {"sz002304", "洋河股份", 101.35, false},   {"sz002415", "海康威视", 32.56, false},
    {"sz002594", "比亚迪", 251.80, false},     {"sz300059", "东方财富", 15.22, false},
    {"sz300750", "宁德时代", 201.45, false},   {"sz002150", "通润装备", 9.55, false, true},
};

// splitmix64: small, fast and the same everywhere, so a seed gives the same day.
struct Random {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  // Box-Muller; one of the pair is enough here.
  double normal() {
    const double u = std::max(uniform(), 1e-300);
    return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * uniform());
  }
};

std::uint64_t hashCode(const std::string& code) {
  std::uint64_t h = 1469598103934665603ull;
  for (const unsigned char c : code) h = (h ^ c) * 1099511628211ull;
  return h;
}

double roundToTick(double value, double tick) { return std::round(value / tick) * tick; }

std::string format(const char* pattern, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, pattern, value);
  return buffer;
}

std::string formatInteger(std::int64_t value) { return std::to_string(value); }

std::string twoDigits(int value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d", value);
  return buffer;
}

std::string clockText(int secondsOfDay) {
  return twoDigits(secondsOfDay / 3600) + ":" + twoDigits(secondsOfDay / 60 % 60) + ":" +
         twoDigits(secondsOfDay % 60);
}

constexpr int kMorningOpen = 9 * 3600 + 30 * 60;
constexpr int kMorningClose = 11 * 3600 + 30 * 60;
constexpr int kAfternoonOpen = 13 * 3600;
constexpr int kAfternoonClose = 15 * 3600;
constexpr int kHalfSession = kMorningClose - kMorningOpen;

int secondsOfTick(int tick) {
  return tick <= kHalfSession ? kMorningOpen + tick : kAfternoonOpen + (tick - kHalfSession);
}

}  // namespace

SimulatedShare::SimulatedShare(std::string code, Text name, double previousClose, bool index,
                               std::uint64_t seed, bool suspended)
    : code_(std::move(code)),
      name_(std::move(name)),
      previousClose_(previousClose),
      index_(index),
      suspended_(suspended),
      price_(kSessionTicks + 1),
      high_(kSessionTicks + 1),
      low_(kSessionTicks + 1),
      volume_(kSessionTicks + 1),
      turnover_(kSessionTicks + 1),
      average_(kSessionTicks + 1) {
  Random random{seed ^ hashCode(code_)};
  const double tick = tickSize();
  // Daily price limit: 20 % on ChiNext (300...), 10 % elsewhere.
  const double limit = code_.rfind("sz300", 0) == 0 ? 0.20 : 0.10;
  const double top = previousClose_ * (1 + limit);
  const double bottom = previousClose_ * (1 - limit);
  const double dailyVolatility = index_ ? 0.012 : 0.025;
  const double step = dailyVolatility / std::sqrt(static_cast<double>(kSessionTicks));
  const double drift = random.normal() * dailyVolatility / kSessionTicks;  // the day's mood
  // Roughly 1 to 3 billion yuan a day per share; an index counts the shares
  // of its whole market, at some 13 yuan a share.
  constexpr double kIndexSharePrice = 13.0;
  const double sharesPerTick =
      (index_ ? 3e10 : 1e9 * (1 + 2 * random.uniform()) / previousClose_) / kSessionTicks;

  double fair = previousClose_ * (1 + std::clamp(random.normal() * 0.008, -0.03, 0.03));
  std::int64_t volume = 0;
  double turnover = 0;
  double weighted = 0;  // traded x price, for the average line
  for (int i = 0; i <= kSessionTicks; ++i) {
    if (i > 0) fair *= std::exp(drift + step * random.normal());
    fair = suspended_ ? previousClose_ : std::clamp(fair, bottom, top);
    const double price = roundToTick(fair, tick);
    // The opening auction trades more; the rest follows a noisy steady rate.
    const double factor = i == 0 ? 120.0 : 0.2 + 1.6 * random.uniform();
    std::int64_t traded = static_cast<std::int64_t>(sharesPerTick * factor);
    if (!index_) traded = traded / 100 * 100;  // whole lots
    if (suspended_) traded = 0;
    volume += traded;
    turnover += static_cast<double>(traded) * (index_ ? kIndexSharePrice : price);
    weighted += static_cast<double>(traded) * price;
    price_[i] = price;
    high_[i] = i == 0 ? price : std::max(high_[i - 1], price);
    low_[i] = i == 0 ? price : std::min(low_[i - 1], price);
    volume_[i] = volume;
    turnover_[i] = turnover;
    average_[i] = volume > 0 ? weighted / static_cast<double>(volume) : price;
  }
}

int SimulatedShare::clampTick(int tick) { return std::clamp(tick, 0, kSessionTicks); }

Snapshot SimulatedShare::at(int tick) const {
  const int t = clampTick(tick);
  return Snapshot{price_[0], previousClose_, price_[t],   high_[t],
                  low_[t],   volume_[t],     turnover_[t]};
}

double SimulatedShare::averageAt(int tick) const { return average_[clampTick(tick)]; }

MarketTime marketTime(int secondsOfDay, const std::string& date, bool alwaysOpen) {
  MarketTime time;
  time.date = date;
  const int s = std::clamp(secondsOfDay, 0, 24 * 3600 - 1);
  if (alwaysOpen) {
    time.tick = s % (kSessionTicks + 1);
    time.clock = clockText(secondsOfTick(time.tick));
  } else if (s < kMorningOpen) {
    time.tick = 0;
    time.preOpen = s < kMorningOpen - 5 * 60;
    time.clock = clockText(std::min(s, kMorningOpen - 5 * 60));  // the opening auction
  } else if (s <= kMorningClose) {
    time.tick = s - kMorningOpen;
    time.clock = clockText(s);
  } else if (s < kAfternoonOpen) {
    time.tick = kHalfSession;
    time.clock = clockText(kMorningClose);
  } else if (s <= kAfternoonClose) {
    time.tick = kHalfSession + (s - kAfternoonOpen);
    time.clock = clockText(s);
  } else {
    time.tick = kSessionTicks;
    time.clock = clockText(kAfternoonClose);
  }
  return time;
}

SimulatedMarket::SimulatedMarket(std::uint64_t seed) {
  for (const ShareSpec& listed : kShares) {
    shares_.emplace_back(listed.code, gbk(listed.name), listed.previousClose, listed.index, seed,
                         listed.suspended);
  }
}

const SimulatedShare* SimulatedMarket::find(const std::string& code) const {
  for (const SimulatedShare& share : shares_) {
    if (share.code() == code) return &share;
  }
  return nullptr;
}

namespace {

// The order book at a tick: five bids at and below the price, five asks above
// it, with volumes (shares, whole lots) drawn from the code and the tick so
// that they change as the day goes on. Indices have none.
struct OrderBook {
  std::array<double, 5> bidPrice{};
  std::array<std::int64_t, 5> bidVolume{};
  std::array<double, 5> askPrice{};
  std::array<std::int64_t, 5> askVolume{};
};

OrderBook orderBook(const SimulatedShare& share, const Snapshot& s, int tick) {
  OrderBook book;
  if (share.isIndex()) return book;
  Random random{hashCode(share.code()) ^ static_cast<std::uint64_t>(tick) * 7919};
  for (int level = 0; level < 5; ++level) {
    book.bidVolume[level] = static_cast<std::int64_t>(1 + random.uniform() * 2000) * 100;
    book.bidPrice[level] = s.price - level * share.tickSize();
  }
  for (int level = 0; level < 5; ++level) {
    book.askVolume[level] = static_cast<std::int64_t>(1 + random.uniform() * 2000) * 100;
    book.askPrice[level] = s.price + (level + 1) * share.tickSize();
  }
  return book;
}

// The turnover as the first source writes it, in yuan.
std::string turnoverText(const Snapshot& s) { return format("%.3f", s.turnover); }

// A non-negative plain decimal divided by 10^places, exactly, without
// trailing fractional zeros: ("12345.670", 4) -> "1.234567".
std::string shiftPointLeft(const std::string& decimal, int places) {
  const std::size_t point = decimal.find('.');
  std::string whole = decimal.substr(0, point);
  std::string fraction = point == std::string::npos ? std::string() : decimal.substr(point + 1);
  const std::size_t shift = static_cast<std::size_t>(places);
  if (whole.size() < shift) whole.insert(0, shift - whole.size(), '0');
  fraction.insert(0, whole, whole.size() - shift, shift);
  whole.erase(whole.size() - shift);
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
  // push_back, not = "0": after the erase GCC 12 takes assigning a literal
  // for an overlapping copy (-Wrestrict).
  if (whole.empty()) whole.push_back('0');
  fraction.erase(std::min(fraction.find_last_not_of('0') + 1, fraction.size()));
  return fraction.empty() ? whole : whole + "." + fraction;
}

std::string lots(std::int64_t shares) { return shiftPointLeft(formatInteger(shares), 2); }

std::string join(const std::vector<std::string>& fields, char delimiter) {
  std::string joined;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) joined += delimiter;
    joined += fields[i];
  }
  return joined;
}

std::string digitsOnly(const std::string& text) {
  std::string digits;
  for (const char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits;
}

// Whether the share has traded today by then, and the day's volume as each
// source counts it: shares at the first source, lots at the second, lots at
// both for a Shanghai index.
bool tradedToday(const SimulatedShare& share, const MarketTime& time) {
  return !share.isSuspended() && !time.preOpen;
}

bool isShanghaiIndex(const SimulatedShare& share) { return share.isIndex() && share.isShanghai(); }

std::string firstSourceVolume(const SimulatedShare& share, std::int64_t shares) {
  return formatInteger(isShanghaiIndex(share) ? shares / 100 : shares);
}

std::string secondSourceVolume(const SimulatedShare& share, std::int64_t shares) {
  return isShanghaiIndex(share) ? formatInteger(shares / 100) : lots(shares);
}

}  // namespace

Text quoteRecord(const SimulatedShare& share, const MarketTime& time, bool postCloseField,
                 bool truncated) {
  Snapshot s = share.at(time.tick);
  const bool traded = tradedToday(share, time);
  if (!traded) s = Snapshot{0, s.previousClose, 0, 0, 0, 0, 0};
  const char* priceFormat = share.isIndex() ? "%.4f" : "%.3f";
  auto price = [&](double value) { return format(priceFormat, value); };

  std::vector<std::string> fields{share.name(),   price(s.open), price(s.previousClose),
                                  price(s.price), price(s.high), price(s.low)};
  if (share.isIndex()) {
    // Indices have no order book: bid, ask and the ten pairs are zeros.
    fields.push_back("0");
    fields.push_back("0");
  } else if (!traded) {
    fields.push_back(price(0));
    fields.push_back(price(0));
  } else {
    fields.push_back(price(s.price));
    fields.push_back(price(s.price + share.tickSize()));
  }
  fields.push_back(firstSourceVolume(share, s.volume));
  fields.push_back(turnoverText(s));
  const OrderBook book = orderBook(share, s, time.tick);
  for (int side = 0; side < 2; ++side) {
    for (int level = 0; level < 5; ++level) {
      if (share.isIndex() || !traded) {
        fields.push_back("0");
        fields.push_back("0.000");
        continue;
      }
      fields.push_back(formatInteger(side == 0 ? book.bidVolume[level] : book.askVolume[level]));
      fields.push_back(price(side == 0 ? book.bidPrice[level] : book.askPrice[level]));
    }
  }
  fields.push_back(time.date);
  fields.push_back(time.clock);
  fields.push_back(share.isSuspended() ? "03" : "00");
  if (postCloseField) fields.push_back("D|0|0.000");
  if (truncated) fields.pop_back();

  Text record = join(fields, ',');
  if (share.isShanghai()) record += ',';
  return record;
}

Text secondSourceRecord(const SimulatedShare& share, const MarketTime& time, bool truncated) {
  Snapshot s = share.at(time.tick);
  const bool traded = tradedToday(share, time);
  // Before its first trade the service shows the last price (the previous
  // close) and zeros for the rest of the day's figures.
  if (!traded) s = Snapshot{0, s.previousClose, s.previousClose, 0, 0, 0, 0};
  // Shares with two decimals as the public service writes them (exact: the
  // tick is 0.01); indices keep the simulated four, so that both sources
  // give the same figures.
  const char* priceFormat = share.isIndex() ? "%.4f" : "%.2f";
  auto price = [&](double value) { return format(priceFormat, value); };
  auto twoPlaces = [](double value) { return format("%.2f", value); };
  const OrderBook book = traded ? orderBook(share, s, time.tick) : OrderBook{};
  const bool noBook = share.isIndex() || !traded;
  const std::string volume = secondSourceVolume(share, s.volume);
  const std::int64_t outerShares = s.volume / 200 * 100;
  const double limit = share.code().rfind("sz300", 0) == 0 ? 0.20 : 0.10;
  const std::string yuan = format("%.0f", s.turnover);

  std::vector<std::string> f;
  f.push_back(share.isShanghai() ? "1" : "51");
  f.push_back(share.name());
  f.push_back(share.code().substr(2));
  f.push_back(price(s.price));
  f.push_back(price(s.previousClose));
  f.push_back(price(s.open));
  f.push_back(volume);
  f.push_back(lots(outerShares));             // bought at the ask
  f.push_back(lots(s.volume - outerShares));  // sold at the bid
  for (int level = 0; level < 5; ++level) {
    f.push_back(noBook ? "0.00" : price(book.bidPrice[level]));
    f.push_back(lots(book.bidVolume[level]));
  }
  for (int level = 0; level < 5; ++level) {
    f.push_back(noBook ? "0.00" : price(book.askPrice[level]));
    f.push_back(lots(book.askVolume[level]));
  }
  f.push_back("");  // the latest trades
  f.push_back(digitsOnly(time.date) + digitsOnly(time.clock));
  f.push_back(twoPlaces(traded ? s.price - s.previousClose : 0));
  f.push_back(twoPlaces(traded ? (s.price - s.previousClose) / s.previousClose * 100 : 0));
  f.push_back(price(s.high));
  f.push_back(price(s.low));
  // The exact turnover is here, to the yuan; field 37 rounds it to whole
  // 10,000 yuan.
  f.push_back(price(s.price) + "/" + volume + "/" + yuan);
  f.push_back(volume);
  f.push_back(format("%.0f", s.turnover / 10000));
  f.push_back("0.35");                         // turnover rate, %
  f.push_back(share.isIndex() ? "" : "6.12");  // P/E
  f.push_back(share.isSuspended() ? "S" : "");
  f.push_back(price(s.high));
  f.push_back(price(s.low));
  f.push_back(twoPlaces((s.high - s.low) / s.previousClose * 100));  // amplitude, %
  f.push_back("2116.22");  // market values, 100 million yuan
  f.push_back("2116.22");
  f.push_back(share.isIndex() ? "" : "0.45");  // P/B
  f.push_back(price(roundToTick(s.previousClose * (1 + limit), share.tickSize())));
  f.push_back(price(roundToTick(s.previousClose * (1 - limit), share.tickSize())));
  // The rest of the service's 88 fields: ratios and codes Brindlow never reads.
  const std::string rest[] = {"0.83",
                              "-1206",
                              price(s.previousClose),
                              "",
                              "",
                              "",
                              "",
                              "1.01",
                              shiftPointLeft(yuan, 4),  // turnover in 10,000 yuan, exact
                              "2116.22",
                              "",
                              "GP-A",
                              "3.02",
                              "-1.23",
                              "5.78",
                              "4.22",
                              "-2.10",
                              "8.14",
                              "6.52",
                              "29352080397",
                              "29352080397",
                              "-24.19",
                              "4.65",
                              "29352080397",
                              "",
                              "",
                              "",
                              "",
                              "",
                              "CNY",
                              "0",
                              "",
                              "",
                              "-12",
                              "",
                              "",
                              "0.00",
                              "0",
                              ""};
  static_assert(sizeof rest / sizeof rest[0] == kSecondSourceFields - 49);  // 49 so far
  f.insert(f.end(), std::begin(rest), std::end(rest));
  if (truncated) f.resize(30);
  return join(f, '~');
}

}  // namespace brindlow::sim
