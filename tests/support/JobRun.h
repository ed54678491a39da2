// Whole raster-processor jobs for tests and benchmarks: bundles in the print
// session's order, the job's PRN out.
//
//     tavtest::JobInput in;
//     in.options = {{"Duplex", "HORIZONTAL"}};
//     in.front = tavtest::colorFace(1016, 648, 1);
//     in.back = tavtest::colorFace(1016, 648, 2);
//     tavtest::JobOutput out = tavtest::runJob(tavprn::processor::raw::PrinterFamily::Tav, in);
//     EXPECT_TRUE(tavtest::readTavPrn(out.prn).ok());
#pragma once

#include "rasterprocessor/bundle/Bundle.h"
#include "rasterprocessor/processor/JobProcessorFactory.h"
#include "support/BitmapFiles.h"
#include "support/OptionsBundle.h"
#include "support/RecordingWriter.h"

#include <memory>
#include <string>
#include <vector>

namespace tavtest {

using BundlePtr = std::shared_ptr<tavprn::bundle::Bundle>;

/// A 24-bit colour face bitmap bundle (type 7) of seeded rows.
inline BundlePtr colorFace(uint32_t width, uint32_t height, uint32_t seed)
{
    return BundlePtr(bitmapBundle(7, width, height, 24, bmpRows(width, height, 24, seed)));
}

/// An owned bundle of `type` holding `payload`.
inline BundlePtr bundleOf(unsigned type, const std::string& payload)
{
    tavprn::bundle::BufferBundleEncoder encoder(false);
    std::string bytes = payload;
    encoder.digest(static_cast<tavprn::bundle::BufferBundleEncoder::DeclarationType>(type),
                   reinterpret_cast<unsigned char*>(bytes.data()), static_cast<unsigned>(bytes.size()));
    return std::make_shared<tavprn::bundle::Bundle>(encoder.getBuffer(), encoder.getLength(),
                                                    tavprn::bundle::Bundle::Owned);
}

/// What a print session hands one job.
struct JobInput {
    OptionPairs options;
    /// Extra panels in the session's order (front before back): each is
    /// given by its own operation, chosen by the bundle's type.
    std::vector<BundlePtr> panels;
    /// Colour profiles, front then back.
    std::vector<BundlePtr> profiles;
    BundlePtr front;
    BundlePtr back; ///< given only when set
};

struct JobOutput {
    int initialize = -1;
    int options = -1;
    std::vector<int> faces;
    std::string prn;
};

/// Runs one job the way a print session does, into `sink` (a recording sink when null).
inline JobOutput runJob(tavprn::processor::raw::PrinterFamily::PrinterFamilyName family, const JobInput& in,
                        tavprn::writer::IWriter<unsigned char*>* sink = nullptr)
{
    using tavprn::bundle::BufferBundleEncoder;
    RecordingWriter recorder;
    JobOutput out;
    std::unique_ptr<tavprn::processor::IJobProcessor> job(
        tavprn::processor::JobProcessorFactory::build(tavprn::processor::JobProcessorFactory::Raw, family));
    if (!job)
        return out;
    out.initialize = job->initialize(sink != nullptr ? sink : &recorder);
    for (const BundlePtr& panel : in.panels) {
        switch (panel->getType()) {
        case BufferBundleEncoder::BlackBitmap:
            job->setBlack(panel.get());
            break;
        case BufferBundleEncoder::SilverBitmap:
            job->setSilver(panel.get());
            break;
        case BufferBundleEncoder::UvBitmap:
            job->setUv(panel.get());
            break;
        default:
            job->setOverlay(panel.get());
            break;
        }
    }
    for (const BundlePtr& profile : in.profiles)
        job->setColorProfile(profile.get());
    auto options = optionsBundle(in.options);
    out.options = job->setOptions(options.get());
    if (out.options == 0) {
        for (const BundlePtr& face : {in.front, in.back}) {
            if (!face)
                continue;
            job->setBitmap(face.get());
            out.faces.push_back(job->processNewFace());
        }
    }
    job.reset();
    out.prn = recorder.bytes();
    return out;
}

} // namespace tavtest
