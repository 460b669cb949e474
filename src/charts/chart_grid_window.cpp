#include "charts/chart_grid_window.h"

#include <QApplication>
#include <memory>

#include "charts/enlarged_chart_window.h"
#include "quotes/http.h"
#include "quotes/market.h"
#include "shell/logging.h"
#include "shell/qt_text.h"
#include "shell/values/codepage.h"

namespace brindlow {

namespace {

struct ChartPlace {
  const char* name;
  int left, top;
};

// Chart 1 sits three pixels lower than the rest of its row, as laid out.
constexpr std::array<ChartPlace, ChartGridWindow::kChartCount> kCharts{{
    {"画板_行情图", 8, 11},
    {"画板_行情图1", 312, 8},
    {"画板_行情图2", 616, 8},
    {"画板_行情图3", 920, 8},
    {"画板_行情图4", 8, 194},
    {"画板_行情图5", 312, 194},
    {"画板_行情图6", 616, 194},
    {"画板_行情图7", 920, 194},
    {"画板_行情图8", 8, 378},
    {"画板_行情图9", 312, 378},
    {"画板_行情图10", 616, 378},
    {"画板_行情图11", 920, 378},
}};

QLabel* makeLabel(QWidget* parent, const char* name, QPoint at, const char* caption) {
  auto* label = new QLabel(QString::fromUtf8(caption), parent);
  label->setObjectName(QString::fromUtf8(name));
  label->setGeometry(QRect(at, QSize(128, 16)));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(false);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QFont font = label->font();
  font.setPixelSize(16);
  label->setFont(font);
  label->setAutoFillBackground(true);  // white on black
  QPalette pal = label->palette();
  pal.setColor(QPalette::Window, Qt::black);
  pal.setColor(QPalette::WindowText, Qt::white);
  label->setPalette(pal);
  return label;
}

}  // namespace

ChartGridWindow::ChartGridWindow(WatchListGrid& grid)
    : Window(QString::fromUtf8("分时线窗口"), kOuterSize), 时钟_刷新分时图(this), grid_(&grid) {
  setObjectName(QStringLiteral("chartGridWindow"));
  时钟_刷新分时图.setObjectName(QString::fromUtf8("时钟_刷新分时图"));
  buildControls();
  connect(&时钟_刷新分时图, &Timer::tick, this, &ChartGridWindow::refreshCharts);
}

void ChartGridWindow::buildControls() {
  ChartCanvas** members[] = {&画板_行情图,  &画板_行情图1, &画板_行情图2,  &画板_行情图3,
                             &画板_行情图4, &画板_行情图5, &画板_行情图6,  &画板_行情图7,
                             &画板_行情图8, &画板_行情图9, &画板_行情图10, &画板_行情图11};
  for (std::size_t i = 0; i < kCharts.size(); ++i) {
    auto* canvas = new ChartCanvas(kChartSize, PictureLayout::CentredFit, this);
    canvas->setObjectName(QString::fromUtf8(kCharts[i].name));
    canvas->move(kCharts[i].left, kCharts[i].top);
    const Integer number = static_cast<Integer>(i) + 1;
    connect(canvas, &ChartCanvas::doubleClicked, this,
            [this, number] { requestEnlargedChart(number); });
    charts_[i] = canvas;
    *members[i] = canvas;
  }

  标签_昨收盘 = makeLabel(this, "标签_昨收盘", {48, 418}, "昨收盘:");
  标签_今开盘 = makeLabel(this, "标签_今开盘", {186, 418}, "今开盘:");
  标签_今开盘->setVisible(false);
  标签_最高价 = makeLabel(this, "标签_最高价", {324, 418}, "最高价:");
  标签_最低价 = makeLabel(this, "标签_最低价", {464, 418}, "最低价:");
  编辑框_股票名称 = new TextBox(TextBox::Border::Sunken, kWhite, this);
  编辑框_股票名称->setObjectName(QString::fromUtf8("编辑框_股票名称"));
  编辑框_股票名称->place(48, 442, 544, 48);
  编辑框_股票名称->setText(QStringLiteral("*"));
  编辑框_股票名称->setReadOnly(true);
  编辑框_股票名称->setVisible(false);
  // The visible labels lie under charts 9 and 10, which cover them.
  for (QWidget* under : {static_cast<QWidget*>(标签_昨收盘), static_cast<QWidget*>(标签_今开盘),
                         static_cast<QWidget*>(标签_最高价), static_cast<QWidget*>(标签_最低价),
                         static_cast<QWidget*>(编辑框_股票名称)}) {
    under->lower();
  }
}

void ChartGridWindow::onCreated() { 时钟_刷新分时图.setPeriod(kRefreshPeriod); }

ChartCanvas* ChartGridWindow::chart(Integer number) const {
  if (number < 1 || number > kChartCount) return nullptr;
  return charts_[static_cast<std::size_t>(number - 1)];
}

void ChartGridWindow::refreshCharts() {
  if (refresh_) {
    tickWaiting_ = true;
    return;
  }
  WatchListGrid* grid = grid_.data();
  if (grid == nullptr) return;
  refresh_ = std::make_unique<Refresh>();
  const Integer rows = grid->rowCount();  // read once: the count of this refresh
  Text prefix;
  for (Integer i = 0; i < rows; ++i) {
    // A row of neither exchange keeps the prefix of the row before it.
    prefix = prefixForExchange(grid->cellText(i, kColumnExchange), prefix);
    refresh_->targets.push_back(prefix + grid->cellText(i, kColumnCode));
  }
  refresh_->fetches.resize(refresh_->targets.size());
  requestMore();
}

void ChartGridWindow::requestMore() {
  Refresh& refresh = *refresh_;
  while (refresh.inFlight < kFetchesAtOnce && refresh.next < refresh.targets.size()) {
    const std::size_t row = refresh.next++;
    if (refresh.hostDown) {
      // The service did not take a connection: the rows not yet asked for
      // fail at once rather than one connect time-out after another.
      show(row, {}, "not asked: the chart service could not be reached");
      continue;
    }
    ++refresh.inFlight;
    refresh.fetches[row] = fetchAsync(chartUrl("", refresh.targets[row]), HttpOptions{},
                                      [this, row](const FetchResult& result) {
                                        --refresh_->inFlight;
                                        if (result.outcome.unreachable()) refresh_->hostDown = true;
                                        show(row, result.body, result.outcome.describe());
                                        requestMore();
                                      });
  }
  if (refresh.inFlight == 0 && refresh.next == refresh.targets.size()) {
    refresh_.reset();
    emit refreshEnded();
    if (tickWaiting_) {
      tickWaiting_ = false;
      refreshCharts();
    }
  }
}

void ChartGridWindow::show(std::size_t row, const Bytes& picture, const std::string& how) {
  // Every row is fetched; only the first twelve have a chart to show it.
  const auto number = static_cast<Integer>(row) + 1;
  if (number > kChartCount) return;
  setCanvasPicture(*chart(number), picture);
  if (canvasPicture(*chart(number)).empty()) {
    qCWarning(lcCharts).noquote() << "chart" << number << "of" << toQString(refresh_->targets[row])
                                  << "left blank:" << QString::fromStdString(how);
  }
}

void ChartGridWindow::requestEnlargedChart(Integer number) {
  // The enlarged chart's modal loop runs from the application's queue once
  // the double-click has been delivered, not inside the canvas's handler:
  // this window can be closed and destroyed while the enlarged one is open,
  // and nothing of it or its canvas may be on the stack then. It still opens
  // modally over this window, which stays blocked until it is closed.
  QPointer<ChartGridWindow> charts(this);
  QMetaObject::invokeMethod(
      qApp,
      [charts, number] {
        // Closed before the queued opening came round (a close request
        // queued behind the double-click): nothing to enlarge over.
        if (charts == nullptr || !charts->isVisible()) return;
        selectedChart = number;
        showModal(EnlargedChartWindow::kKind,
                  [charts] { return std::make_unique<EnlargedChartWindow>(charts.data()); });
      },
      Qt::QueuedConnection);
}

void openChartGridWindow(WatchListGrid& grid) {
  showModal(ChartGridWindow::kKind, [&grid] { return std::make_unique<ChartGridWindow>(grid); });
}

}  // namespace brindlow
