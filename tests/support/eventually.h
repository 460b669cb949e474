#pragma once
// Waiting for a condition in a GoogleTest test. Qt's QTRY_ macros report a
// timeout to QtTest's own log and return, which GoogleTest never hears of:
// a condition that never held would pass. These fail the test instead.
//
//   ASSERT_EVENTUALLY(service.calls().size() == 1);
//   EXPECT_EVENTUALLY(!balloon().isVisible());

#include <gtest/gtest.h>

#include <QTest>

// Events are processed while the condition is false, for at most 5 seconds.
#define BRINDLOW_WAIT_FOR(condition) \
  ::QTest::qWaitFor([&]() -> bool { return static_cast<bool>(condition); }, 5000)

#define ASSERT_EVENTUALLY(condition) \
  ASSERT_TRUE(BRINDLOW_WAIT_FOR(condition)) << "never true: " #condition
#define EXPECT_EVENTUALLY(condition) \
  EXPECT_TRUE(BRINDLOW_WAIT_FOR(condition)) << "never true: " #condition
