/*
 * Checks that percent-delimited names are expanded from the environment, and that text naming no
 * set variable stays as written.
 */
#include "platform/env.h"

#include <gtest/gtest.h>

using platform::Expand_Environment;

TEST(Environment, ExpansionHasTheWindowsSemantics) {
  platform::Set_Environment("GSL_TEST_A", "alpha");
  platform::Set_Environment("GSL_TEST_UNSET", nullptr);
  EXPECT_EQ(Expand_Environment("%GSL_TEST_A%"), "alpha");
  EXPECT_EQ(Expand_Environment("%gsl_test_a%\\x"), "alpha\\x");  // names ignore case
  EXPECT_EQ(Expand_Environment("%GSL_TEST_UNSET%"), "%GSL_TEST_UNSET%");
  // The second percent closes the unset name and is used up, so GSL_TEST_A% is plain text.
  EXPECT_EQ(Expand_Environment("%GSL_TEST_UNSET%GSL_TEST_A%"), "%GSL_TEST_UNSET%GSL_TEST_A%");
  EXPECT_EQ(Expand_Environment("%GSL_TEST_UNSET%%GSL_TEST_A%"), "%GSL_TEST_UNSET%alpha");
  EXPECT_EQ(Expand_Environment("100%"), "100%");
  EXPECT_EQ(Expand_Environment("a%%b"), "a%%b");
}
