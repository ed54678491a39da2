// Printer commands built from options: IQLA settings, heat levels, image
// density, magnetic track data and no-transfer areas. Each command is one
// aggregator entry with its place, priority and lifetime; the texts carry
// their own framing (main family ESC ... CR, second family lines ending in
// LF), so nothing here is wrapped by the aggregator.
//
// Track data is never logged. A main-family track holding a byte outside
// 0x20-0x7E is skipped (a CR or ESC would start a command of the sender's
// choosing), and so is a second-family track over 247 bytes or one whose
// entry no longer fits its 4096-byte block.
#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/kelvora/KelCommand.h"
#include "rasterprocessor/log/InternalLog.h"
#include "rasterprocessor/option/ExternalInterSettings.h"
#include "rasterprocessor/option/GpdFeatures.h"
#include "rasterprocessor/option/TrackData.h"
#include "rasterprocessor/option/converter/ConverterSupport.h"
#include "rasterprocessor/option/converter/FeatureReading.h"

#include <cstdio>
#include <cstring>

namespace tavprn::processor::raw::option {

using namespace converter;
using output::AggregatePersistence;
using tavprn::alloc::Allocator;
using tavprn::log::InternalLog;
using T = TavGdiOptions;
namespace type = tavprn::type;

namespace {

// Indexed by track number minus one. Both families read their track data from these features.
constexpr const char* kTrackFeatures[] = {"Track1Data", "Track2Data", "Track3Data"};

/// A block of the allocator released on every path.
class Block {
public:
    // Allocation can fail, so callers check get() for null before use. The destructor hands back
    // whatever alloc returned, on every path out of the caller.
    explicit Block(unsigned size) : _data(Allocator::alloc(size)) {}
    ~Block() { Allocator::dealloc(_data); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    unsigned char* get() const { return _data; }

private:
    unsigned char* _data;
};

/// A face's number list feature (options text only) and its refusal line.
struct FaceList {
    const char* feature;
    const wchar_t* refused;
};

/// Reads `count` numbers of the list: false when the feature is absent or
/// empty, or (logged at error level) when it holds fewer numbers.
bool readFaceList(const OptionsConverterData* data, const FaceList& list, int* out, int count)
{
    const char* text = readTextFeature(data, list.feature);
    if (text == nullptr || *text == '\0')
        return false;
    // A list shorter than `count` is refused as a whole, so no command is ever built from a
    // partial list.
    if (readNumberList(text, out, count) < count) {
        InternalLog::print(log::Error, list.refused);
        return false;
    }
    return true;
}

} // namespace

// Ties the 247 written in the refusal text to KelCommand's limit, so changing the limit stops the
// build until the text matches it.
static_assert(kelvora::KelCommand::kMaxMagData == 247, "the refusal's text names the limit");

// Returns the reason as text, or null when the track may be sent. For the second family only the
// length matters: 247 bytes pass and 248 fail. For the main family every byte must be printable
// ASCII, so text holding a tab or CR is refused. Empty text passes for both families.
const char* trackRefusal(PrinterFamily::PrinterFamilyName family, std::string_view text)
{
    if (family == PrinterFamily::Kel)
        return text.size() > kelvora::KelCommand::kMaxMagData ? "more than 247 bytes" : nullptr;
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            return "a byte outside 0x20-0x7E";
    return nullptr;
}

void gpd_feature_send_iqla::convert(OptionsConverterData* data)
{
    if (!usable(data))
        return;
    static constexpr struct {
        const char* feature;
        const wchar_t* defaulting;
    } kSwitches[] = {
        {"IGSendIQLA", L"[RAWPROCESSOR] [gpd_feature_send_iqla::convert] [Defaulting to GSendIqla: %hs]"},
        {"IFSendIQLA", L"[RAWPROCESSOR] [gpd_feature_send_iqla::convert] [Defaulting to FSendIqla: %hs]"},
        {"IBSendIQLA", L"[RAWPROCESSOR] [gpd_feature_send_iqla::convert] [Defaulting to BSendIqla: %hs]"},
    };
    // A missing switch defaults to "OFF" and is logged, so the summary line below always prints
    // three texts.
    const char* texts[3];
    for (int k = 0; k < 3; ++k) {
        texts[k] = readFeature(data, kSwitches[k].feature);
        if (texts[k] == nullptr) {
            texts[k] = "OFF";
            InternalLog::print(log::Debug, kSwitches[k].defaulting, texts[k]);
        }
    }
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [gpd_feature_send_iqla::convert] [IqlaOptions: G: %hs, R: %hs, V: %hs]",
                       texts[0], texts[1], texts[2]);
    const bool general = isOn(texts[0]);
    const bool front = isOn(texts[1]);
    const bool back = isOn(texts[2]);
    // The per-face switches take precedence. If either face is on, the document key is cleared and
    // each face gets its own 0 or 1, and the general switch is ignored. Only when both faces are
    // off does the general switch decide, and the face keys are then left as they were.
    if (front || back) {
        documentSet(data)->setOption(T::SendIqla, 0);
        faceSet(data, type::Front)->setOption(T::SendIqla, front ? 1 : 0);
        faceSet(data, type::Back)->setOption(T::SendIqla, back ? 1 : 0);
    } else {
        documentSet(data)->setOption(T::SendIqla, general ? 1 : 0);
    }
}

void gpd_feature_iqlaX::convert(OptionsConverterData* data)
{
    if (!usable(data))
        return;
    static constexpr struct {
        const char* feature;
        Keys key;
    } kDocumentValues[] = {
        {"IGIQLABY", T::IqlaBY}, {"IGIQLACY", T::IqlaCY}, {"IGIQLABM", T::IqlaBM},
        {"IGIQLACM", T::IqlaCM}, {"IGIQLABC", T::IqlaBC}, {"IGIQLACC", T::IqlaCC},
    };
    // All six document values are written on every run, each through readSmallNumber.
    for (const auto& value : kDocumentValues)
        documentSet(data)->setOption(value.key, readSmallNumber(readFeature(data, value.feature)));

    static constexpr struct {
        const char* feature;
        const wchar_t* refused;
        const wchar_t* defined;
    } kFaceTexts[] = {
        {"IFIqla", L"[gpd_feature_iqlaX::convert] Unexpected argument count for front IQLA setting !",
         L"[gpd_feature_iqlaX::convert] IQLA defined on front face."},
        {"IBIqla", L"[gpd_feature_iqlaX::convert] Unexpected argument count for back IQLA setting !",
         L"[gpd_feature_iqlaX::convert] IQLA defined on back face."},
    };
    // The defaults 10,0,0,0,0,0 are used when a face's list is absent. A present list with fewer
    // than six numbers turns that face's IQLA off again, both here and in its face set.
    bool iqla[2] = {};
    int numbers[2][6] = {{10, 0, 0, 0, 0, 0}, {10, 0, 0, 0, 0, 0}};
    // Each face is used directly as an index into the two-entry tables and arrays.
    for (auto face : kFaces) {
        if (faceSet(data, face)->getOption(T::SendIqla) != 1)
            continue;
        iqla[face] = true;
        const char* text = readTextFeature(data, kFaceTexts[face].feature);
        if (text != nullptr && readNumberList(text, numbers[face], 6) < 6) {
            InternalLog::print(log::Error, kFaceTexts[face].refused);
            faceSet(data, face)->setOption(T::SendIqla, 0);
            iqla[face] = false;
        }
    }
    // Nothing is sent when neither face ends with IQLA on. The Obrisa and disable commands below
    // are therefore sent only for a face whose other face has IQLA.
    if (!iqla[type::Front] && !iqla[type::Back])
        return;

    const bool obrisa = documentOption(data, T::DriverType) == T::DriverObrisa;
    for (auto face : kFaces) {
        const type::PrintingTagsType head = facePlace(face, true);
        if (iqla[face]) {
            InternalLog::print(log::Debug, kFaceTexts[face].defined);
            // The enable command (1005) and the values (1000) are two separate Kept entries at the
            // face's place.
            addFormatted(data, head, 1005, AggregatePersistence::Kept, "\x1BPiqla;a;e\r");
            const int* n = numbers[face];
            addFormatted(data, head, 1000, AggregatePersistence::Kept, "\x1BPiqla;%i;%i;%i;%i;%i;%i\r", n[0], n[1], n[2],
                         n[3], n[4], n[5]);
        } else if (obrisa) {
            addFormatted(data, head, 1004, AggregatePersistence::Kept, "\x1BPc;a;=;%d\r",
                         faceSet(data, face)->getOption(T::ColorContrast));
            addFormatted(data, head, 1003, AggregatePersistence::Kept, "\x1BPl;a;=;%d\r",
                         faceSet(data, face)->getOption(T::ColorBrightness));
        } else {
            addFormatted(data, head, 1005, AggregatePersistence::Kept, "\x1BPiqla;a;d\r");
        }
    }
}

void gpd_feature_heat_level::convert(OptionsConverterData* data)
{
    if (!usable(data))
        return;
    static constexpr FaceList kLists[] = {
        {"IFHeatLevel", L"[gpd_feature_heat_level::convert] Unexpected argument count for front heat level setting !"},
        {"IBHeatLevel", L"[gpd_feature_heat_level::convert] Unexpected argument count for back heat level setting !"},
    };
    static constexpr struct {
        char panel;
        unsigned short priority;
    } kPanels[] = {{'y', 1010}, {'m', 1011}, {'c', 1012}};
    // Faces are independent: an absent, empty or short list skips only that face.
    for (auto face : kFaces) {
        int levels[3];
        if (!readFaceList(data, kLists[face], levels, 3))
            continue;
        // A zero level sends no command for its panel. For example, levels 3,0,5 send the 'y'
        // command at 1010 and the 'c' command at 1012 only.
        for (int k = 0; k < 3; ++k)
            if (levels[k] != 0)
                addFormatted(data, facePlace(face, true), kPanels[k].priority, AggregatePersistence::Kept,
                             "\x1BPlht;%c;=;%i\r", kPanels[k].panel, levels[k]);
    }
}

void gpd_feature_image_density::convert(OptionsConverterData* data)
{
    if (!usable(data))
        return;
    static constexpr FaceList kLists[] = {
        {"IFImageDensity", L"[gpd_feature_image_density::convert] Unexpected argument count for front image density setting !"},
        {"IBImageDensity", L"[gpd_feature_image_density::convert] Unexpected argument count for back image density setting !"},
    };
    for (auto face : kFaces) {
        int density[4];
        if (!readFaceList(data, kLists[face], density, 4))
            continue;
        // All four numbers go into one command at priority 1020.
        addFormatted(data, facePlace(face, true), 1020, AggregatePersistence::Kept, "\x1BPids;%i;%i;%i;%i\r", density[0],
                     density[1], density[2], density[3]);
    }
}

void gpd_feature_trackXdata::addTavMagData(OptionsConverterData* data)
{
    const char* tracks[3];
    bool any = false;
    // All three tracks are read first, so a job without track data returns before any allocation.
    for (int k = 0; k < 3; ++k)
        any |= (tracks[k] = readTextFeature(data, kTrackFeatures[k])) != nullptr;
    if (!any)
        return;
    // The track texts come from the options text, so their commands fit its size.
    const unsigned capacity = static_cast<unsigned>(data->settings->getMaxSize());
    Block block(capacity);
    if (block.get() == nullptr) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [gpd_feature_trackXdata::addTavMagData] [WARNING - Not enough memory (size:%lu)]",
                           static_cast<unsigned long>(capacity));
        return;
    }
    auto* commands = reinterpret_cast<char*>(block.get());
    unsigned length = 0;
    for (int k = 0; k < 3; ++k) {
        if (tracks[k] == nullptr)
            continue;
        // A refused track is skipped with a warning, and the other tracks still go out.
        if (trackRefusal(PrinterFamily::Tav, tracks[k]) != nullptr) {
            InternalLog::print(log::Warning, L"[RAWPROCESSOR] [gpd_feature_trackXdata::addTavMagData] [WARNING - Track %d "
                                             L"skipped: a byte outside 0x20-0x7E]",
                               k + 1);
            continue;
        }
        // snprintf writes no further than the space left and returns the length it needed, which
        // the next check compares against that space.
        const int written = std::snprintf(commands + length, capacity - length, "\x1B" "Dm;%d;%s\r", k + 1, tracks[k]);
        // A negative result, or one that reaches the space left, means the command was cut short.
        // The loop stops without counting those bytes, so the cut command and every later track
        // are dropped.
        if (written < 0 || static_cast<unsigned>(written) >= capacity - length)
            break;
        length += static_cast<unsigned>(written);
    }
    // Every track was absent or refused, so nothing is sent, not even the frame.
    if (length == 0)
        return;
    const int driver = documentOption(data, T::DriverType);
    // DriverSolvenRw and DriverVostral get the bare commands. Other drivers wrap them between the
    // size header at 8001 and the closing tag at 7999.
    const bool framed = driver != T::DriverSolvenRw && driver != T::DriverVostral;
    if (framed)
        addFormatted(data, type::FH, 8001, AggregatePersistence::Once, "\x1BPsync;7;1\r<MAG Size=%lu>\x1BPsync;7;0\r",
                     static_cast<unsigned long>(length) + 11);
    addCommand(data, type::FH, commands, static_cast<int>(length), 8000, AggregatePersistence::Once);
    if (framed)
        addCommand(data, type::FH, "</MAG>", 6, 7999, AggregatePersistence::Once);
}

