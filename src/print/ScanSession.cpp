// Scan sessions. The service session speaks four "SCAN." requests; what the
// service answers is read by the pure functions at the top, which refuse a
// result of the wrong shape instead of throwing. Service failures are not
// logged here: they come back as false or -1.
#include "src/print/ScanSession.h"

#include "logging/Base64Utils.h"
#include "src/com/Connection.h"
#include "src/com/HardwareStatus.h"
#include "src/com/SessionLocker.h"
#include "src/com/TavConnection.h"
#include "src/com/TavService.h"
#include "src/com/io/ConnectionIo.h"
#include "src/com/io/TavSrvConnectionIo.h"
#include "src/utils/FileUtils.h"

#include <Poco/Any.h>
#include <Poco/JSON/Object.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace tavrel {

namespace {

constexpr int kCardOptionsSession = 0;
constexpr int kCardOptionsWaitMs = 5000;
constexpr int kCardOptionsCommandMs = 30000;
constexpr std::size_t kCardOptionsReplySize = 32;

// Timeouts in milliseconds for each service request: 60 s to acquire images, 30 s for a scanner
// command, 3 min for a firmware update and 30 s to read the version.
constexpr int kAcquireMs = 60000;
constexpr int kCommandMs = 30000;
constexpr int kFirmwareUpdateMs = 180000;
constexpr int kVersionMs = 30000;

// The prefix is added to every command sent. A reply text is decoded only when it begins with it;
// any other reply text is taken as it stands.
constexpr const char* kBase64Prefix = "base64:";
// Every "SCAN.Acquire" request asks for all four images. The reply is then read back through
// kImages.
constexpr const char* kAcquiredImages = "TOP,TOP_IR,BOTTOM,BOTTOM_IR";
// build() only makes a session when the printer's internal status has this flag on.
constexpr auto kFlagScanner = TAVREL_FLAG_EX1_25;

/// Option names towards the service and the defaults a session starts with
/// (0: none; the card options come from the printer).
struct OptionRow {
    tavrel_scan_opt_e key;
    const char* name;
    int defaultValue;
};
// storeDefaults() skips a default of 0, so the three card options start absent. readCardOptions()
// then fills them from the printer.
constexpr OptionRow kOptions[] = {
    {TAVREL_SCAN_OPT_WIDTH, "WIDTH", 540},
    {TAVREL_SCAN_OPT_HEIGHT, "HEIGHT", 860},
    {TAVREL_SCAN_OPT_DPI, "DPI", 600},
    {TAVREL_SCAN_OPT_CARD_OFFSET, "CARD_OFFSET", 0},
    {TAVREL_SCAN_OPT_CARD_LENGTH, "CARD_LENGTH", 0},
    {TAVREL_SCAN_OPT_CARD_SPEED, "CARD_SPEED", 0},
};
// This order matches the three numbers of the "Rscan" reply and the "Sscan;offset;length;speed"
// command, so values[i] belongs to kCardOptions[i].
constexpr tavrel_scan_opt_e kCardOptions[] = {TAVREL_SCAN_OPT_CARD_OFFSET, TAVREL_SCAN_OPT_CARD_LENGTH,
                                              TAVREL_SCAN_OPT_CARD_SPEED};

/// Image names in the service's replies.
struct ImageRow {
    tavrel_scan_image_e kind;
    const char* name;
};
constexpr ImageRow kImages[] = {
    {TAVREL_SCAN_IMAGE_TOP, "TOP"},
    {TAVREL_SCAN_IMAGE_BOTTOM, "BOTTOM"},
    {TAVREL_SCAN_IMAGE_TOP_IR, "TOP_IR"},
    {TAVREL_SCAN_IMAGE_BOTTOM_IR, "BOTTOM_IR"},
};

// A key with no row gives null, and optionsText() leaves that option out.
const char* optionName(tavrel_scan_opt_e key)
{
    for (const OptionRow& row : kOptions)
        if (row.key == key)
            return row.name;
    return nullptr;
}

bool startsWith(const std::string& text, const char* prefix)
{
    // rfind from position 0 only compares at the start, so it never searches the rest of the text.
    return text.rfind(prefix, 0) == 0;
}

/// `text` after "base64:" decoded, or `text` itself without the prefix.
std::string payload(const std::string& text)
{
    if (!startsWith(text, kBase64Prefix))
        return text;
    return tavcore::Base64Utils::decode(text.substr(std::strlen(kBase64Prefix)));
}

/// The object a request answered, or null for any other result.
Poco::JSON::Object::Ptr resultObject(const Poco::Any& result)
{
    if (result.type() != typeid(Poco::JSON::Object::Ptr))
        return nullptr;
    return Poco::AnyCast<Poco::JSON::Object::Ptr>(result);
}

/// The images of a "SCAN.Acquire" result: each known name whose text begins
/// with "base64:", decoded; other members and other texts are passed over.
/// False for a result that is no object, has no "images" object, or gives a
/// known image as anything but text.
bool acquiredImages(const Poco::Any& result, std::map<tavrel_scan_image_e, ScanSession::Image>* out)
{
    const Poco::JSON::Object::Ptr object = resultObject(result);
    if (object.isNull())
        return false;
    // A result without an "images" member gives a null pointer here and fails the read.
    const Poco::JSON::Object::Ptr images = object->getObject("images");
    if (images.isNull())
        return false;
    for (const ImageRow& row : kImages) {
        if (!images->has(row.name))
            continue;
        const Poco::Dynamic::Var value = images->get(row.name);
        // One known image given as a non-text value fails the whole result. acquireImage() then
        // drops its local map, so the session keeps its earlier images.
        if (!value.isString())
            return false;
        const std::string text = value.extract<std::string>();
        // A text without the prefix is not stored, so that kind keeps whatever image the session
        // already held.
        if (!startsWith(text, kBase64Prefix))
            continue;
        const std::string bytes = payload(text);
        (*out)[row.kind] = ScanSession::Image(bytes.begin(), bytes.end());
    }
    return true;
}

/// The scanner's code in a "SCAN.SendCommand" result, with its data (decoded
/// when given in Base64) in `*answer`; -1 for a result that is no object or
/// has no "code" that reads as a 32-bit number.
int commandAnswer(const Poco::Any& result, std::string* answer)
{
    const Poco::JSON::Object::Ptr object = resultObject(result);
    if (object.isNull() || !object->has("code"))
        return -1;
    int code = -1;
    try {
        // convert<int> throws for a value that is not numeric or that lies outside int; the catch
        // turns either case into -1.
        code = object->get("code").convert<int>();
    } catch (...) {
        return -1;
    }
    std::string data;
    if (object->has("data")) {
        try {
            data = object->get("data").convert<std::string>();
        } catch (...) {
            data.clear(); // null: no data
        }
    }
    *answer = payload(data);
    return code;
}

/// Whether `path` names, from the root, a regular file this process can read.
bool isReadableRegularFile(const std::string& path)
{
    // Relative paths are refused, so the check cannot depend on the working directory.
    if (path.empty() || path.front() != '/')
        return false;
    // O_NONBLOCK keeps the open from hanging on a FIFO, and O_NOCTTY keeps a terminal from
    // becoming the controlling one. fstat on the descriptor checks the object that was opened.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular;
}

// This is a function-local static, so it is initialised on first use. It is atomic because
// setBuilder() and build() may run on different threads.
std::atomic<ScanSession::Builder>& customBuilder()
{
    static std::atomic<ScanSession::Builder> builder{nullptr};
    return builder;
}

} // namespace

