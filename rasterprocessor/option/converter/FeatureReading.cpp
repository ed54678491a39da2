/*
 * Implements the shared reading rules. A feature is looked up in the options text first and in the
 * default options after that, and the parsers turn feature texts into switches, table values and
 * numbers that saturate through appendDigit.
 */
#include "rasterprocessor/option/converter/FeatureReading.h"

#include "rasterprocessor/option/ExternalInterSettings.h"

#include <cctype>
#include <climits>
#include <cstring>

namespace tavprn::processor::raw::option::converter {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

const char* readTextFeature(const OptionsConverterData* data, const char* name)
{
    if (data == nullptr || data->settings == nullptr)
        return nullptr;
    return data->settings->findFeature(name, nullptr);
}

const char* readFeature(const OptionsConverterData* data, const char* name)
{
    if (data == nullptr)
        return nullptr;
    const char* value = readTextFeature(data, name);
    // A feature present in the options text wins even when a default exists; only its absence
    // falls through to the defaults.
    return value != nullptr ? value : data->getDefaultValue(name);
}

bool matches(const char* text, std::string_view literal)
{
    // strncmp over the literal's length makes this a prefix test, so "ONE" counts as on and an
    // empty literal matches any non-null text.
    return text != nullptr && std::strncmp(text, literal.data(), literal.size()) == 0;
}

bool isOn(const char* text)
{
    return matches(text, "ON");
}

bool isOff(const char* text)
{
    return matches(text, "OFF");
}

const Literal* firstMatch(const char* text, std::span<const Literal> table)
{
    for (const Literal& row : table)
        if (matches(text, row.text))
            return &row;
    return nullptr;
}

int firstMatchOr(const char* text, std::span<const Literal> table, int fallback)
{
    const Literal* row = firstMatch(text, table);
    return row != nullptr ? row->value : fallback;
}

int readSmallNumber(const char* text, int fallback)
{
    if (text == nullptr)
        return fallback;
    // The prefix is optional: "VAL7" and "7" both give 7, while "VAL123", "7x" or an empty text
    // give the fallback.
    if (matches(text, "VAL"))
        text += 3;
    const std::size_t length = std::strlen(text);
    if (length == 1 && isDigit(text[0]))
        return text[0] - '0';
    if (length == 2 && isDigit(text[0]) && isDigit(text[1]))
        return (text[0] - '0') * 10 + (text[1] - '0');
    return fallback;
}

int readDecimal(const char* text)
{
    if (text == nullptr)
        return 0;
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    // Magnitudes up to 2^31 so that INT_MIN is reachable.
    const long long cap = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    long long value = 0;
    for (; isDigit(*text); ++text)
        value = appendDigit(value, *text, cap);
    // With " -2147483649" the cap is 2147483648, the value stops there, and negating it gives
    // INT_MIN; "+12abc" gives 12.
    return static_cast<int>(negative ? -value : value);
}

bool readDigitsOnly(const char* text, int* value)
{
    long long number = 0;
    // A null text skips the loop, stores 0 and answers false; "" stores 0 and answers true.
    for (const char* at = text; at != nullptr && *at != '\0'; ++at) {
        if (!isDigit(*at))
            return false;
        number = appendDigit(number, *at, INT_MAX);
    }
    if (value != nullptr)
        *value = static_cast<int>(number);
    return text != nullptr;
}

int readNumberList(const char* text, int* out, int wanted)
{
    if (text == nullptr || out == nullptr)
        return 0;
    int count = 0;
    long long number = 0;
    bool digits = false;
    for (const char* at = text; *at != '\0' && count < wanted; ++at) {
        if (isDigit(*at)) {
            number = appendDigit(number, *at, INT_MAX);
            digits = true;
        } else if (*at == ':' || *at == ';') {
            out[count++] = static_cast<int>(number);
            number = 0;
            digits = false;
        }
    }
    // A trailing separator leaves digits false, so "1:" yields one number, not two.
    if (count < wanted && digits)
        out[count++] = static_cast<int>(number);
    return count;
}

} // namespace tavprn::processor::raw::option::converter
