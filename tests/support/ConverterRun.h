// One run of the option converters over a fresh job: job options, the eight
// aggregators, text-rectangle lists and resource slots, as a job processor
// holds them, with readers of what the run left there.
//
//     tavtest::ConverterRun run(PrinterFamily::Tav);
//     ASSERT_EQ(run.convert({{"GRibbonType", "RM_KO"}}), 0);
//     EXPECT_EQ(run.value(tavtest::ConverterRun::Document, TavGdiOptions::RibbonType), 1);
#pragma once

#include "rasterprocessor/graphic/Rectangle.h"
#include "rasterprocessor/input/ResourceReaders.h"
#include "rasterprocessor/option/JobOptions.h"
#include "rasterprocessor/option/OptionsConverter.h"
#include "rasterprocessor/output/ExternalBufferAggregator.h"
#include "support/OptionsBundle.h"

#include <string>
#include <vector>

namespace tavtest {

class ConverterRun {
public:
    enum Set { Document, Card, Front, Back };

    struct Entry {
        std::string bytes;
        unsigned short priority;
        int persistence;
        bool operator==(const Entry&) const = default;
    };

    explicit ConverterRun(tavprn::processor::raw::PrinterFamily::PrinterFamilyName family) : family(family), readers(family)
    {
        rectangles.create(nullptr);
    }

    /// Empties the job options and aggregators, then converts the options text
    /// of `pairs` (with `defaults` as the default options text): the result
    /// of `convert`.
    int convert(const OptionPairs& pairs, std::string* defaults = nullptr)
    {
        return convertText(optionsText(pairs), defaults);
    }
    int convertText(const std::string& text, std::string* defaults = nullptr)
    {
        options.cleanUp();
        aggregator.cleanUp();
        auto bundle = optionsBundleOf(text);
        tavprn::processor::raw::option::OptionsConverter converter(bundle.get(), &options, &aggregator, &rectangles,
                                                                    nullptr, family, defaults, &readers);
        return converter.convert();
    }

    tavprn::processor::raw::option::IGDataOptions* set(Set which) const
    {
        switch (which) {
        case Document:
            return options.getDocumentOptions();
        case Card:
            return options.getCardOptions();
        case Front:
            return options.getFrontFaceOptions();
        default:
            return options.getBackFaceOptions();
        }
    }
    int value(Set which, int key) const
    {
        return set(which)->getOption(static_cast<tavprn::processor::raw::option::TavGdiOptions::Keys>(key));
    }

    /// The entries of one place, in output order.
    std::vector<Entry> entries(tavprn::type::PrintingTagsType tag) const
    {
        std::vector<Entry> out;
        if (auto* place = aggregator.taggedRestrictedAggregator(tag))
            place->forEach([&](const unsigned char* data, unsigned length, unsigned short priority, int persistence) {
                out.push_back({std::string(reinterpret_cast<const char*>(data), length), priority, persistence});
            });
        return out;
    }

    /// The rectangles of a face as (left, top, right, bottom, black level).
    std::vector<std::vector<int>> rectanglesOf(tavprn::type::CardFace face) const
    {
        std::vector<std::vector<int>> out;
        if (auto* list = rectangles.get(face == tavprn::type::Front))
            for (auto* node = list->head(); node != nullptr; node = node->next)
                out.push_back({int(node->rect->left), int(node->rect->top), int(node->rect->right), int(node->rect->bottom),
                               int(node->rect->blackLevel)});
        return out;
    }

    tavprn::processor::raw::PrinterFamily::PrinterFamilyName family;
    tavprn::processor::raw::option::JobOptions options;
    tavprn::processor::raw::output::ExternalBufferAggregator aggregator;
    tavprn::processor::raw::graphic::rectangle::StdLGRectManager rectangles;
    tavprn::processor::raw::input::ResourceReaders readers;
};

} // namespace tavtest