// For example, "E 12 34 56" gives {12, 34, 56}. "E 12  34 56" (two blanks) or "E 12 34 56\n"
// fails, and values is left untouched.
bool parseCardOptions(const std::string& reply, int (&values)[3])
{
    // The whole reply must read "^[ED] ([0-9]+) ([0-9]+) ([0-9]+)": a letter,
    // then three runs of digits each after exactly one blank, nothing more.
    if (reply.size() < 2 || (reply[0] != 'E' && reply[0] != 'D'))
        return false;
    const char* at = reply.data() + 1;
    const char* const end = reply.data() + reply.size();
    int read[3] = {};
    for (int& value : read) {
        if (at == end || *at != ' ')
            return false;
        ++at;
        const char* digits = at;
        while (at != end && *at >= '0' && *at <= '9')
            ++at;
        if (at == digits)
            return false;
        const auto [stop, error] = std::from_chars(digits, at, value);
        if (error != std::errc() || stop != at)
            return false; // beyond 32 bits
    }
    if (at != end)
        return false;
    // The numbers are copied out only after the whole reply has parsed, so a partial parse never
    // reaches the caller.
    std::copy(std::begin(read), std::end(read), std::begin(values));
    return true;
}

// ---- ScanSession -----------------------------------------------------------

ScanSession::ScanSession()
{
    // A session without a connection never reads card options. It holds only the non-zero
    // defaults.
    storeDefaults();
}

