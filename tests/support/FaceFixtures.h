// Fixtures for face and card supervision tests: a resource reader that
// answers fixed bytes, a face written through a card buffer into a recording
// sink, what a card supervisor borrows from its job, and job streams summed
// up item by item.
//
//     tavtest::FixedReader black(tavtest::bmpRows(32, 16, 1, 3));
//     face.setResourceReader(FaceResourceReader::Black, &black);
//     auto out = tavtest::writeFace(face, "\x1B" "Fh\r", "\x1B" "Ft\r");
//     EXPECT_EQ(tavtest::summary(tavtest::readTavPrn(out.bytes)),
//               (std::vector<std::string>{"cmd:Fh", "bin:y", "cmd:Ft"}));
#pragma once

#include "rasterprocessor/graphic/Rectangle.h"
#include "rasterprocessor/input/IResourceReader.h"
#include "rasterprocessor/input/ResourceReaders.h"
#include "rasterprocessor/option/GDataOptions.h"
#include "rasterprocessor/output/BufferedOutputWriter.h"
#include "rasterprocessor/output/ExternalBufferAggregator.h"
#include "rasterprocessor/workflow/face/AbstractFaceSupervisor.h"
#include "support/PrnStream.h"
#include "support/RecordingWriter.h"

#include <string>
#include <vector>

namespace tavtest {

/// A main-family command as it travels: ESC, the text, CR.
inline std::string esc(const std::string& text)
{
    return "\x1B" + text + "\r";
}

/// Answers its bytes to every `read` (none when `fail`), remembering the type asked for.
class FixedReader final : public tavprn::processor::raw::input::IResourceReader {
public:
    explicit FixedReader(std::string bytes = {}) : data(std::move(bytes)) {}
    const uint8_t* read(tavprn::processor::raw::graphic::MediaDefinition*,
                        tavprn::processor::raw::datamanager::Data::DataType type, unsigned* size) override
    {
        ++reads;
        lastType = static_cast<int>(type);
        *size = fail ? 0 : static_cast<unsigned>(data.size());
        return fail ? nullptr : reinterpret_cast<const uint8_t*>(data.data());
    }

    std::string data;
    bool fail = false;
    int reads = 0;
    int lastType = -1;
};

struct FaceOutput {
    int result = -1;
    std::string bytes; ///< what reached the sink
};

/// `sendFace` with `head` and `tail` into a buffered writer of `capacity`
/// bytes, flushed into a recording sink when anything was written.
inline FaceOutput writeFace(tavprn::processor::raw::workflow::face::IFaceSupervisor& face, std::string head,
                            std::string tail, unsigned capacity = 1u << 25)
{
    tavprn::processor::raw::output::BufferedOutputWriter writer(capacity);
    RecordingWriter sink;
    writer.setWriter(&sink);
    FaceOutput out;
    out.result = face.sendFace(&writer, nullptr, reinterpret_cast<unsigned char*>(head.data()),
                               static_cast<int>(head.size()), reinterpret_cast<unsigned char*>(tail.data()),
                               static_cast<int>(tail.size()));
    if (writer.getFilledBufferSize() != 0)
        writer.flush(nullptr);
    out.bytes = sink.bytes();
    return out;
}

/// The entries of a place, in order (none for a place that is gone).
inline std::vector<std::string> entriesOf(const tavprn::processor::raw::output::ExternalBufferAggregator& aggregator,
                                          tavprn::type::PrintingTagsType tag)
{
    std::vector<std::string> out;
    if (auto* place = aggregator.taggedRestrictedAggregator(tag))
        place->forEach([&](const unsigned char* data, uint32_t length, uint16_t, int) {
            out.emplace_back(reinterpret_cast<const char*>(data), length);
        });
    return out;
}

/// What a card supervisor borrows from its job: the option sets (faces with
/// the levels the converters give and colour printing), the eight
/// aggregators, the resource slots, the card's two (empty) rectangle lists
/// and the media.
struct CardJob {
    using Options = tavprn::processor::raw::option::GDataOptions;
    using Keys = tavprn::processor::raw::option::TavGdiOptions;

    CardJob(tavprn::processor::raw::PrinterFamily::PrinterFamilyName family,
            const tavprn::processor::raw::graphic::MediaDefinition& m)
        : readers(family), media(m)
    {
        rects.create(nullptr);
        for (Options* face : {&front, &back})
            ready = face->setOption(Keys::BlackLevelValue, 249) && face->setOption(Keys::DarkLevelValue, 200) &&
                    face->setOption(Keys::ColorMode, Keys::ColorPrinting) && ready;
    }

    /// Adds `bytes` to a place, kept for every card unless `once`.
    bool add(tavprn::type::PrintingTagsType tag, const std::string& bytes, unsigned short priority, bool once = false)
    {
        auto* place = aggregator.taggedRestrictedAggregator(tag);
        using tavprn::processor::raw::output::AggregatePersistence;
        return place != nullptr && place->add(reinterpret_cast<const unsigned char*>(bytes.data()),
                                              static_cast<int>(bytes.size()), priority,
                                              once ? AggregatePersistence::Once : AggregatePersistence::Kept, false);
    }

    /// The entries of a place, in order (none for a place that is gone).
    std::vector<std::string> entries(tavprn::type::PrintingTagsType tag) const { return entriesOf(aggregator, tag); }

    /// False when an option could not be stored (memory ran out).
    bool ready = true;
    Options card;
    Options front;
    Options back;
    tavprn::processor::raw::output::ExternalBufferAggregator aggregator;
    tavprn::processor::raw::input::ResourceReaders readers;
    tavprn::processor::raw::graphic::rectangle::StdLGRectManager rects;
    tavprn::processor::raw::graphic::MediaDefinition media;
};

/// One short text per item: "cmd:<text>", "tag:<tag>", "bin:<letter>" (the
/// first panel letter of a main-family binary block), "line:<text>",
/// "block:pre" (a second-family pre-transfer block) or "block:<letter>" (a
/// panel block).
inline std::vector<std::string> summary(const PrnStream& stream)
{
    std::vector<std::string> out;
    for (const PrnItem& item : stream.items) {
        switch (item.kind) {
        case PrnItem::Kind::Command:
            out.push_back("cmd:" + item.bytes);
            break;
        case PrnItem::Kind::Tag:
            out.push_back("tag:" + item.bytes);
            break;
        case PrnItem::Kind::Binary: {
            // ESC "Db" then ";", "x;" or "xs;", then the letter.
            const std::size_t semicolon = item.bytes.find(';');
            out.push_back("bin:" + (semicolon != std::string::npos && semicolon + 1 < item.bytes.size()
                                        ? item.bytes.substr(semicolon + 1, 1)
                                        : std::string("?")));
            break;
        }
        case PrnItem::Kind::Line:
            out.push_back("line:" + item.bytes);
            break;
        case PrnItem::Kind::Block:
            out.push_back(item.bytes.rfind("Db", 0) == 0 && item.bytes.size() > 2 ? "block:" + item.bytes.substr(2, 1)
                                                                                    : std::string("block:pre"));
            break;
        }
    }
    return out;
}

} // namespace tavtest
