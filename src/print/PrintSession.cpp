/*
 * Builds the parts of a print job: name lookups for faces and panels, one process-wide blank
 * image, the Image holder that keeps its own copy of its bytes, and the sessions that store images
 * and settings and cache the prepared job. The image setters here go through settings() and
 * images(), which drop the cached job, and executionData() makes a new one on its next call or
 * after the cached one failed. printTo and getPrnSize read the PRN from that job. build() picks a
 * session type from the connection's family and I/O kind, unless a custom builder was installed.
 */
#include "src/print/PrintSession.h"

#include "logging/LogSite.h"
#include "src/com/Connection.h"
#include "src/com/KelConnection.h"
#include "src/com/TavConnection.h"
#include "src/com/io/ConnectionIo.h"
#include "src/print/KelPrintSession.h"
#include "src/print/PrintExecutionData.h"
#include "src/print/PrnFile.h"
#include "src/print/TavPrintSession.h"
#include "src/print/TavSrvPrintSession.h"
#include "src/tavrel_p.h"
#include "src/settings/SettingsUtils.h"
#include "src/utils/FileUtils.h"

#include <array>
#include <atomic>
#include <cstring>

TAVREL_LOG_SOURCE("../../src/print/PrintSession")

namespace tavrel {

namespace {

// A function-local static, so it exists before any first use; null means build() chooses the
// session itself, and the atomic lets setBuilder and build run on different threads.
std::atomic<PrintSession::Builder>& customBuilder()
{
    static std::atomic<PrintSession::Builder> builder{nullptr};
    return builder;
}

// Both tables are indexed by the enum's integer value, so their order must match Face and Panel.
constexpr std::array<const char*, 2> kFaceNames = {"Front", "Back"};
constexpr std::array<const char*, 7> kPanelNames = {"MainImage",    "Black", "Overlay", "SecondOverlay",
                                                    "Silver", "RewriteAreas", "Uv"};

/// The management setting a panel's image needs, front and back; key 0 (never
/// a print setting) for the colour image and for unknown panels.
struct PanelKeys {
    tavsettings_key_e front;
    tavsettings_key_e back;
};
// One row per Panel in enum order; row 0 (MainImage) holds Unknown, which _internalSetImage never
// asks for because the colour image is accepted without a key.
constexpr std::array<PanelKeys, 7> kPanelKeys = {{
    {TAVSETTINGS_KEY_Unknown, TAVSETTINGS_KEY_Unknown},
    {TAVSETTINGS_KEY_FBlackManagement, TAVSETTINGS_KEY_BBlackManagement},
    {TAVSETTINGS_KEY_FOverlayManagement, TAVSETTINGS_KEY_BOverlayManagement},
    {TAVSETTINGS_KEY_FOverlaySecondManagement, TAVSETTINGS_KEY_BOverlaySecondManagement},
    {TAVSETTINGS_KEY_FSilverManagement, TAVSETTINGS_KEY_BSilverManagement},
    {TAVSETTINGS_KEY_FRwManagement, TAVSETTINGS_KEY_BRwManagement},
    {TAVSETTINGS_KEY_FUvManagement, TAVSETTINGS_KEY_BUvManagement},
}};

// For example Silver (4) on the back gives TAVSETTINGS_KEY_BSilverManagement; a panel value of 9
// is past the table and gives Unknown. Any face other than Front reads the back column.
tavsettings_key_e managementKey(Face face, Panel panel)
{
    const auto index = static_cast<std::size_t>(static_cast<int>(panel));
    if (index >= kPanelKeys.size())
        return TAVSETTINGS_KEY_Unknown;
    return face == Face::Front ? kPanelKeys[index].front : kPanelKeys[index].back;
}

// A value below 0 or at least N gives the empty text; for the faces, 2 gives "".
template <std::size_t N>
const char* nameAt(const std::array<const char*, N>& names, int value)
{
    return value >= 0 && static_cast<std::size_t>(value) < N ? names[static_cast<std::size_t>(value)] : "";
}

// Writes the low byte first, as BMP headers need: 102 in 4 bytes becomes 0x66, 0, 0, 0. The vector
// must already hold at + size bytes.
void putLe(ImageBytes& bytes, std::size_t at, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

ImageBytes blankBmp()
{
    // File header (14 bytes), information header (40), then 4 rows of 4
    // white pixels of 3 bytes: 48 bytes, rows need no padding.
    ImageBytes bmp(102, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    putLe(bmp, 2, 102, 4); // file size
    putLe(bmp, 10, 54, 4); // offset of the pixels
    putLe(bmp, 14, 40, 4); // information header size
    putLe(bmp, 18, 4, 4);  // width
    putLe(bmp, 22, 4, 4);  // height
    putLe(bmp, 26, 1, 2);  // planes
    putLe(bmp, 28, 24, 2); // bits per pixel
    putLe(bmp, 34, 48, 4); // image size; compression, resolutions and colour counts stay 0
    // 0xFF in every blue, green and red byte makes each of the 16 pixels white.
    std::memset(bmp.data() + 54, 0xFF, 48);
    return bmp;
}

} // namespace

const char* getFaceName(Face face)
{
    return nameAt(kFaceNames, static_cast<int>(face));
}

const char* getPanelName(Panel panel)
{
    return nameAt(kPanelNames, static_cast<int>(panel));
}

SharedImage intoShared(ImageBytes&& bytes)
{
    return std::make_shared<const ImageBytes>(std::move(bytes));
}

const SharedImage& getBlankImage()
{
    // Never destroyed: jobs on other threads may still take it while the process exits.
    static const auto& blank = *new const SharedImage(intoShared(blankBmp()));
    // Callers that copy the returned pointer share the same bytes; none of them gets a copy.
    return blank;
}

// ---- Image ----

class ImagePrivate {
public:
    // Holds a private copy of the image's bytes, so an Image never depends on the buffer it was
    // made from.
    std::unique_ptr<char[]> bytes; // null when empty
    uint64_t size = 0;

    // Clears first, so null data or a count of 0 leaves the image empty; if the allocation throws,
    // the image is also left empty rather than half set.
    void assign(const char* data, uint64_t count)
    {
        bytes.reset();
        size = 0;
        if (data == nullptr || count == 0)
            return;
        // size is set only after the copy, so bytes and size agree at every point where the
        // function can leave.
        bytes.reset(new char[count]);
        std::memcpy(bytes.get(), data, count);
        size = count;
    }
};

Image::Image() : d(std::make_unique<ImagePrivate>()) {}

// Delegates to the default constructor first so d exists before drawImage uses it.
Image::Image(const char* data, std::size_t size) : Image()
{
    drawImage(data, size, 0);
}

Image::Image(const char* path) : Image()
{
    drawImage(path, 0);
}

Image::Image(const Image& other) : Image()
{
    d->assign(other.d->bytes.get(), other.d->size);
}

Image& Image::operator=(const Image& other)
{
    // The check is needed because assign frees the held bytes before copying, so copying onto
    // itself would read freed memory.
    if (this != &other)
        d->assign(other.d->bytes.get(), other.d->size);
    return *this;
}

Image::~Image() = default;

bool Image::drawImage(const char* data, std::size_t size, int)
{
    d->assign(data, size);
    return !isEmpty();
}

// On a null path or a failed read, assign is never reached and the bytes already held stay.
bool Image::drawImage(const char* path, int)
{
    char* read = nullptr;
    unsigned long size = 0;
    if (path == nullptr || !FileUtils::readFile(path, &read, &size))
        return false;
    // Takes the buffer read from the file so it is released once assign has made its own copy.
    const std::unique_ptr<char[]> owned(read);
    return drawImage(owned.get(), size, 0);
}

bool Image::isEmpty() const
{
    return d->bytes == nullptr;
}

bool Image::render(const char* path) const
{
    if (isEmpty() || path == nullptr)
        return false;
    return FileUtils::writeFile(path, d->bytes.get(), d->size);
}

// Meant to be called twice: first with a null buffer to learn the size, then with a buffer of at
// least that many bytes, since all d->size bytes are copied whatever *size says.
bool Image::render(char* buffer, std::size_t* size) const
{
    if (isEmpty())
        return false;
    if (buffer != nullptr)
        std::memcpy(buffer, d->bytes.get(), d->size);
    if (size != nullptr)
        *size = d->size;
    return true;
}

bool Image::render(std::vector<char>* out) const
{
    if (isEmpty() || out == nullptr)
        return false;
    out->assign(d->bytes.get(), d->bytes.get() + d->size);
    return true;
}

// ---- Sessions ----

AutomaticPrintSession::AutomaticPrintSession(Connection& connection) : _connection(connection), _settings(connection)
{
}

AutomaticPrintSession::~AutomaticPrintSession() = default;

void AutomaticPrintSession::invalidate()
{
    _executionData.reset();
}

// A cached job is reused only while it has not failed; otherwise the settings are made ready and
// the job is built again.
std::shared_ptr<PrintExecutionData> AutomaticPrintSession::executionData()
{
    // A job that failed (memory may have run out) is made again.
    if (_executionData && !_executionData->failed())
        return _executionData;
    _tavrel_disable_tavprn_logs();
    invalidate();
    if (!_settings.isInitialised())
        _settings.init_auto();
    // The rules run on every rebuild, even when the settings were already initialised.
    _settings.ApplyRules(0);
    // Every automatic session is the base of a print session.
    _executionData.reset(PrintExecutionData::build(static_cast<const PrintSession&>(*this), _connection));
    return _executionData;
}

PrintSession::PrintSession(Connection& connection) : AutomaticPrintSession(connection) {}

PrintSession::~PrintSession() = default;

int PrintSession::printTo(PrnFile& target)
{
    // Holding the job in a local shared pointer keeps the PRN pointer valid even if the session
    // drops its cache meanwhile.
    const std::shared_ptr<PrintExecutionData> job = executionData();
    int error = TAVREL_RC_OK;
    const PrnFile* prn = job->wholePrn(error);
    if (prn == nullptr)
        return error;
    // Any nonzero result from Write is reported as TAVREL_RC_EUNDEFINED.
    return target.Write(*prn) == 0 ? TAVREL_RC_OK : TAVREL_RC_EUNDEFINED;
}

int PrintSession::getPrnSize()
{
    const std::shared_ptr<PrintExecutionData> job = executionData();
    int error = TAVREL_RC_OK;
    const PrnFile* prn = job->wholePrn(error);
    if (prn == nullptr)
        return error;
    return static_cast<int>(prn->size());
}

// jobSettings() is read rather than settings(), which would drop the job just made.
bool PrintSession::exportPrintConfig(const std::string& path, char separator, char lineSeparator)
{
    const std::shared_ptr<PrintExecutionData> job = executionData();
    // Not the job the caller set: a forced setting of it was lost.
    if (jobSettings().forcedSettingLost())
        return false;
    const std::string text = job->settingsToLines(separator, lineSeparator);
    // An empty text counts as a failure, so no empty file is written.
    if (text.empty())
        return false;
    return FileUtils::writeFile(path, text);
}

int PrintSession::type() const
{
    return _connection.type();
}

// render copies the bytes once into the vector; they are then moved, not copied, into the shared
// image.
bool PrintSession::setImage(Face face, const Image& image, Panel panel)
{
    ImageBytes bytes;
    if (!image.render(&bytes))
        return false;
    return _internalSetImage(face, panel, intoShared(std::move(bytes)));
}

// A size of 0 gives an empty vector that is still stored and answered true.
bool PrintSession::setImage(Face face, const char* data, std::size_t size, Panel panel)
{
    if (data == nullptr)
        return false;
    return _internalSetImage(face, panel, intoShared(ImageBytes(data, data + size)));
}

bool PrintSession::setImage(Face face, const char* path, Panel panel)
{
    ImageBytes bytes;
    if (path == nullptr || !FileUtils::readFile(path, bytes))
        return false;
    return _internalSetImage(face, panel, intoShared(std::move(bytes)));
}

// Stores the one process-wide blank image, so every session that uses it shares the same bytes.
bool PrintSession::setBlankImage(Face face)
{
    return _internalSetImage(face, Panel::MainImage, getBlankImage());
}

// A back image first needs Duplex set to HORIZONTAL; when that value is already forced, set is not
// tried, and a failed set returns before any slot changes.
bool PrintSession::_internalSetImage(Face face, Panel panel, SharedImage bytes)
{
    const std::string duplexName = SettingsUtils::keyToString(TAVSETTINGS_KEY_Duplex);
    const std::string& horizontal = AllSettings::toString(Duplex_HORIZONTAL);
    if (face == Face::Back) {
        PrintSettings& job = settings();
        const bool forced = job.hasForcedSetting(duplexName) && job.forcedSetting(duplexName) == horizontal;
        if (!forced && !job.set(TAVSETTINGS_KEY_Duplex, horizontal)) {
            TAV_LOG_ERROR << "Failed to set setting TAVSETTINGS_KE_Duplex to '" << horizontal
                          << "' while setting an image on the back side";
            return false;
        }
    }
    // The colour image is always accepted; another panel needs its management key to be a PRN
    // option of this model, so a Uv image on a model without the front Uv setting is refused.
    const bool accepted = panel == Panel::MainImage || settings().isKeyValid(managementKey(face, panel));
    // A refused image still writes null, so an image set earlier in that slot is dropped too.
    images()[face][panel] = accepted ? std::move(bytes) : nullptr;
    return accepted;
}

// An installed builder wins; otherwise family 2 gets a KelPrintSession, server I/O gets
// TavSrvPrintSession, HTTP I/O gets none, and any other I/O gets TavPrintSession. A failed cast or
// a missing io also gives null.
PrintSession* PrintSession::build(Connection& connection)
{
    if (const Builder builder = customBuilder().load())
        return builder(connection);

    // The family decides first: a second-family printer prints its own way
    // whatever carries its bytes.
    if (connection.type() == 2) {
        auto* kel = dynamic_cast<KelConnection*>(&connection);
        return kel ? new KelPrintSession(*kel) : nullptr;
    }
    auto* tav = dynamic_cast<TavConnection*>(&connection);
    const ConnectionIo* io = connection.io();
    if (!tav || !io)
        return nullptr;
    if (io->isSrvIo())
        return new TavSrvPrintSession(*tav);
    if (io->isHttpIo())
        return nullptr;
    return new TavPrintSession(*tav);
}

PrintSession::Builder PrintSession::setBuilder(Builder builder)
{
    // Swaps atomically, so the previous builder is returned even when another thread changes it at
    // the same moment.
    return customBuilder().exchange(builder);
}

} // namespace tavrel