ScanSession::ScanSession(TavConnection& connection) : _connection(&connection)
{
    storeDefaults();
    readCardOptions();
}

ScanSession::~ScanSession() = default;

void ScanSession::storeDefaults()
{
    for (const OptionRow& row : kOptions)
        if (row.defaultValue != 0)
            _options[row.key] = row.defaultValue;
}

void ScanSession::readCardOptions()
{
    // The printer is asked only when at least one card option is still 0.
    if (std::all_of(std::begin(kCardOptions), std::end(kCardOptions), [&](auto key) { return option(key) != 0; }))
        return;
    // The session stays reserved until the locker goes out of scope. If it cannot be reserved
    // within 5 s, the options stay 0.
    const SessionLocker locker(*_connection, kCardOptionsSession, kCardOptionsWaitMs);
    if (!locker.isReserved())
        return;
    char reply[kCardOptionsReplySize] = {};
    // A result of 0 or less counts as no reply, and nothing is changed.
    if (_connection->sendCommand("Rscan", reply, sizeof reply, kCardOptionsCommandMs) <= 0)
        return;
    int values[3] = {};
    if (!parseCardOptions(reply, values))
        return;
    // Only options that are still 0 are filled, so a value the caller has already set wins over
    // the printer's.
    for (std::size_t i = 0; i < std::size(kCardOptions); ++i)
        if (option(kCardOptions[i]) == 0)
            setOption(kCardOptions[i], values[i]);
}

// The length comes from strlen, so this form cannot send a NUL byte; the length overload can.
int ScanSession::sendCommand(const char* command, char* reply, std::size_t replyMax)
{
    if (command == nullptr || reply == nullptr)
        return -1;
    return sendCommand(command, std::strlen(command), reply, replyMax);
}

// If any of the three options is 0, the plain "Sscan" is used. For example, offset 10, length 850
// and speed 3 give "Sscan;10;850;3".
std::string ScanSession::_Sscan() const
{
    const int offset = option(TAVREL_SCAN_OPT_CARD_OFFSET);
    const int length = option(TAVREL_SCAN_OPT_CARD_LENGTH);
    const int speed = option(TAVREL_SCAN_OPT_CARD_SPEED);
    if (offset == 0 || length == 0 || speed == 0)
        return "Sscan";
    char text[32];
    std::snprintf(text, sizeof text, "Sscan;%d;%d;%d", offset, length, speed);
    return text;
}

// An absent option reads as 0, the same as one set to 0.
int ScanSession::option(tavrel_scan_opt_e key) const
{
    const auto it = _options.find(key);
    return it == _options.end() ? 0 : it->second;
}

