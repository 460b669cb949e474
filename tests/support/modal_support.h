#pragma once
// Driving modal windows from GUI tests: showModal waits in its own loop, so a
// test acts on the window from inside that loop.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <functional>

#include "shell/window.h"

namespace brindlow::testing {

namespace detail {
// How long whenOpen looks for the window: 500 tries 10 ms apart.
inline constexpr int kOpenTries = 500;
inline constexpr int kOpenRetryMs = 10;

template <typename W>
void whenOpenAfter(int delayMs, const QString& kind, std::function<void(W&)> body, int triesLeft) {
  QTimer::singleShot(delayMs, qApp, [kind, body = std::move(body), triesLeft]() mutable {
    auto* window = qobject_cast<W*>(openModalWindow(kind));
    if (window == nullptr) {
      if (triesLeft > 0) {
        whenOpenAfter<W>(kOpenRetryMs, kind, std::move(body), triesLeft - 1);
      } else {
        ADD_FAILURE() << "no open window of kind " << kind.toStdString();
      }
      return;
    }
    body(*window);
    Window* still = openModalWindow(kind);
    if (still != nullptr && still->isVisible()) still->close();
  });
}
}  // namespace detail

// Runs `body` inside the modal loop of the window of that kind once it is
// open (some windows open from the event queue, after the event that asks for
// them); a window the body left open is closed so that the opener returns.
template <typename W>
void whenOpen(const QString& kind, std::function<void(W&)> body) {
  detail::whenOpenAfter<W>(0, kind, std::move(body), detail::kOpenTries);
}

}  // namespace brindlow::testing
