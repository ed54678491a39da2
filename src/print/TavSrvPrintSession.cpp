/*
 * Hands a print job to the local supervision service instead of building a PRN. printExec checks
 * the prepared job and its settings before anything is sent, opens a job with _newJob, lets
 * _sendJob pass the settings, each image, the colour profiles and the print order under the
 * session the service returned, then closes it with _endJob whatever _sendJob answered. Raw
 * bitmaps are wrapped in a BMP header here, so the service receives either a BMP file built here
 * or the image bytes as given, always as Base64 text. All requests share one Timeout; the image
 * and profile requests only check it before waiting their own fixed time.
 */
#include "src/print/TavSrvPrintSession.h"

#include "logging/Base64Utils.h"
#include "logging/LogSite.h"
#include "rasterprocessor/bundle/ByteOrder.h"
#include "src/com/TavConnection.h"
#include "src/com/TavService.h"
#include "src/com/io/TavSrvConnectionIo.h"
#include "src/print/BmpParser.h"
#include "src/print/PrintExecutionData.h"
#include "src/utils/LogText.h"
#include "src/utils/Timeout.h"
#include "tavrel/tavrel_rc.h"
#include "tavrel/tavrel_service.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

TAVREL_LOG_SOURCE("../../src/print/TavSrvPrintSession")

// Set by applications: the job session that every new job on the service
// asks for (declared in the public header).
const char* _tavrel_service_hardcoded_job = nullptr;

