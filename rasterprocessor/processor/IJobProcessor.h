// The job processor a print session holds for one print job: it takes the
// job's bundles in the session's order and writes the job's printer data into
// the session's sink; deleting it writes the document tail.
//
// The session calls, in this order: `initialize` with its sink; for the front
// face, then the back face, the extra panels that exist (`setBlack`,
// `setOverlay` for the overlay, the second overlay and the rewrite areas,
// `setSilver`, `setUv`); `setColorProfile` for the front then the back
// profile; `setOptions`; and only when that answered 0, `setBitmap` and
// `processNewFace` for the front face, then for the back face of a duplex
// job. Then it deletes the processor and finds the whole job in its sink.
//
// Bundles and the sink stay the caller's and must outlive the processor.
// Operations answer 0 (done) or 1 (refused, logged); `processNewFace` answers
// 61 for its own failures. Nothing throws.
#pragma once

#include "rasterprocessor/bundle/Bundle.h"
#include "rasterprocessor/output/IWriter.h"

#include <string>

namespace tavprn::processor {

class IJobProcessor {
public:
    virtual ~IJobProcessor() = default;
    /// Takes the job's sink (borrowed) and the process's job lock.
    virtual int initialize(tavprn::writer::IWriter<unsigned char*>* writer) = 0;
    /// Decodes the kept colour bitmap and hands it to the card in progress.
    virtual int processNewFace() = 0;
    /// Converts an options bundle (type 2) into the job's options and commands.
    virtual int setOptions(tavprn::bundle::Bundle* bundle) = 0;
    /// The default options text read before every conversion.
    virtual int setDefaultOptions(std::string* text) = 0;
    virtual int setBitmap(tavprn::bundle::Bundle* bundle) = 0;
    virtual int setOverlay(tavprn::bundle::Bundle* bundle) = 0;
    virtual int setBlack(tavprn::bundle::Bundle* bundle) = 0;
    virtual int setSilver(tavprn::bundle::Bundle* bundle) = 0;
    virtual int setUv(tavprn::bundle::Bundle* bundle) = 0;
    virtual int addMagneticData(tavprn::bundle::Bundle* bundle) = 0;
    virtual int addPassthroughData(tavprn::bundle::Bundle* bundle) = 0;
    virtual int addTextRectangle(tavprn::bundle::Bundle* bundle) = 0;
    virtual int setPublicDevMode(tavprn::bundle::Bundle* bundle) = 0;
    virtual int setColorProfile(tavprn::bundle::Bundle* bundle) = 0;
};

} // namespace tavprn::processor
