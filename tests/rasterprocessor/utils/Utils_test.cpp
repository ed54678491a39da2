/*
 * Checks the hex-digit helpers and the card-face toggle: a single digit maps to its value, and any
 * character outside '0'-'9', 'A'-'F' and 'a'-'f' maps to 0.
 */
#include "rasterprocessor/utils/Utils.h"

#include <gtest/gtest.h>

#include <utility>

using tavprn::utils::Utils;

TEST(RasterUtils, HexCharacters)
{
    // The neighbours of each range ('/', ':', '@', 'G', '`', 'g') and '0' give 0.
    const std::pair<char, int> cases[] = {{'0', 0},  {'1', 1},  {'9', 9},  {'A', 10}, {'F', 15}, {'a', 10},
                                          {'f', 15}, {'/', 0},  {':', 0},  {'@', 0},  {'G', 0},  {'`', 0},
                                          {'g', 0},  {' ', 0},  {'\0', 0}, {'\xff', 0}};
    // The streamed int(c) names the failing character in the message, since '\0', ' ' and '\xff'
    // do not print readably.
    for (const auto& [c, value] : cases)
        EXPECT_EQ(Utils::hexCharToByte(c), value) << int(c);
    // The first digit is the high nibble and the second the low one: '4' and 'f' give 4 * 16 + 15
    // = 0x4F.
    EXPECT_EQ(Utils::hexChar2ToByte('4', 'f'), 0x4F);
    EXPECT_EQ(Utils::hexChar2ToByte('0', 'A'), 0x0A);
    // Both invalid digits read as 0, so the byte is 0.
    EXPECT_EQ(Utils::hexChar2ToByte('g', 'g'), 0x00);
    EXPECT_EQ(Utils::hexChar2ToByte('F', 'F'), 0xFF);
}

TEST(RasterUtils, NextFaceToggles)
{
    tavprn::type::CardFace face = tavprn::type::Front;
    // nextFace changes its argument in place and also returns the new face, as the next check
    // shows.
    EXPECT_EQ(Utils::nextFace(face), tavprn::type::Back);
    EXPECT_EQ(face, tavprn::type::Back);
    EXPECT_EQ(Utils::nextFace(face), tavprn::type::Front);
    // A face that is neither Front nor Back also steps to Front.
    face = tavprn::type::NoFace;
    EXPECT_EQ(Utils::nextFace(face), tavprn::type::Front);
}
