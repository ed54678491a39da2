/*
 * Runs the C99-compiled probe and checks its returned enumerator sum.
 */
#include <gtest/gtest.h>

extern "C" int tavrel_c_compat_probe(void);

TEST(PublicHeaders, CompileAsC99)
{
    EXPECT_EQ(tavrel_c_compat_probe(), -60 + 4 + 1);
}
