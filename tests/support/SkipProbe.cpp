// A test program for the tests' main (testmain.cpp): one test skips, one
// passes. It is run by TestMainTest, never as a test of its own.
#include <gtest/gtest.h>

TEST(SkipProbe, Skips)
{
    GTEST_SKIP() << "the probe skips";
}

TEST(SkipProbe, Passes)
{
    SUCCEED();
}
