#pragma once
// Waiting for a condition in a GoogleTest test. Qt's QTRY_ macros report a
// timeout to QtTest's own log and return, which GoogleTest never hears of:
// a condition that never held would pass. These fail the test instead.
//
//   ASSERT_EVENTUALLY(service.calls().size() == 1);
//   EXPECT_EVENTUALLY(!balloon().isVisible());

#include <gtest/gtest.h>

#include <QTest>

// Events are processed while the condition is false, for at most 5 seconds
// (or the milliseconds given to the _WITHIN forms).
#define BRINDLOW_WAIT_FOR(condition) BRINDLOW_WAIT_FOR_WITHIN(5000, condition)
#define BRINDLOW_WAIT_FOR_WITHIN(milliseconds, condition) \
  ::QTest::qWaitFor([&]() -> bool { return static_cast<bool>(condition); }, milliseconds)

#define ASSERT_EVENTUALLY(condition) \
  ASSERT_TRUE(BRINDLOW_WAIT_FOR(condition)) << "never true: " #condition
#define EXPECT_EVENTUALLY(condition) \
  EXPECT_TRUE(BRINDLOW_WAIT_FOR(condition)) << "never true: " #condition
#define ASSERT_EVENTUALLY_WITHIN(milliseconds, condition) \
  ASSERT_TRUE(BRINDLOW_WAIT_FOR_WITHIN(milliseconds, condition)) << "never true: " #condition
#define EXPECT_EVENTUALLY_WITHIN(milliseconds, condition) \
  EXPECT_TRUE(BRINDLOW_WAIT_FOR_WITHIN(milliseconds, condition)) << "never true: " #condition