void gpd_feature_trackXdata::addKelMagData(OptionsConverterData* data)
{
    // Each block collects the entries of one kind, ISO or JIS, appended as "B,<length>," followed
    // by the command and LF.
    constexpr unsigned kBlockSize = 4096;
    Block iso(kBlockSize);
    Block jis(kBlockSize);
    if (iso.get() == nullptr || jis.get() == nullptr) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [gpd_feature_trackXdata::::addKelMagData] [WARNING - Not enough memory (size:%lu)]",
                           static_cast<unsigned long>(kBlockSize));
        return;
    }
    unsigned isoLength = 0;
    unsigned jisLength = 0;
    for (int track = 1; track <= 3; ++track) {
        const char* text = readTextFeature(data, kTrackFeatures[track - 1]);
        if (text == nullptr)
            continue;
        // Reads the encoding that gpd_feature_mag_trackX_encoding stored. A track whose encoding
        // has no kind for that track is skipped below.
        const int encoding = documentOption(data, static_cast<Keys>(T::MagTrack1Encoding + track - 1));
        char kind = 0;
        bool toJis = false;
        // Only these track and encoding pairs have a kind: track 1 with ISO1, JIS1 or JIS2; track
        // 2 with ISO2; track 3 with ISO3 or JIS1. The JIS pairs go to the JIS block.
        if (track == 1 && encoding == T::MagIso1)
            kind = '0';
        else if (track == 1 && encoding == T::MagJis1)
            kind = '1', toJis = true;
        else if (track == 1 && encoding == T::MagJis2)
            kind = '5', toJis = true;
        else if (track == 2 && encoding == T::MagIso2)
            kind = '2';
        else if (track == 3 && encoding == T::MagIso3)
            kind = '3';
        else if (track == 3 && encoding == T::MagJis1)
            kind = '4', toJis = true;
        if (kind == 0)
            continue;

        const std::size_t size = std::strlen(text);
        unsigned char* command = nullptr;
        int commandLength = 0;
        // A track over the limit leaves command null, and the check below then reports it as not
        // fitting.
        if (trackRefusal(PrinterFamily::Kel, text) == nullptr)
            kelvora::KelCommand::getMagEncodingCommand(&command, &commandLength,
                                                       reinterpret_cast<const unsigned char*>(text),
                                                       static_cast<unsigned>(size), static_cast<unsigned char>(kind));
        unsigned char* buffer = toJis ? jis.get() : iso.get();
        unsigned& used = toJis ? jisLength : isoLength;
        char head[16];
        // The head carries the command length. For example, a 30-byte command gives the 5-byte
        // head "B,30,", and the entry takes 5 + 30 + 1 bytes.
        const int headLength = std::snprintf(head, sizeof head, "B,%d,", commandLength);
        // The check is against the space left in this kind's block only, so one long track skips
        // itself while later tracks, or the other block, may still fit.
        if (command == nullptr || static_cast<unsigned>(headLength + commandLength + 1) > kBlockSize - used) {
            InternalLog::print(log::Warning, L"[RAWPROCESSOR] [gpd_feature_trackXdata::addKelMagData] [WARNING - Track %d "
                                             L"skipped: %lu bytes do not fit its block]",
                               track, static_cast<unsigned long>(size));
            // command is freed on the skip path as well as after copying.
            Allocator::dealloc(command);
            continue;
        }
        std::memcpy(buffer + used, head, static_cast<std::size_t>(headLength));
        std::memcpy(buffer + used + headLength, command, static_cast<std::size_t>(commandLength));
        buffer[used + headLength + commandLength] = '\n';
        used += static_cast<unsigned>(headLength + commandLength + 1);
        Allocator::dealloc(command);
    }

    static constexpr struct {
        const char* begin;
        const char* end;
        unsigned short priority; // of the entries; BEGIN one above, END one below
    } kBlocks[] = {{"D,MAG_JIS_BEGIN\n", "D,MAG_JIS_END\n", 14110}, {"D,MAG_ISO_BEGIN\n", "D,MAG_ISO_END\n", 14100}};
    const struct {
        const unsigned char* bytes;
        unsigned length;
    } entries[] = {{jis.get(), jisLength}, {iso.get(), isoLength}};
    // JIS goes first, then ISO. Each block is a BEGIN marker at priority + 1, the data at priority
    // and an END marker at priority − 1, so JIS spans 14109 to 14111 and ISO 14099 to 14101. An
    // empty block sends no markers.
    for (int k = 0; k < 2; ++k) {
        if (entries[k].length == 0)
            continue;
        addCommand(data, type::FT, kBlocks[k].begin, static_cast<int>(std::strlen(kBlocks[k].begin)),
                   kBlocks[k].priority + 1, AggregatePersistence::Kept);
        // Only the data entry is Once; the BEGIN and END markers are Kept.
        addCommand(data, type::FT, entries[k].bytes, static_cast<int>(entries[k].length), kBlocks[k].priority,
                   AggregatePersistence::Once);
        addCommand(data, type::FT, kBlocks[k].end, static_cast<int>(std::strlen(kBlocks[k].end)), kBlocks[k].priority - 1,
                   AggregatePersistence::Kept);
    }
}

