/*
 * Sets up chart window tests against a loopback HTTP server whose handler answers each request
 * with a 545 x 300 solid-colour PNG chosen from the request target and the current round, so a
 * canvas's bytes show which row's chart it holds. The constructor points the chart endpoint at
 * that server and the quote endpoint at a closed loopback port. Tests fill grid_ with addRow and
 * steer the handler through setRound, setAnswering and setDelay, which share mutex_ with the
 * handler. They then read the request targets that reached the server through targets().
 */
#pragma once
// The chart windows over the main window's grid and a loopback chart service
// that answers each request with a picture of its own.

#include <gmock/gmock.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <map>
#include <mutex>

#include "app/main_window_events.h"
#include "charts/chart_grid_window.h"
#include "charts/enlarged_chart_window.h"
#include "eventually.h"
#include "fixtures.h"
#include "modal_support.h"
#include "quotes/service_endpoints.h"
#include "seam_guard.h"
#include "shell/main_window.h"
#include "shell/qt_text.h"
#include "shell/values/codepage.h"
#include "support_http_server.h"

namespace brindlow {

using testing::HttpTestServer;
using testing::pngBytes;
using testing::RecordedRequest;
using testing::Reply;
using testing::solidImage;

// Object names of the twelve grid canvases; entry k - 1 belongs to chart k.
inline constexpr const char* kChartNames[12] = {"画板_行情图",  "画板_行情图1",  "画板_行情图2",
                                                "画板_行情图3", "画板_行情图4",  "画板_行情图5",
                                                "画板_行情图6", "画板_行情图7",  "画板_行情图8",
                                                "画板_行情图9", "画板_行情图10", "画板_行情图11"};

// For example, "sh600001" gives "/newchart/min/n/sh600001.gif".
inline std::string chartPath(const std::string& prefixedCode) {
  return "/newchart/min/n/" + prefixedCode + ".gif";
}

// A different picture for every request target, so that a canvas shows whose
// chart it holds; `round` changes them all.
inline Bytes pictureFor(const std::string& target, int round) {
  const auto hash = static_cast<QRgb>(std::hash<std::string>{}(target) + round * 7919u);
  // Only the hash's low 24 bits become the colour, and the top byte is forced to 0xFF so the
  // picture is opaque; a new round shifts the hash and so gives targets new colours.
  return pngBytes(solidImage({545, 300}, 0xFF000000u | (hash & 0xFFFFFFu)));
}

inline std::string asString(const Bytes& b) { return std::string(b.begin(), b.end()); }

using testing::whenOpen;

class ChartWindows : public ::testing::Test {
 protected:
  ChartWindows()
      : server_([this](const RecordedRequest& request) {
          std::lock_guard<std::mutex> lock(mutex_);
          // While switched off, each request gets a not-found reply instead of a picture, which
          // the charts must treat as a failed fetch.
          if (!answering_) return Reply::notFound();
          Reply reply = Reply::ok(asString(pictureFor(request.target, round_)), "image/gif");
          reply.delay = delay_;
          // A per-target delay, when set, overrides the common one.
          if (auto slow = delays_.find(request.target); slow != delays_.end())
            reply.delay = slow->second;
          return reply;
        }) {
    ServiceEndpoints endpoints;
    endpoints.quote = {"127.0.0.1", testing::closedLoopbackPort()};
    endpoints.chart = {"127.0.0.1", server_.port()};
    seams_.setEndpoints(endpoints);
    // Reset so that a chart number left selected by an earlier test does not carry over.
    selectedChart = 0;
  }

  void addRow(const std::string& code, const char* exchangeUtf8) {
    const Integer row = grid_.appendRow(std::to_string(grid_.rowCount() + 1), 0);
    grid_.setCellText(row, 1, code);
    grid_.setCellText(row, 6, gbk(exchangeUtf8));
  }

  void setRound(int round) {
    std::lock_guard<std::mutex> lock(mutex_);
    round_ = round;
  }
  void setAnswering(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    answering_ = on;
  }

  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const RecordedRequest& r : server_.requests()) out.push_back(r.target);
    return out;
  }

  // The map is replaced whole, so a call with only a common delay clears earlier per-target
  // delays.
  void setDelay(std::chrono::milliseconds all,
                std::map<std::string, std::chrono::milliseconds> some = {}) {
    std::lock_guard<std::mutex> lock(mutex_);
    delay_ = all;
    delays_ = std::move(some);
  }

  std::mutex mutex_;
  int round_ = 0;
  bool answering_ = true;
  std::chrono::milliseconds delay_{0};
  std::map<std::string, std::chrono::milliseconds> delays_;
  testing::SeamGuard seams_;
  // Declared after mutex_ and the state the handler reads, so all of these exist before the server
  // starts and outlive it when the fixture is destroyed.
  HttpTestServer server_;
  WatchListGrid grid_;
};

}  // namespace brindlow
