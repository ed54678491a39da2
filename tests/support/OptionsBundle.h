// Options bundles for raster-processor tests: a job's driver settings as the
// print session sends them (type 2: key NUL value NUL ... in the given order),
// built with the processor's own encoder.
//
//     auto bundle = tavtest::optionsBundle({{"GRibbonType", "RC_YMCKO"}, {"Duplex", "HORIZONTAL"}});
//     processor->setOptions(bundle.get());
#pragma once

#include "rasterprocessor/bundle/Bundle.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tavtest {

using OptionPairs = std::vector<std::pair<std::string, std::string>>;

/// The options text of the pairs; no pair gives one NUL (an empty list).
inline std::string optionsText(const OptionPairs& pairs)
{
    std::string text;
    for (const auto& [name, value] : pairs) {
        text += name;
        text += '\0';
        text += value;
        text += '\0';
    }
    if (text.empty())
        text += '\0';
    return text;
}

/// An owned type-2 bundle holding `text` as its payload.
inline std::unique_ptr<tavprn::bundle::Bundle> optionsBundleOf(const std::string& text)
{
    tavprn::bundle::BufferBundleEncoder encoder(false);
    encoder.digest(tavprn::bundle::BufferBundleEncoder::Options,
                   reinterpret_cast<unsigned char*>(const_cast<char*>(text.data())), static_cast<unsigned>(text.size()));
    return std::make_unique<tavprn::bundle::Bundle>(encoder.getBuffer(), encoder.getLength(), tavprn::bundle::Bundle::Owned);
}

/// An owned type-2 bundle of the pairs.
inline std::unique_ptr<tavprn::bundle::Bundle> optionsBundle(const OptionPairs& pairs)
{
    return optionsBundleOf(optionsText(pairs));
}

} // namespace tavtest
