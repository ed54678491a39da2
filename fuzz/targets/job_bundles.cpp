// Bundles handed to a raster-processor job whose options are converted: the
// first byte chooses the operation (magnetic track, passthrough command, text
// rectangles, face bitmap, public dev mode), the rest is the bundle's payload.
// Every answer is the operation's documented one, nothing is read past the
// payload, and whatever the job writes when it ends is a main-family stream
// with the document's tail.
#include "fuzz/FuzzTarget.h"
#include "rasterprocessor/log/InternalLog.h"
#include "rasterprocessor/processor/JobProcessorFactory.h"
#include "support/JobRun.h"
#include "support/PrnStream.h"
#include "support/RecordingWriter.h"

#include <memory>
#include <string>

using Encoder = tavprn::bundle::BufferBundleEncoder;

TAVREL_FUZZ_TARGET(data, size)
{
    if (size == 0 || size > 4096)
        return;
    tavprn::log::InternalLog::disable();
    static const auto options = tavtest::optionsBundle(
        {{"PaperSize", "CRCUSTOM"}, {"IFormCustomWidth", "16"}, {"IFormCustomHeight", "8"}, {"GMagT1Encoding", "ISO1"}});
    const std::string payload(reinterpret_cast<const char*>(data) + 1, size - 1);

    tavtest::RecordingWriter sink;
    std::unique_ptr<tavprn::processor::IJobProcessor> job(tavprn::processor::JobProcessorFactory::build(
        tavprn::processor::JobProcessorFactory::Raw, tavprn::processor::raw::PrinterFamily::Tav));
    FUZZ_CHECK(job != nullptr);
    FUZZ_CHECK_EQ(job->initialize(&sink), 0);
    FUZZ_CHECK_EQ(job->setOptions(options.get()), 0);

    // An empty payload makes no bundle: the operation sees an undefined one.
    const tavtest::BundlePtr empty = std::make_shared<tavprn::bundle::Bundle>(nullptr, 0, tavprn::bundle::Bundle::Borrowed);
    const auto bundle = [&](Encoder::DeclarationType type) {
        return payload.empty() ? empty : tavtest::bundleOf(type, payload);
    };
    switch (data[0] % 5) {
    case 0: {
        const int answer = job->addMagneticData(bundle(Encoder::MagneticData).get());
        const bool track = !payload.empty() && payload[0] >= '1' && payload[0] <= '3' && payload.size() > 1;
        FUZZ_CHECK(answer == 0 || answer == 1);
        if (!track)
            FUZZ_CHECK_EQ(answer, 1);
        break;
    }
    case 1:
        FUZZ_CHECK_EQ(job->addPassthroughData(bundle(Encoder::PassthroughData).get()), payload.empty() ? 1 : 0);
        break;
    case 2: {
        const int answer = job->addTextRectangle(bundle(Encoder::TextRectangle).get());
        if (payload.empty() || payload.size() % 20 != 0)
            FUZZ_CHECK_EQ(answer, 1);
        break;
    }
    case 3: {
        const tavtest::BundlePtr face = bundle(Encoder::ColorBitmap);
        FUZZ_CHECK_EQ(job->setBitmap(face.get()), payload.empty() ? 1 : 0);
        const int answer = job->processNewFace();
        if (payload.size() <= 12)
            FUZZ_CHECK_EQ(answer, 61);
        break;
    }
    default: {
        const tavtest::BundlePtr devMode = bundle(Encoder::PublicDevMode);
        FUZZ_CHECK_EQ(job->setPublicDevMode(devMode.get()), payload.empty() ? 1 : 0);
        FUZZ_CHECK_EQ(job->setPublicDevMode(devMode.get()), payload.empty() ? 1 : 0);
        FUZZ_CHECK_EQ(job->setOptions(options.get()), 0);
        break;
    }
    }
    job.reset();
    // A card was sent only from a face the card took: then the stream is whole
    // up to passthrough bytes, which are sent unexamined.
    if (!sink.bytes().empty() && data[0] % 5 == 3) {
        const tavtest::PrnStream stream = tavtest::readTavPrn(sink.bytes());
        FUZZ_CHECK(stream.ok());
        const std::vector<std::string> commands = stream.commands();
        FUZZ_CHECK(!commands.empty() && commands.back() == "Psync;11;0");
    }
}