namespace tavrel {

namespace {

// The only answer text that okAnswer counts as success.
constexpr const char* kOk = "OK";

/// The service's panel names, by panel number.
constexpr std::array<const char*, 7> kPanelNames = {"color", "resin", "varnish", "varnish", nullptr, nullptr, "uv"};

// Face::Front gives "front"; every other face value gives "back".
const char* faceName(Face face)
{
    return face == Face::Front ? "front" : "back";
}

// ---- Raw bitmaps as BMP files ----

/// The BMP header of a raw bitmap's depth; the sizes come from the image.
struct RawDepth {
    // Bits per pixel written to the header, and the value matched against the parsed bitmap's
    // depth in _toBase64Data.
    uint16_t bpp;
    // Size of the grey palette; each entry takes 4 bytes right after the 54 header bytes.
    uint32_t paletteEntries;
    int32_t pixelsPerMetre;
    uint32_t coloursUsed;
};
// One row per raw depth that gets a header; a raw bitmap of any other depth is sent as its own
// bytes.
constexpr std::array<RawDepth, 2> kRawDepths = {{
    {1, 2, 3780, 0},
    {8, 256, 300, 256},
}};
// The 14-byte file header plus the 40-byte info header whose size is written at offset 14.
constexpr std::size_t kBmpHeaders = 54;

/// The BMP headers and palette (grey, no compression) of a raw bitmap,
/// with its width, height and depth; empty when the file would not fit the
/// header's 32-bit sizes.
std::vector<unsigned char> bmpHeaderOf(const BmpParser& raw, const RawDepth& depth)
{
    // Pixel data starts after the headers and the palette: 54 + 4 * 256 = 1078 for 8 bits, 54 + 4
    // * 2 = 62 for 1 bit.
    const uint32_t offset = static_cast<uint32_t>(kBmpHeaders + 4 * depth.paletteEntries);
    // Added in 64 bits so that a large raw size cannot wrap the file size written at offset 2.
    if (uint64_t(offset) + raw.size > UINT32_MAX)
        return {};
    // Zero-filled, so the reserved fields, the high bytes of planes and bpp, and compression (0,
    // none) need no writes.
    std::vector<unsigned char> out(offset);
    using tavprn::bundle::putU32;
    unsigned char* at = out.data();
    at[0] = 'B';
    at[1] = 'M';
    putU32(at + 2, offset + raw.size);
    putU32(at + 10, offset);
    putU32(at + 14, 40);
    putU32(at + 18, static_cast<uint32_t>(raw.width));
    putU32(at + 22, static_cast<uint32_t>(raw.height));
    at[26] = 1; // planes
    at[28] = static_cast<unsigned char>(depth.bpp);
    putU32(at + 34, raw.size);
    putU32(at + 38, static_cast<uint32_t>(depth.pixelsPerMetre));
    putU32(at + 42, static_cast<uint32_t>(depth.pixelsPerMetre));
    putU32(at + 46, depth.coloursUsed);
    putU32(at + 50, depth.coloursUsed);
    for (uint32_t i = 0; i < depth.paletteEntries; ++i) {
        // Spreads the palette evenly from black to white: 2 entries give 0 and 255, 256 entries
        // give i itself.
        const auto grey = static_cast<unsigned char>(i * 255 / (depth.paletteEntries - 1));
        unsigned char* entry = &out[kBmpHeaders + 4 * i];
        // Blue, green and red are set alike; the fourth byte stays 0.
        entry[0] = entry[1] = entry[2] = grey;
    }
    return out;
}

/// "base64:" and room for the Base64 text of `bytes` bytes.
std::string base64Text(uint64_t bytes)
{
    // Four Base64 characters per started 3-byte group: 10 bytes reserve 16 characters after the
    // prefix.
    std::string text = "base64:";
    text.reserve(text.size() + (bytes + 2) / 3 * 4);
    return text;
}

// ---- Settings text ----

/// A request's result when its answer must be the text "OK".
int okAnswer(int rc, const std::string& reply)
{
    // A transport or service error code passes through unchanged; success with any text other than
    // "OK" becomes the undefined error.
    if (rc != TAVREL_RC_OK)
        return rc;
    return reply == kOk ? TAVREL_RC_OK : TAVREL_RC_EUNDEFINED;
}

bool isControl(char c)
{
    const auto u = static_cast<unsigned char>(c);
    // Compared unsigned, so bytes from 0x80 up, as in UTF-8 text, are not taken for control
    // characters.
    return u < 0x20 || u == 0x7F;
}

bool holdsAny(const std::string& text, const char* refused)
{
    // True at the first control byte or byte listed in refused.
    for (const char c : text)
        if (isControl(c) || std::strchr(refused, c) != nullptr)
            return true;
    return false;
}

} // namespace

TavSrvPrintSession::TavSrvPrintSession(TavConnection& connection) : TavPrintSession(connection)
{
    // Without a transport the session keeps no service client, and printExec answers the undefined
    // error.
    ConnectionIo* io = connection.io();
    if (io == nullptr)
        return;
    _deviceName = io->name();
    // A transport that is not the local service also leaves no client.
    if (TavSrvConnectionIo* srv = io->asSrvIo())
        _service = std::make_unique<TavService>(srv->ioGetService());
}

TavSrvPrintSession::~TavSrvPrintSession() = default;

const char* TavSrvPrintSession::panelName(Panel panel)
{
    const auto i = static_cast<std::size_t>(panel);
    return i < kPanelNames.size() ? kPanelNames[i] : nullptr;
}

int TavSrvPrintSession::printExec(int timeoutMs)
{
    // Started before any check, so the checks and every request draw on one budget.
    const Timeout deadline(timeoutMs);
    if (!_service)
        return TAVREL_RC_EUNDEFINED;
    const std::shared_ptr<PrintExecutionData> job = executionData();
    // A failed preparation or a refused setting ends the job before PRINT.Begin, so nothing needs
    // closing.
    if (const int rc = job->lastError(PrintExecutionData::PreparationResult); rc != TAVREL_RC_OK)
        return rc;
    if (const int rc = _checkSettings(*job); rc != TAVREL_RC_OK)
        return rc;

    std::string jobSession;
    // On success the service's answer becomes the job session named in every later request.
    if (const int rc = _newJob(deadline, &jobSession); rc != TAVREL_RC_OK)
        return rc;
    TAV_LOG_INFO << "Start printing job " << LogText::printable(jobSession);
    const int result = _sendJob(*job, jobSession, deadline);
    // Sent whether or not _sendJob succeeded; its own result is dropped, so the caller sees the
    // job's outcome.
    _endJob(deadline, jobSession);
    return result;
}

int TavSrvPrintSession::_checkSettings(const PrintExecutionData& job)
{
    // Names are checked first, so a setting bad in both is reported for its name; a value may hold
    // '=', and only ';' and control bytes are refused there.
    for (const auto& [name, setting] : job.settings()) {
        // The value is never logged: it may be card data.
        const char* what = holdsAny(name, "=;")           ? "its name holds '=', ';' or a control character"
                           : holdsAny(setting.value, ";") ? "its value holds ';' or a control character"
                                                          : nullptr;
        if (what != nullptr) {
            TAV_LOG_ERROR << "The setting " << LogText::printable(name) << " cannot be sent to the service: " << what;
            return TAVREL_RC_PRINT_EDATA;
        }
    }
    return TAVREL_RC_OK;
}

int TavSrvPrintSession::_sendJob(const PrintExecutionData& job, const std::string& jobSession, const Timeout& deadline)
{
    std::string reply;
    // handedOn is negative once the budget is spent, which skips the request with a timeout.
    int ms = deadline.handedOn();
    if (ms < 0)
        return TAVREL_RC_ETIMEOUT;
    // Sent as one text; _checkSettings has kept ';' and control bytes out of it.
    const std::string settings = job.settingsToVorn();
    int rc = _service->sendRequest(ms, &reply, "PRINT.Set", false, "ss", "session", jobSession.c_str(), "data",
                                   settings.c_str());
    if (rc = okAnswer(rc, reply); rc != TAVREL_RC_OK)
        return rc;

    // Walks every face and panel the job lists; _sendImage looks each image up again and skips a
    // missing one.
    for (const auto& [face, panels] : job.images()) {
        for (const auto& [panel, bytes] : panels) {
            rc = _sendImage(job, jobSession, face, panel, deadline);
            if (rc != TAVREL_RC_OK) {
                TAV_LOG_ERROR << "Failed to send image for face " << static_cast<int>(face) << ", panel "
                              << static_cast<int>(panel);
                return rc;
            }
        }
    }

    static constexpr ColorProfileTarget kFaceTargets[] = {ColorProfileTarget::Front, ColorProfileTarget::Back};
    static constexpr ColorProfileTarget kCardTarget[] = {ColorProfileTarget::Card};
    // Either the front and back profiles or the single card profile, as the job asks; a target
    // without profile data is skipped in _sendColorProfile.
    const std::span<const ColorProfileTarget> targets =
        job.takesFaceProfiles() ? std::span<const ColorProfileTarget>(kFaceTargets) : kCardTarget;
    for (const ColorProfileTarget target : targets) {
        rc = _sendColorProfile(job, jobSession, target, deadline);
        if (rc != TAVREL_RC_OK) {
            TAV_LOG_ERROR << "Failed to send color profile " << static_cast<int>(target);
            return rc;
        }
    }

    ms = deadline.handedOn();
    if (ms < 0)
        return TAVREL_RC_ETIMEOUT;
    reply.clear(); // a result that is no text leaves the text as it was
    rc = _service->sendRequest(ms, &reply, "PRINT.Print", false, "s", "session", jobSession.c_str());
    // A failed request is logged with its error name; a wrong answer text is not.
    if (rc != TAVREL_RC_OK) {
        TAV_LOG_WARN << "Got error " << tavrel_get_error_name(rc) << ":" << rc;
        return rc;
    }
    // rc is OK here, so only the answer text decides.
    return okAnswer(rc, reply);
}

int TavSrvPrintSession::_newJob(const Timeout& deadline, std::string* jobSession)
{
    const int ms = deadline.handedOn();
    if (ms < 0)
        return TAVREL_RC_ETIMEOUT;
    // The application's hook: sent as it is.
    const char* hardcoded = _tavrel_service_hardcoded_job;
    // With the hook set, the service is asked for that session by name.
    if (hardcoded != nullptr)
        return _service->sendRequest(ms, jobSession, "PRINT.Begin", false, "ss", "device", _deviceName.c_str(),
                                     "session", hardcoded);
    return _service->sendRequest(ms, jobSession, "PRINT.Begin", false, "s", "device", _deviceName.c_str());
}

int TavSrvPrintSession::_endJob(const Timeout& deadline, const std::string& jobSession)
{
    // A job that was opened is always closed, even once the budget is spent.
    const int left = deadline.handedOn();
    std::string reply;
    // A zero or negative remainder falls back to the default wait, so a job whose budget ran out
    // while sending images still gets its PRINT.End.
    const int rc = _service->sendRequest(left > 0 ? left : Timeout::kDefaultMs, &reply, "PRINT.End", false, "s",
                                         "session", jobSession.c_str());
    return okAnswer(rc, reply);
}

int TavSrvPrintSession::_sendImage(const PrintExecutionData& job, const std::string& jobSession, Face face, Panel panel,
                                   const Timeout& deadline)
{
    // A face and panel without an image is no error: nothing is sent.
    const SharedImage image = job.image(face, panel);
    if (!image)
        return TAVREL_RC_OK;
    const char* name = panelName(panel);
    // Panels past the table, or without a name there (numbers 4 and 5), are refused before any
    // encoding.
    if (name == nullptr) {
        TAV_LOG_ERROR << "Unsupported panel type";
        return TAVREL_RC_EUNSUPPORTED;
    }
    // Encoded before the budget check, so an image that is no bitmap is reported even when the
    // budget is spent.
    const std::string data = _toBase64Data(*image);
    if (data.empty()) {
        TAV_LOG_ERROR << "The image " << name << " for face " << faceName(face) << " is not a bitmap";
        return TAVREL_RC_PRINT_EDATA;
    }
    // Only a check: the request below waits Timeout::kDefaultMs however little of the budget
    // remains.
    if (deadline.handedOn() < 0)
        return TAVREL_RC_ETIMEOUT;
    TAV_LOG_INFO << "Sending image " << name << " for face " << faceName(face);
    std::string reply;
    const int rc =
        _service->sendRequest(Timeout::kDefaultMs, &reply, "PRINT.SetBitmap", false, "ssss", "session",
                              jobSession.c_str(), "face", faceName(face), "panel", name, "data", data.c_str());
    return okAnswer(rc, reply);
}

int TavSrvPrintSession::_sendColorProfile(const PrintExecutionData& job, const std::string& jobSession,
                                          ColorProfileTarget target, const Timeout& deadline)
{
    const PrintExecutionData::ColorProfile& profile = job.colorProfile(target);
    // A target with no profile bytes sends nothing and counts as success.
    if (profile.data == nullptr || profile.size == 0)
        return TAVREL_RC_OK;
    if (deadline.handedOn() < 0)
        return TAVREL_RC_ETIMEOUT;
    // The prefix and reserved room first, then the Base64 appended in place.
    std::string data = base64Text(profile.size);
    tavcore::Base64Utils::append(data, profile.data, profile.size);
    std::string reply;
    int rc = TAVREL_RC_OK;
    // The card profile is sent without a face; the front and back profiles name theirs.
    if (target == ColorProfileTarget::Card) {
        rc = _service->sendRequest(Timeout::kDefaultMs, &reply, "PRINT.SetColorProfile", false, "ss", "session",
                                   jobSession.c_str(), "data", data.c_str());
    } else {
        const char* face = target == ColorProfileTarget::Front ? "front" : "back";
        TAV_LOG_INFO << "Sending color profile for face " << face;
        rc = _service->sendRequest(Timeout::kDefaultMs, &reply, "PRINT.SetColorProfile", false, "sss", "session",
                                   jobSession.c_str(), "face", face, "data", data.c_str());
    }
    // The JSON-RPC code for an unknown method: a service without colour profiles refuses the job
    // as unsupported.
    if (rc == -32601) {
        TAV_LOG_ERROR << "The method PRINT.SetColorProfile is not available for this version of the VORN. "
                      << "The color profile should be disabled for printing to work.";
        return TAVREL_RC_EUNSUPPORTED;
    }
    return okAnswer(rc, reply);
}

std::string TavSrvPrintSession::_toBase64Data(const ImageBytes& image)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(image.data());
    BmpParser parser;
    // Bytes the parser rejects give the empty text that _sendImage reports as no bitmap.
    if (!parser.parse(bytes, image.size()))
        return std::string();
    const RawDepth* depth = nullptr;
    // A match needs a raw bitmap of 1 or 8 bits; a bitmap that is not raw never matches.
    for (const RawDepth& row : kRawDepths)
        if (parser.isRaw && row.bpp == parser.bpp)
            depth = &row;
    // Anything else goes unchanged, its own headers included.
    if (depth == nullptr) {
        std::string text = base64Text(image.size());
        tavcore::Base64Utils::append(text, bytes, image.size());
        return text;
    }

    std::vector<unsigned char> header = bmpHeaderOf(parser, *depth);
    // Raw rows too large for the 32-bit sizes are reported like bytes that are no bitmap.
    if (header.empty())
        return std::string();
    std::string text = base64Text(header.size() + parser.size);
    // One Base64 text of the header and the rows, without copying the rows:
    // the header takes the first row bytes that complete its last 3-byte group.
    const std::size_t lead = std::min<std::size_t>((3 - header.size() % 3) % 3, parser.size);
    header.insert(header.end(), parser.data, parser.data + lead);
    tavcore::Base64Utils::append(text, header.data(), header.size());
    tavcore::Base64Utils::append(text, parser.data + lead, parser.size - lead);
    return text;
}

} // namespace tavrel
