// The reading rules every option converter shares, one function per rule.
//
//   - A feature comes from the options text, else from the default options;
//     absent from both, the converter applies its own default. Some features
//     are read from the options text only.
//   - A text matches a literal when it begins with it (case matters); tables
//     list longer literals before their prefixes.
//   - A switch is on when it begins with "ON", off when it begins with "OFF".
//   - Small numbers: "VAL" and one or two digits, or one or two digits alone,
//     the whole text; anything else gives the default (0 to 99).
//   - Decimal numbers: leading white space, one sign, the digits up to the
//     first other character; no digit gives 0.
//   - Number lists: numbers separated by ':' or ';', other characters skipped.
// Every number saturates at the int range instead of wrapping.
#pragma once

#include "rasterprocessor/option/converter/OptionsConverterData.h"

#include <span>
#include <string_view>

namespace tavprn::processor::raw::option::converter {

/// The feature's value (options text, else default options), or null.
const char* readFeature(const OptionsConverterData* data, const char* name);
/// The feature's value from the options text only, or null.
const char* readTextFeature(const OptionsConverterData* data, const char* name);

/// Whether the text begins with the literal (a null text matches nothing).
bool matches(const char* text, std::string_view literal);
bool isOn(const char* text);
bool isOff(const char* text);

/// One (literal, value) row of a converter's table.
struct Literal {
    std::string_view text;
    int value;
};
/// The first row whose literal the text begins with, or null.
const Literal* firstMatch(const char* text, std::span<const Literal> table);
/// The value of the first matching row, else `fallback`.
int firstMatchOr(const char* text, std::span<const Literal> table, int fallback);

/// The default of every small number.
constexpr int kSmallNumberDefault = 10;
/// A small number (see the file's opening comment); `fallback` for a null text.
int readSmallNumber(const char* text, int fallback = kSmallNumberDefault);
/// A decimal number, saturated at the int range; 0 for a null text.
int readDecimal(const char* text);
/// Whether every character is a decimal digit (true for an empty text); the
/// value, saturated at INT_MAX, in `*value`.
bool readDigitsOnly(const char* text, int* value);
/// Reads up to `wanted` numbers of a list into `out`; answers how many were
/// read (a last number counts only with a digit). 0 for a null text.
int readNumberList(const char* text, int* out, int wanted);

/// A decimal digit appended to a non-negative value, saturated at `cap`.
inline long long appendDigit(long long value, char digit, long long cap)
{
    value = value * 10 + (digit - '0');
    return value > cap ? cap : value;
}

} // namespace tavprn::processor::raw::option::converter
