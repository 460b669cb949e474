#include "quotes/quote_panel.h"

#include <QObject>

#include "quotes/market.h"
#include "quotes/quote_fetch.h"
#include "quotes/quote_record.h"
#include "shell/logging.h"
#include "shell/main_window.h"
#include "shell/message_box.h"
#include "shell/qt_text.h"
#include "shell/values/codepage.h"
#include "shell/values/datetime.h"
#include "shell/values/number.h"
#include "watchlist/stock_schema.h"
#include "watchlist/watch_list_commands.h"

namespace brindlow {

namespace {

// The View of a window whose answer is awaited. A new View replaces it: the
// panel shows the share asked for last.
class PendingView : public QObject {
 public:
  explicit PendingView(MainWindow& window) : QObject(&window) {
    setObjectName(QStringLiteral("pendingView"));
  }
  static PendingView& of(MainWindow& window) {
    auto* found =
        window.findChild<PendingView*>(QStringLiteral("pendingView"), Qt::FindDirectChildrenOnly);
    return found != nullptr ? *found : *new PendingView(window);
  }
  PendingFetch fetch;
};

void showQuote(MainWindow& w, const QuoteRecord& r);

// Single precision where the figures pass through a 32-bit float.
Number throughSingle(Number x) { return static_cast<Number>(static_cast<float>(x)); }

}  // namespace

void viewQuote(MainWindow& w) {
  const Text code = textOf(*w.编辑框_股票代号);
  const std::optional<Market> market = resolveMarket(code);
  if (!market) {
    showMessage(gbk("只支持沪深A股"));
    return;
  }
  // Set before the fetch: it stays even if the quote is rejected.
  setCaption(*w.标签_上市所在地, market->exchangeName);

  // The window stays usable while the quote is on its way.
  const Text asked = market->prefix + code;
  PendingView::of(w).fetch = fetchQuote(market->prefix, code, [&w, asked](QuoteAnswer answer) {
    if (!answer.record) {
      qCWarning(lcQuotes).noquote()
          << "quote of" << toQString(asked) << "rejected:" << QString::fromStdString(answer.why);
      showMessage(gbk("对不起，获取股票信息错误，请检查股票代码。"), gbk("错误："),
                  MessageIcon::Error);
      return;
    }
    showQuote(w, *answer.record);
  });
}

namespace {

void showQuote(MainWindow& w, const QuoteRecord& r) {
  const Number price = toNumber(r[3]);
  const Number close = toNumber(r[2]);
  const Number volume = toNumber(r[8]);
  const Number turnover = toNumber(r[9]);

  setText(*w.编辑框_股票名称, r[0]);
  setText(*w.编辑框_今开盘, r[1]);
  setText(*w.编辑框_昨收盘, r[2]);
  setText(*w.编辑框_当前价, r[3]);
  setText(*w.编辑框_最高价, r[4]);
  setText(*w.编辑框_最低价, r[5]);
  setText(*w.编辑框_涨跌, numberToText(price - close));
  setText(*w.编辑框_涨跌幅, numberToText(roundTo(throughSingle(price - close) / close * 100, 2)));
  setText(*w.编辑框_成交量, numberToText(roundTo(throughSingle(volume / 100), 0)));
  setText(*w.编辑框_成交额, numberToText(roundTo(throughSingle(turnover / 10000), 2)));

  // Two independent tests; when neither holds the boxes keep their colour.
  TextBox* coloured[] = {w.编辑框_当前价, w.编辑框_涨跌, w.编辑框_涨跌幅};
  if (nearlyGreater(price, close)) {
    for (TextBox* box : coloured) box->setTextColour(kRed);
  }
  if (nearlyLess(price, close)) {
    for (TextBox* box : coloured) box->setTextColour(kBlue);
  }
}

}  // namespace

void addQuoteToWatchList(MainWindow& w) {
  StockStore& store = w.数据库;
  store.addNew();
  store.writeText(stockFieldName(StockField::Code), textOf(*w.编辑框_股票代号));
  store.writeText(stockFieldName(StockField::Name), textOf(*w.编辑框_股票名称));
  store.writeText(stockFieldName(StockField::CurrentPrice), textOf(*w.编辑框_当前价));
  store.writeText(stockFieldName(StockField::WatchedPrice), textOf(*w.编辑框_监控价格));
  store.writeText(stockFieldName(StockField::Exchange), captionOf(*w.标签_上市所在地));
  store.writeText(stockFieldName(StockField::LastChanged), timeToText(currentTime()));
  store.saveRecord();
  refreshWatchList(w);
}

}  // namespace brindlow