void gpd_feature_trackXdata::convert(OptionsConverterData* data)
{
    if (!usable(data))
        return;
    if (isMainFamily(data))
        addTavMagData(data);
    else
        addKelMagData(data);
}

void gpd_feature_no_transfer_areas::addNoTransferAreas(OptionsConverterData* data, type::CardFace face)
{
    static constexpr const char* kFeatures[] = {"IFNoTransferAreas", "IBNoTransferAreas"};
    const char* text = readTextFeature(data, kFeatures[face]);
    const int ribbon = documentOption(data, T::RibbonType);
    if (text == nullptr || *text == '\0' || (ribbon != 1004 && ribbon != 1005))
        return;

    // Parses up to five areas of four numbers. 'x' separates the numbers, ':' or ';' ends an area,
    // and every other character is skipped. For example, "1x2x3x4;5x6x7x8" gives two areas, and in
    // "1x2x3x4x9" the 9 is ignored.
    constexpr int kMaxAreas = 5;
    int areas[kMaxAreas][4] = {};
    int count = 0;
    int index = 0;
    long long number = 0;
    bool digits = false;
    bool pastFourth = false; // an "x" after the fourth number: the rest of the area is ignored
    const auto endArea = [&] {
        areas[count][index] = static_cast<int>(number);
        ++count;
        index = 0;
        number = 0;
        digits = false;
        pastFourth = false;
    };
    for (const char* at = text; *at != '\0' && count < kMaxAreas; ++at) {
        if (*at >= '0' && *at <= '9') {
            if (!pastFourth) {
                // Digits that come after a fourth 'x' are dropped until the area ends.
                number = appendDigit(number, *at, INT32_MAX);
                digits = true;
            }
        } else if (*at == 'x') {
            // A fifth number has no slot. Once index reaches 3, the fourth number keeps taking
            // digits until an 'x' sets pastFourth.
            if (index < 3) {
                areas[count][index++] = static_cast<int>(number);
                number = 0;
                digits = false;
            } else {
                pastFourth = true;
            }
        } else if (*at == ':' || *at == ';') {
            endArea();
        }
    }
    // A final area with no closing separator counts only if digits follow its last 'x': "1x2x3x4"
    // counts but "1x2x3x" does not. A separator, by contrast, closes even an empty area, which
    // then holds zeros.
    if (count < kMaxAreas && digits)
        endArea();
    if (count == 0)
        return;

    // Any area turns DualDeposit off for this face.
    faceSet(data, face)->setOption(T::DualDeposit, 0);
    // Priorities fall from 1000 by one per area, so the areas keep their text order.
    for (int k = 0; k < count; ++k)
        addFormatted(data, facePlace(face, true), static_cast<unsigned short>(1000 - k), AggregatePersistence::Kept,
                     "\x1BWinh;%i;%i;%i;%i\r", areas[k][0], areas[k][1], areas[k][2], areas[k][3]);
    static constexpr char kTail[] = "\x1BSp;i\r\x1BWcb;i\r";
    // One tail command goes, at 15000, to the place facePlace gives for false.
    addCommand(data, facePlace(face, false), kTail, sizeof kTail - 1, 15000, AggregatePersistence::Kept);
}

