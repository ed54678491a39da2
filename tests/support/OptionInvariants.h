// What the stages after option conversion rely on, stated once for the
// hostile-input tests and the fuzz targets: each function answers an empty
// text when every invariant holds, else the first one broken.
#pragma once

#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/input/PassthroughOptionsParser.h"
#include "rasterprocessor/kelvora/KelCommand.h"
#include "support/ConverterRun.h"
#include "support/ReferenceReaders.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace tavtest {

/// The job options and commands a conversion left: bounded small numbers,
/// halftoning, colour modes and tolerances; each place's entries in
/// non-increasing priority summing to its total; main-family commands framed
/// ESC ... CR, and magnetic track commands of printable bytes only.
inline std::string convertedOptionsFault(const ConverterRun& run)
{
    using T = tavprn::processor::raw::option::TavGdiOptions;
    const auto within = [](int v, int low, int high) { return v >= low && v <= high; };
    static constexpr int kSmall[] = {T::ColorContrast, T::ColorBrightness, T::GammaFactor, T::MonochromeContrast,
                                     T::OverlayContrast, T::UvContrast, T::UvBrightness, T::RwPrintingTemperature,
                                     T::RwErasingTemperature, T::RwPrintingSpeed, T::RwErasingSpeed};
    for (auto set : {ConverterRun::Front, ConverterRun::Back}) {
        for (int key : kSmall)
            if (!within(run.value(set, key), 0, 99))
                return "small number of key " + std::to_string(key);
        if (!within(run.value(set, T::Halftoning), T::Dithering, T::ClusteredDithering))
            return "halftoning";
        const int mode = run.value(set, T::ColorMode);
        if (mode != T::ColorPrinting && mode != T::MonochromePrinting)
            return "colour mode";
        if (!within(run.value(set, T::CoveringPixelsBrightness), 0, 100))
            return "covering brightness";
        if (run.value(set, T::ThresholdValue) < 1)
            return "threshold";
    }
    if (!within(run.value(ConverterRun::Document, T::TextRectangleError), 0, 20))
        return "text rectangle tolerance";
    for (int key = T::IqlaBY; key <= T::MonochromeSpeed; ++key)
        if (!within(run.value(ConverterRun::Document, key), 0, 99))
            return "document small number of key " + std::to_string(key);

    const bool main = run.family == tavprn::processor::raw::PrinterFamily::Tav;
    for (int tag = 0; tag < 8; ++tag) {
        const auto place = static_cast<tavprn::type::PrintingTagsType>(tag);
        const auto entries = run.entries(place);
        unsigned total = 0;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            const std::string& bytes = entries[k].bytes;
            total += static_cast<unsigned>(bytes.size());
            if (bytes.empty())
                return "empty entry";
            if (k > 0 && entries[k].priority > entries[k - 1].priority)
                return "entries out of priority order";
            if (main && bytes != "</MAG>" && (bytes.front() != '\x1B' || bytes.back() != '\r'))
                return "unframed main-family command";
            const bool track = main && place == tavprn::type::FH && entries[k].priority == 8000 &&
                               entries[k].persistence == 1 && bytes.compare(0, 4, "\x1B" "Dm;") == 0;
            for (std::size_t at = 0; track && at < bytes.size(); ++at) {
                const auto c = static_cast<unsigned char>(bytes[at]);
                const bool framing = (c == 0x1B && bytes.compare(at, 4, "\x1B" "Dm;") == 0) ||
                                     (c == '\r' && (at + 1 == bytes.size() || bytes[at + 1] == '\x1B'));
                if (!framing && (c < 0x20 || c > 0x7E))
                    return "track command carries a control byte";
            }
        }
        if (total != run.aggregator.taggedRestrictedAggregator(place)->getTotalSize())
            return "place total";
    }
    return {};
}

/// The passthrough commands of a text: each a non-empty slice of the text
/// after the previous one, free of the terminator and of white space at
/// either end, with one of the eight places; at most one per terminator plus one.
inline std::string passthroughFault(const std::string& input)
{
    tavprn::processor::raw::input::PassthroughOptionsParser parser;
    const auto* text = reinterpret_cast<const unsigned char*>(input.data());
    if (!parser.begin(text, static_cast<int>(input.size())))
        return input.empty() ? std::string() : "refused a text";
    const auto terminators = static_cast<std::size_t>(std::count(input.begin(), input.end(), '|'));
    std::size_t commands = 0;
    const unsigned char* previousEnd = text;
    while (parser.next()) {
        if (++commands > terminators + 1)
            return "more commands than terminators";
        const unsigned char* command = parser.getCommand();
        const int size = parser.getCommandSize();
        if (size <= 0 || command == nullptr || command < previousEnd || command + size > text + input.size())
            return "command outside the text";
        if (std::memchr(command, '|', static_cast<std::size_t>(size)) != nullptr)
            return "terminator inside a command";
        if (std::isspace(command[0]) || std::isspace(command[size - 1]))
            return "white space around a command";
        if (parser.getPrintingTag() < 0 || parser.getPrintingTag() >= tavprn::type::InvalidTag)
            return "invalid place";
        if (parser.getPersistence() != 0 && parser.getPersistence() != 1)
            return "invalid lifetime";
        previousEnd = command + size;
    }
    return parser.next() ? "a command after the end" : std::string();
}

/// The second family's no-transfer block of a text (read up to its first
/// NUL, as an option value): none, or its head announcing the bytes from ESC
/// to '.', "ESC P", a count k of 1 to 5, 4k numbers, '.' and LF; and in both
/// cases byte for byte what a plain reading of the text gives
/// (support/ReferenceReaders.h).
inline std::string noTransferBlockFault(const std::string& input)
{
    const std::string text(input.c_str());
    unsigned char* block = nullptr;
    int length = 0;
    tavprn::processor::raw::kelvora::KelCommand::getNoTransferAreaCommand(&block, &length, text.c_str());
    const std::string expected = reference::noTransferBlock(text.c_str());
    if (block == nullptr) {
        if (length != 0)
            return "a length without a block";
        return expected.empty() ? std::string() : "no block where the plain reading has one";
    }
    const std::string bytes(reinterpret_cast<char*>(block), static_cast<std::size_t>(length));
    tavprn::alloc::Allocator::dealloc(block);
    if (bytes != expected)
        return "not the block of the plain reading";
    if (bytes.size() < 12 || bytes.compare(0, 5, std::string("\x1C" "P\0\0\0", 5)) != 0)
        return "block head";
    if (static_cast<unsigned char>(bytes[5]) != bytes.size() - 7)
        return "length byte";
    if (bytes.compare(6, 2, "\x1BP") != 0 || bytes[8] < '1' || bytes[8] > '5' || bytes[9] != ',')
        return "command and count";
    if (bytes.compare(bytes.size() - 2, 2, ".\n") != 0)
        return "block end";
    const int areas = bytes[8] - '0';
    if (std::count(bytes.begin() + 10, bytes.end(), ',') != 4 * areas - 1)
        return "number count";
    for (std::size_t at = 10; at + 2 < bytes.size(); ++at)
        if (bytes[at] != ',' && (bytes[at] < '0' || bytes[at] > '9'))
            return "not a number";
    return {};
}

} // namespace tavtest
