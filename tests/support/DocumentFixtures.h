// Fixtures for document supervision tests: what a document supervisor borrows
// from its job, and the commands of a place or a stream summed up.
//
//     tavtest::DocJob job(PrinterFamily::Tav, tavtest::media(300, 300, 32, 16));
//     job.doc().setOption(TavGdiOptions::SendSpoolerSession, 1);
//     DocumentSupervisor doc(&job.options, &job.readers, &job.aggregator, &job.rects, &job.media, PrinterFamily::Tav);
//     EXPECT_EQ(job.commands(CT), (std::vector<std::string>{"cmd:Se", "cmd:Psync;6;1", "tag:</CARD>", "cmd:Psync;6;0"}));
#pragma once

#include "rasterprocessor/graphic/MediaDefinition.h"
#include "rasterprocessor/graphic/Rectangle.h"
#include "rasterprocessor/input/ResourceReaders.h"
#include "rasterprocessor/option/JobOptions.h"
#include "rasterprocessor/output/ExternalBufferAggregator.h"
#include "rasterprocessor/processor/PrinterFamily.h"
#include "support/FaceFixtures.h"
#include "support/PrnStream.h"

#include <string>
#include <vector>

namespace tavtest {

/// The items of a family's stream (see `summary`), the clock of the main
/// family's header as "cmd:Ppws;T", and "error:..." when it does not read.
inline std::vector<std::string> itemsOf(tavprn::processor::raw::PrinterFamily::PrinterFamilyName family,
                                        const std::string& bytes)
{
    const PrnStream s = family == tavprn::processor::raw::PrinterFamily::Kel ? readKelPrn(bytes) : readTavPrn(bytes);
    std::vector<std::string> out = summary(s);
    for (std::string& item : out)
        if (item.rfind("cmd:Ppws;", 0) == 0)
            item = "cmd:Ppws;T";
    if (!s.ok())
        out.push_back("error:" + s.error);
    return out;
}

struct DocJob {
    using Keys = tavprn::processor::raw::option::TavGdiOptions;
    using Family = tavprn::processor::raw::PrinterFamily;

    DocJob(Family::PrinterFamilyName family, const tavprn::processor::raw::graphic::MediaDefinition& m)
        : family(family), readers(family), media(m)
    {
        // Faces as the converters leave them for colour printing.
        for (auto* face : {options.getFrontFaceOptions(), options.getBackFaceOptions()}) {
            face->setOption(Keys::BlackLevelValue, 249);
            face->setOption(Keys::DarkLevelValue, 200);
            face->setOption(Keys::ColorMode, Keys::ColorPrinting);
        }
    }

    tavprn::processor::raw::option::IGDataOptions& doc() { return *options.getDocumentOptions(); }
    tavprn::processor::raw::option::IGDataOptions& card() { return *options.getCardOptions(); }
    tavprn::processor::raw::option::IGDataOptions& front() { return *options.getFrontFaceOptions(); }
    tavprn::processor::raw::option::IGDataOptions& back() { return *options.getBackFaceOptions(); }

    std::vector<std::string> entries(tavprn::type::PrintingTagsType tag) const { return entriesOf(aggregator, tag); }
    /// The joined entries of a place.
    std::string joined(tavprn::type::PrintingTagsType tag) const
    {
        std::string out;
        for (const std::string& entry : entries(tag))
            out += entry;
        return out;
    }
    /// The items of a place (`itemsOf`).
    std::vector<std::string> commands(tavprn::type::PrintingTagsType tag) const { return itemsOf(family, joined(tag)); }

    Family::PrinterFamilyName family;
    tavprn::processor::raw::option::JobOptions options;
    tavprn::processor::raw::output::ExternalBufferAggregator aggregator;
    tavprn::processor::raw::input::ResourceReaders readers;
    tavprn::processor::raw::graphic::rectangle::StdLGRectManager rects;
    tavprn::processor::raw::graphic::MediaDefinition media;
};

} // namespace tavtest