void gpd_feature_no_transfer_areas::KelAddNoTransferAreas(OptionsConverterData* data, type::CardFace face)
{
    static constexpr const char* kFeatures[] = {"IFNoTransferAreas", "IBNoTransferAreas"};
    unsigned char* command = nullptr;
    int length = 0;
    kelvora::KelCommand::getNoTransferAreaCommand(&command, &length, readFeature(data, kFeatures[face]));
    // The "B,n," head counts one byte less than the command; for example, a 21-byte command is
    // announced as 20. A null or empty command adds nothing.
    if (command != nullptr && length >= 1) {
        addFormatted(data, facePlace(face, false), 16001, AggregatePersistence::Kept, "B,%d,", length - 1);
        addCommand(data, facePlace(face, false), command, length, 16000, AggregatePersistence::Kept);
    }
    // Freed whether or not a command was added.
    Allocator::dealloc(command);
}

void gpd_feature_no_transfer_areas::convert(OptionsConverterData* data)
{
    if (!usable(data))
        return;
    for (auto face : kFaces) {
        // The family is checked for each face, and it chooses which builder that face uses.
        if (isMainFamily(data))
            addNoTransferAreas(data, face);
        else
            KelAddNoTransferAreas(data, face);
    }
}

} // namespace tavprn::processor::raw::option