bool ScanSession::hasOption(tavrel_scan_opt_e key) const
{
    return _options.count(key) != 0;
}

// For example, DPI 1 is stored as 600, DPI 300 stays 300 and DPI 2 is refused. Every other key
// stores any value as given.
bool ScanSession::setOption(tavrel_scan_opt_e key, int value)
{
    if (key == TAVREL_SCAN_OPT_DPI) {
        // The resolution is also given by index: 0 for 300, 1 for 600; the
        // index 2 names none.
        if (value == 2)
            return false;
        if (value == 0)
            value = 300;
        else if (value == 1)
            value = 600;
    }
    _options[key] = value;
    return true;
}

bool ScanSession::image(tavrel_scan_image_e kind, const Image** out) const
{
    if (out == nullptr)
        return false;
    const auto it = _images.find(kind);
    *out = it == _images.end() ? nullptr : &it->second;
    return *out != nullptr;
}

// When buffer is null, only the size is reported. A caller can use this to learn how much room to
// give on a second call. A non-null buffer must hold *size bytes.
bool ScanSession::image(tavrel_scan_image_e kind, char* buffer, std::size_t* size) const
{
    const Image* bytes = nullptr;
    if (!image(kind, &bytes))
        return false;
    if (buffer != nullptr && !bytes->empty())
        std::memcpy(buffer, bytes->data(), bytes->size());
    if (size != nullptr)
        *size = bytes->size();
    return true;
}

