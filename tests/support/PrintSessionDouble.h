// A print session of no family: it holds a job's settings and images and
// prints nothing, for tests of what every session shares.
#pragma once

#include "rasterprocessor/processor/JobProcessorFactory.h"
#include "src/print/PrintSession.h"

#include <functional>

namespace tavtest {

class PrintSessionDouble : public tavrel::PrintSession {
public:
    using PrintSession::PrintSession;
    int printTestCard(int) override { return 0; }
    int printExec(int) override { return 0; }
    /// The raster processor of the connection's family, unless a test
    /// installs its own maker.
    tavprn::processor::IJobProcessor* getJobProcessor() const override
    {
        return makeProcessor ? makeProcessor() : getJobProcessorOfFamily();
    }
    /// The raster processor of the connection's family.
    tavprn::processor::IJobProcessor* getJobProcessorOfFamily() const
    {
        using tavprn::processor::raw::PrinterFamily;
        return tavprn::processor::JobProcessorFactory::build(
            tavprn::processor::JobProcessorFactory::Raw, type() == 2 ? PrinterFamily::Kel : PrinterFamily::Tav);
    }

    std::function<tavprn::processor::IJobProcessor*()> makeProcessor;
};

} // namespace tavtest
