/*
 * Stateless helpers: flipping a card face in place, turning one or two hex characters into a byte,
 * and building a decimal value from its digits read units first, clamped at INT_MAX.
 */
#include "rasterprocessor/utils/Utils.h"

#include <climits>

namespace tavprn::utils {

type::CardFace Utils::nextFace(type::CardFace& face)
{
    face = face == type::Front ? type::Back : type::Front;
    return face;
}

unsigned char Utils::hexCharToByte(char c)
{
    if (c >= '1' && c <= '9')
        return static_cast<unsigned char>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<unsigned char>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned char>(c - 'a' + 10);
    return 0;
}

unsigned char Utils::hexChar2ToByte(char high, char low)
{
    return static_cast<unsigned char>((hexCharToByte(high) << 4) | (hexCharToByte(low) & 0x0F));
}

void Utils::prependDigit(long long& value, long long& weight, char digit)
{
    if (weight > INT_MAX) {
        // Any further non-zero digit is worth more than INT_MAX.
        if (digit != '0')
            value = INT_MAX;
        return;
    }
    // Reading "42" from its end: '2' with weight 1 gives value 2 and weight 10; '4' then adds 40,
    // giving value 42 and weight 100.
    value += (digit - '0') * weight;
    if (value > INT_MAX)
        value = INT_MAX;
    weight *= 10;
}

} // namespace tavprn::utils