bool ScanSession::saveImage(tavrel_scan_image_e kind, const std::string& path) const
{
    const Image* bytes = nullptr;
    if (!image(kind, &bytes) || path.empty())
        return false;
    // An empty image still writes a file, of zero bytes.
    return FileUtils::writeFile(path, reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

void ScanSession::setImage(tavrel_scan_image_e kind, Image bytes)
{
    _images[kind] = std::move(bytes);
}

// Options come out in the map's key order as "NAME=value" pairs joined by commas. For example,
// with only the defaults set it gives three pairs for width, height and DPI.
std::string ScanSession::optionsText() const
{
    std::string text;
    for (const auto& [key, value] : _options) {
        const char* name = optionName(key);
        if (name == nullptr)
            continue;
        if (!text.empty())
            text += ',';
        text += name;
        text += '=';
        text += std::to_string(value);
    }
    return text;
}

ScanSession* ScanSession::build(Connection* connection)
{
    // A builder set through setBuilder() takes over entirely, without the connection and status
    // checks below.
    if (const Builder builder = customBuilder().load())
        return builder(connection);
    try {
        if (connection == nullptr || connection->type() != 1)
            return nullptr;
        auto* tav = dynamic_cast<TavConnection*>(connection);
        if (tav == nullptr)
            return nullptr;
        // If the status cannot be read, the flag is off, or any step throws, build() gives no
        // session.
        const std::unique_ptr<HardwareStatus> status = connection->allocStatusPtr();
        if (!status || connection->getStatus(status.get(), Connection::STATUS_INTERNAL) != 0 ||
            !status->isOn(kFlagScanner))
            return nullptr;
        // A connection whose I/O goes through the service gets the service session; any other
        // connection gets SkarnelScanSession.
        if (connection->io()->isSrvIo())
            return new SrvScanSession(*tav);
        return new SkarnelScanSession(*tav);
    } catch (...) {
        return nullptr;
    }
}

ScanSession::Builder ScanSession::setBuilder(Builder builder)
{
    // Returns the builder it replaces. Passing null restores the built-in choice.
    return customBuilder().exchange(builder);
}

// ---- SrvScanSession --------------------------------------------------------

SrvScanSession::SrvScanSession(TavConnection& connection)
    : ScanSession(connection), _device(connection.io()->name())
{
    // _service is made only when the I/O really is service I/O. Without it, every service request
    // of this session fails.
    if (TavSrvConnectionIo* srv = connection.io()->asSrvIo())
        _service = std::make_unique<TavService>(srv->ioGetService());
}

SrvScanSession::~SrvScanSession() = default;

std::string SrvScanSession::firmwareVersion() const
{
    if (!_service)
        return {};
    std::string version;
    if (_service->sendRequest(kVersionMs, &version, "SCAN.Version", false, "s", "device", _device.c_str()) != 0)
        return {};
    return version;
}

bool SrvScanSession::firmwareUpdate(const std::string& path)
{
    // The service runs with rights of its own: it is only handed a file the
    // caller could read itself, named from the root.
    if (!_service || !isReadableRegularFile(path))
        return false;
    std::string result;
    const int rc = _service->sendRequest(kFirmwareUpdateMs, &result, "SCAN.FirmwareUpdate", false, "ss", "device",
                                         _device.c_str(), "path", path.c_str());
    // The update counts as done only when the request answered 0 and gave a non-empty result text.
    return rc == 0 && !result.empty();
}

int SrvScanSession::sendCommand(const char* data, std::size_t length, char* reply, std::size_t replyMax)
{
    if (reply == nullptr || replyMax == 0 || (data == nullptr && length > 0) || !_service)
        return -1;
    // The command bytes go out as Base64, so any byte, NUL included, reaches the scanner.
    const std::string command =
        kBase64Prefix + tavcore::Base64Utils::encode(reinterpret_cast<const unsigned char*>(data), length);
    Poco::Any result;
    if (_service->sendRequest(kCommandMs, &result, "SCAN.SendCommand", false, "ss", "device", _device.c_str(),
                              "command", command.c_str()) != 0)
        return -1;
    std::string answer;
    const int code = commandAnswer(result, &answer);
    // A code of 0 or less is returned as it is, and reply is left untouched.
    if (code <= 0)
        return code;
    // One byte is kept for the terminating NUL. For example, a 40-byte answer with replyMax 32
    // copies 31 bytes and returns 31.
    const std::size_t n = std::min({answer.size(), replyMax - 1, static_cast<std::size_t>(INT_MAX)});
    std::memcpy(reply, answer.data(), n);
    reply[n] = '\0';
    return static_cast<int>(n);
}

bool SrvScanSession::acquireImage()
{
    const std::string options = optionsText();
    if (!_service)
        return false;
    Poco::Any result;
    // The format "sssd" pairs three text values and one integer with their names. Here eject is 0.
    if (_service->sendRequest(kAcquireMs, &result, "SCAN.Acquire", false, "sssd", "device", _device.c_str(), "images",
                              kAcquiredImages, "options", options.c_str(), "eject", 0) != 0)
        return false;
    std::map<tavrel_scan_image_e, Image> images;
    if (!acquiredImages(result, &images))
        return false;
    // Kinds missing from the reply keep the session's earlier images. Kinds in the reply replace
    // them.
    for (auto& [kind, bytes] : images)
        setImage(kind, std::move(bytes));
    return true;
}

// ---- SkarnelScanSession ----------------------------------------------------

SkarnelScanSession::SkarnelScanSession(TavConnection& connection) : ScanSession(connection) {}

std::string SkarnelScanSession::firmwareVersion() const
{
    // This returns the library path, the shared empty text, since setLibraryPath() never stores
    // one.
    return libraryPath();
}

bool SkarnelScanSession::firmwareUpdate(const std::string&)
{
    return false;
}

int SkarnelScanSession::sendCommand(const char*, std::size_t, char*, std::size_t)
{
    return -1;
}

bool SkarnelScanSession::acquireImage()
{
    return false;
}

const std::string& SkarnelScanSession::libraryPath()
{
    // A function-local static, so every call returns a reference to the same empty text.
    static const std::string path;
    return path;
}

bool SkarnelScanSession::setLibraryPath(const std::string&)
{
    return false;
}

} // namespace tavrel
