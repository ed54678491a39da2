/*
 * Builds and queries ribbon and duplex-preset values: a ribbon keeps only presets of its own type,
 * and duplex kinds convert to and from their table texts.
 */
#include "src/ribbons/Ribbon.h"

#include <algorithm>
#include <stdexcept>

namespace tavrel {

namespace {

// Turns a null text into an exception before it reaches a std::string member.
const char* checked(const char* text, const char* what)
{
    if (!text)
        throw std::invalid_argument(std::string("null ") + what);
    return text;
}

} // namespace

constinit const Ribbon::DuplexName Ribbon::duplexNames[5] = {
    {"DUPLEX_CC", DUPLEX_CC}, {"DUPLEX_CM", DUPLEX_CM}, {"DUPLEX_MC", DUPLEX_MC},
    {"DUPLEX_MM", DUPLEX_MM}, {"NoDuplex", NoDuplex},
};

Ribbon::Config::Config(Type type_, Ribbon::Type ribbonType_, const char* name_, Ribbon::Duplex duplex_,
                       int rectoAttributes_, int versoAttributes_)
    : type(type_), ribbonType(ribbonType_), name(checked(name_, "preset name")), duplex(duplex_),
      rectoAttributes(rectoAttributes_), versoAttributes(versoAttributes_)
{
}

Ribbon::Ribbon(Type type_, const char* name_, const char* gpdCode_, int attributes_, int duplex_,
               Config::Type defaultConfig_, const Configs& configs_)
    : type(type_), name(checked(name_, "ribbon name")), gpdCode(checked(gpdCode_, "ribbon GPD code")),
      attributes(attributes_), duplex(duplex_), defaultConfig(defaultConfig_), configs(configs_)
{
    // Given presets of types 0 and 3, a type-0 ribbon keeps only the type-0 ones.
    std::erase_if(configs, [this](const auto& entry) { return entry.second.ribbonType != type; });
}

void Ribbon::keepOnly(const std::list<Config::Type>& numbers)
{
    std::erase_if(configs, [&numbers](const auto& entry) {
        // A preset stays when its number appears anywhere in numbers; duplicates in the list
        // change nothing.
        return std::find(numbers.begin(), numbers.end(), entry.second.type) == numbers.end();
    });
}

Ribbon::Config Ribbon::findDefaultConfig() const
{
    const auto it = configs.find(defaultConfig);
    // Looked up by number among the kept presets, so a default that was filtered out or removed by
    // keepOnly gives the invalid preset.
    return it == configs.end() ? Config() : it->second;
}

Ribbon::Duplex Ribbon::duplexFromString(const std::string& text)
{
    for (const DuplexName& entry : duplexNames)
        if (text == entry.text)
            return entry.value;
    return NoDuplex;
}

const char* Ribbon::duplexToString(Duplex d)
{
    // A combined value such as 3 (DUPLEX_CC and DUPLEX_CM) matches no row and gives null.
    for (const DuplexName& entry : duplexNames)
        if (entry.value == d)
            return entry.text;
    return nullptr;
}

} // namespace tavrel
