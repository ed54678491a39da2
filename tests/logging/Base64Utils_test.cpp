#include "logging/Base64Utils.h"

#include <gtest/gtest.h>

#include <string>

using tavcore::Base64Utils;

namespace {

std::string encode(const std::string& bytes, bool alternate = false)
{
    return Base64Utils::encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), alternate);
}

} // namespace

TEST(Base64, Rfc4648Vectors)
{
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, coded] : vectors) {
        EXPECT_EQ(encode(plain), coded) << plain;
        EXPECT_EQ(Base64Utils::decode(coded), plain) << coded;
    }
    EXPECT_EQ(encode("\xfb\xff\xbf"), "+/+/");
    EXPECT_EQ(Base64Utils::encode(nullptr, 5, false), "");

    // Appending keeps what the text holds; pieces cut at whole 3-byte groups
    // give the text of the whole.
    std::string text = "base64:";
    Base64Utils::append(text, reinterpret_cast<const unsigned char*>("foo"), 3);
    Base64Utils::append(text, reinterpret_cast<const unsigned char*>("ba"), 2);
    Base64Utils::append(text, nullptr, 4);
    EXPECT_EQ(text, "base64:Zm9vYmE=");
}

TEST(Base64, EveryByteSurvivesARoundTrip)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    for (std::size_t length = 0; length <= all.size(); length += 1 + length / 8) {
        const std::string bytes = all.substr(all.size() - length);
        const std::string coded = encode(bytes);
        EXPECT_EQ(coded.size(), (length + 2) / 3 * 4);
        EXPECT_EQ(Base64Utils::decode(coded), bytes) << length;
        // Missing padding decodes to the same bytes.
        EXPECT_EQ(Base64Utils::decode(coded.substr(0, coded.find('='))), bytes) << length;
    }
}

TEST(Base64, DecodingIsLenient)
{
    const std::pair<std::string, std::string> cases[] = {
        {"Zm9v\nYmFy", "foo"},   // stops at a line break
        {"Zm9v YmFy", "foo"},    // and at any white space
        {"Zm9vY", "foo"},        // a single character left over gives nothing
        {"Zm9vYm=Fy", "foob"},   // stops at the first "="
        {"=Zm9v", ""},
        {"#Zm9v", ""},
        {"Zm-9v", "f"},          // URL-safe characters are outside the alphabet
        {"Zg", "f"},
        {"Zm8", "fo"},
    };
    for (const auto& [coded, plain] : cases)
        EXPECT_EQ(Base64Utils::decode(coded), plain) << coded;
}

TEST(Base64, AlternateAlphabetIsTheReversedStandardOne)
{
    const std::string standard = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Bytes whose encoding runs through the whole alphabet in order, and one more for padding.
    std::string bytes;
    for (int i = 0; i < 64; i += 4) {
        bytes.push_back(static_cast<char>((i << 2) | ((i + 1) >> 4)));
        bytes.push_back(static_cast<char>((((i + 1) & 15) << 4) | ((i + 2) >> 2)));
        bytes.push_back(static_cast<char>((((i + 2) & 3) << 6) | (i + 3)));
    }
    bytes.push_back('\x7f');
    const std::string coded = encode(bytes);
    const std::string alternate = encode(bytes, true);
    ASSERT_EQ(coded.substr(0, 64), standard);
    ASSERT_EQ(alternate.size(), coded.size());
    for (std::size_t i = 0; i < coded.size(); ++i) {
        if (coded[i] == '=')
            EXPECT_EQ(alternate[i], '=');
        else
            EXPECT_EQ(alternate[i], standard[63 - standard.find(coded[i])]) << i;
    }
}
