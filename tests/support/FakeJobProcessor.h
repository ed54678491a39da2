// A job processor that records what a print job hands it and writes a small
// main-family PRN (document head at the options, one face per processed face,
// the tail when deleted), with knobs to fail each step. What it saw outlives
// it in a shared record, since the job deletes its processor.
//
//     auto seen = std::make_shared<tavtest::FakeJobRecord>();
//     session.makeProcessor = tavtest::fakeProcessors(seen);
#pragma once

#include "rasterprocessor/bundle/Bundle.h"
#include "rasterprocessor/processor/IJobProcessor.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavtest {

/// The budget of a print job that runs the real raster processor in a test. Under the
/// sanitizers on a loaded machine one card's raster work alone may take most of a
/// minute, and such tests are not about the budget.
inline constexpr int kRealJobBudgetMs = 300000;

struct FakeJobRecord {
    // ---- Knobs ----
    bool failInitialize = false;
    bool failOptions = false;
    int failFace = -1;       ///< 0 the first processed face, 1 the second
    bool writeNothing = false;
    /// Written before the document head (e.g. ESC "Pcla;1" CR, the claim).
    std::string before;
    /// The document's end in place of the usual one (which holds "Pcla;0").
    std::optional<std::string> tail;

    // ---- What was seen ----
    int made = 0;            ///< processors made
    std::vector<std::string> calls;
    /// Each bundle handed over: the call, then its type and payload.
    struct Seen {
        std::string call;
        unsigned type;
        std::string payload;
    };
    std::vector<Seen> bundles;

    std::vector<std::string> bundleCalls() const
    {
        std::vector<std::string> out;
        for (const Seen& s : bundles)
            out.push_back(s.call + ":" + std::to_string(s.type));
        return out;
    }
    const Seen* first(const std::string& call) const
    {
        for (const Seen& s : bundles)
            if (s.call == call)
                return &s;
        return nullptr;
    }
};

class FakeJobProcessor : public tavprn::processor::IJobProcessor {
public:
    explicit FakeJobProcessor(std::shared_ptr<FakeJobRecord> record) : _record(std::move(record)) { ++_record->made; }
    ~FakeJobProcessor() override
    {
        _record->calls.push_back("delete");
        if (_started)
            write(_record->tail.value_or("\x1bPsync;4;1\r</DOC>\x1bPsync;4;0\r\x1bPcla;0\r\x1bPsid;0\r"));
    }

    int initialize(tavprn::writer::IWriter<unsigned char*>* writer) override
    {
        _record->calls.push_back("initialize");
        _writer = writer;
        return _record->failInitialize ? 1 : 0;
    }
    int processNewFace() override
    {
        _record->calls.push_back("processNewFace");
        const int face = _faces++;
        if (face == _record->failFace)
            return 61;
        write("\x1bPsync;9;1\r<FACE>\x1bPsync;9;0\r\x1bSr\r\x1bPsync;10;1\r</FACE>\x1bPsync;10;0\r");
        return 0;
    }
    int setOptions(tavprn::bundle::Bundle* b) override
    {
        keep("setOptions", b);
        if (_record->failOptions)
            return 1;
        _started = true;
        write(_record->before);
        write("\x1bPsync;1;0\r<HEADER>\x1bPsync;2\r</HEADER>\x1bPsync;3;1\r<DOC Duplex=0>\x1bPsync;3;0\r");
        return 0;
    }
    int setDefaultOptions(std::string*) override { return 0; }
    int setBitmap(tavprn::bundle::Bundle* b) override { return keep("setBitmap", b); }
    int setOverlay(tavprn::bundle::Bundle* b) override { return keep("setOverlay", b); }
    int setBlack(tavprn::bundle::Bundle* b) override { return keep("setBlack", b); }
    int setSilver(tavprn::bundle::Bundle* b) override { return keep("setSilver", b); }
    int setUv(tavprn::bundle::Bundle* b) override { return keep("setUv", b); }
    int addMagneticData(tavprn::bundle::Bundle* b) override { return keep("addMagneticData", b); }
    int addPassthroughData(tavprn::bundle::Bundle* b) override { return keep("addPassthroughData", b); }
    int addTextRectangle(tavprn::bundle::Bundle* b) override { return keep("addTextRectangle", b); }
    int setPublicDevMode(tavprn::bundle::Bundle* b) override { return keep("setPublicDevMode", b); }
    int setColorProfile(tavprn::bundle::Bundle* b) override { return keep("setColorProfile", b); }

private:
    int keep(const char* call, tavprn::bundle::Bundle* b)
    {
        _record->calls.push_back(call);
        _record->bundles.push_back({call, b->getType(),
                                    std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize())});
        return 0;
    }
    void write(const std::string& bytes)
    {
        if (_record->writeNothing || _writer == nullptr || bytes.empty())
            return;
        unsigned written = 0;
        _writer->Write(reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data())),
                       static_cast<unsigned>(bytes.size()), &written);
    }

    std::shared_ptr<FakeJobRecord> _record;
    tavprn::writer::IWriter<unsigned char*>* _writer = nullptr;
    bool _started = false;
    int _faces = 0;
};

/// A processor maker for `PrintSessionDouble::makeProcessor`.
inline std::function<tavprn::processor::IJobProcessor*()> fakeProcessors(std::shared_ptr<FakeJobRecord> record)
{
    return [record] { return new FakeJobProcessor(record); };
}

} // namespace tavtest
