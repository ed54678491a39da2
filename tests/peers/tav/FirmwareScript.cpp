/*
 * Scripts the simulated printer's side of a firmware update. The constructor installs handle as
 * the engine's command handler. handle answers downloads ("Df;<size>;<image>;<check>") and a fixed
 * set of check commands, recording each in lists guarded by one mutex. A valid download sets INF
 * bit 1 and starts a background update thread. After updatingMs that thread takes the simulator
 * down and clears the session; after restartingMs more it clears the bit, marks the restart and
 * brings the simulator back up. The destructor sets _stopping so pauses end early, joins the
 * thread, then removes the handler.
 */
#include "peers/tav/FirmwareScript.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace tavsim {

namespace {

constexpr char kCr = '\r';
// A 13th digit stops the loop on a digit rather than ';', so parseHead rejects the text.
constexpr std::size_t kMaxSizeDigits = 12;
// pause sleeps in slices of this length, so _stopping is noticed within about 10 ms.
constexpr int kSliceMs = 10;

bool startsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

/// The declared size of a download whose text starts at `at` ("Df;<digits>;"),
/// and where its image starts; false when the text is not one.
bool parseHead(const std::string& bytes, std::size_t at, std::size_t* size, std::size_t* image)
{
    // For example, "Df;5;abcde;X" at 0 gives size 5 and image 5.
    if (bytes.compare(at, 3, "Df;") != 0)
        return false;
    std::size_t i = at + 3;
    std::size_t value = 0;
    std::size_t digits = 0;
    while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9' && digits < kMaxSizeDigits) {
        value = value * 10 + static_cast<std::size_t>(bytes[i] - '0');
        ++i;
        ++digits;
    }
    // Rejects text with no digits, text that ends after the digits, and any other byte after them.
    if (digits == 0 || i >= bytes.size() || bytes[i] != ';')
        return false;
    *size = value;
    *image = i + 1;
    return true;
}

bool isCheckCommand(const std::string& cmd)
{
    static const char* const checks[] = {"Rfv", "Rck", "Clam;1;Rck", "Clam;2;Rck", "Clcd;Rck", "Clcd;Rbmp"};
    return std::any_of(std::begin(checks), std::end(checks), [&](const char* c) { return cmd == c; });
}

/// A byte pattern in which every value occurs, CR and NUL included.
std::string filler(std::size_t size)
{
    std::string out(size, '\0');
    // 31 is odd, so any 256 consecutive indexes produce every byte value exactly once; sizes under
    // 256 cover only part of them.
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<char>((i * 31 + 7) & 0xFF);
    return out;
}

void putBe16(std::string& image, std::size_t at, uint16_t value)
{
    image[at] = static_cast<char>(value >> 8);
    image[at + 1] = static_cast<char>(value & 0xFF);
}

void putLe16(std::string& image, std::size_t at, uint16_t value)
{
    image[at] = static_cast<char>(value & 0xFF);
    image[at + 1] = static_cast<char>(value >> 8);
}

} // namespace

// Returns the index of the CR that ends the frame. For "Df;3;abc;X\r", image is 5, ';' is at 8,
// the check byte at 9 and the CR at 10. If the declared size does not land on a CR, it falls back
// to the last CR at or after the image start, or npos when there is none.
std::size_t downloadFrameEnd(const std::string& bytes, std::size_t at)
{
    std::size_t size = 0;
    std::size_t image = 0;
    if (!parseHead(bytes, at, &size, &image))
        return std::string::npos;
    // Image, ";", the check byte, then CR.
    if (size <= bytes.size() && image <= bytes.size() - size) {
        const std::size_t end = image + size + 2;
        if (end < bytes.size() && bytes[end] == kCr)
            return end;
    }
    const std::size_t last = bytes.rfind(kCr);
    return last != std::string::npos && last >= image ? last : std::string::npos;
}

namespace images {

std::string printer(uint16_t major, uint16_t minor, uint16_t patch, std::size_t size)
{
    // At least 21 bytes, so the patch field at bytes 19-20 fits.
    std::string image = filler(std::max<std::size_t>(size, 21));
    image.replace(0, 4, "FW01");
    putLe16(image, 15, major);
    putLe16(image, 17, minor);
    putLe16(image, 19, patch);
    return image;
}

std::string oldHeader(const std::string& prefix, uint16_t check, std::size_t size)
{
    std::string image = filler(std::max<std::size_t>(size, 20));
    image.replace(0, 4, prefix.substr(0, 3) + ";");
    image.replace(4, 3, "VEZ");
    // Big-endian check value in bytes 14-15, after the prefix and "VEZ".
    putBe16(image, 14, check);
    return image;
}

std::string lcdPackage(uint16_t first, uint16_t second, std::size_t size)
{
    std::string image = filler(std::max<std::size_t>(size, 64));
    image.replace(0, 11, "pkg;LCD;VEZ");
    putBe16(image, 18, first);
    // The second value sits halfway along the image; at size 64 that is (60 / 2) + 18 = 48.
    putBe16(image, (image.size() - 4) / 2 + 18, second);
    return image;
}

std::string lcdPicture(const std::string& version, std::size_t size)
{
    std::string image = filler(std::max<std::size_t>(size, 45));
    image.replace(0, 7, "img;VEZ");
    // The version is cut or NUL-padded to exactly 9 bytes, placed at bytes 36-44, so the image is
    // at least 45 bytes.
    std::string field = version.substr(0, 9);
    field.resize(9, '\0');
    image.replace(36, 9, field);
    return image;
}

std::string lcdAccessory(std::size_t size)
{
    std::string image = filler(std::max<std::size_t>(size, 20));
    image.replace(0, 4, "acc;");
    return image;
}

// The same XOR that download checks against a frame's last byte.
unsigned char xorOf(const std::string& image)
{
    unsigned char x = 0;
    for (const char c : image)
        x ^= static_cast<unsigned char>(c);
    return x;
}

} // namespace images

FirmwareScript::FirmwareScript(TavPrinterSimulator& simulator, Options options)
    : _simulator(simulator), _options(std::move(options))
{
    // A non-zero foreignSession makes the engine busy with another session before any command
    // arrives.
    if (_options.foreignSession != 0)
        _simulator.engine().setBusy(_options.foreignSession);
    _simulator.engine().setHandler(
        [this](TavPrinterEngine& engine, const std::string& cmd) { return handle(engine, cmd); });
}

FirmwareScript::~FirmwareScript()
{
    _stopping = true;
    if (_update.joinable())
        _update.join();
    _simulator.engine().setHandler(nullptr);
}

std::vector<FirmwareScript::Download> FirmwareScript::downloads() const
{
    const std::lock_guard<std::mutex> lock(_mutex);
    return _downloads;
}

std::vector<std::string> FirmwareScript::checks() const
{
    const std::lock_guard<std::mutex> lock(_mutex);
    return _checks;
}

std::optional<std::string> FirmwareScript::handle(TavPrinterEngine& engine, const std::string& cmd)
{
    if (startsWith(cmd, "Df;"))
        return download(engine, cmd);
    // Other commands get no answer from here.
    if (!isCheckCommand(cmd))
        return std::nullopt;
    {
        const std::lock_guard<std::mutex> lock(_mutex);
        _checks.push_back(cmd);
    }
    if (_options.okToChecks)
        return std::string("OK");
    // Checks report "0.0.0" until an update has restarted the simulator, unless okToChecks makes
    // them answer "OK".
    return _restarted ? _options.checkReply : std::string("0.0.0");
}

std::string FirmwareScript::download(TavPrinterEngine& engine, const std::string& cmd)
{
    Download d;
    std::size_t image = 0;
    // For "Df;3;abc;X", received is 10 - 5 - 2 = 3 and cmd[8] is ';', so the size is accepted and
    // the XOR of "abc" is compared with 'X'. A command shorter than image + 2 leaves both flags
    // false.
    if (parseHead(cmd, 0, &d.declared, &image) && cmd.size() >= image + 2) {
        d.received = cmd.size() - image - 2;
        d.sizeOk = d.received == d.declared && cmd[image + d.declared] == ';';
        if (d.sizeOk) {
            unsigned char x = 0;
            for (std::size_t i = image; i < image + d.declared; ++i)
                x ^= static_cast<unsigned char>(cmd[i]);
            d.xorOk = x == static_cast<unsigned char>(cmd.back());
        }
    }
    {
        const std::lock_guard<std::mutex> lock(_mutex);
        _downloads.push_back(d);
    }
    if (!d.sizeOk || !d.xorOk)
        return "ERROR CDE";
    // A valid download while an update is running, or with neverStarts set, answers OK without
    // starting a thread.
    if (_options.neverStarts || _running)
        return "OK";

    // The bit is set before the thread starts, so the printer shows it from the moment the OK is
    // sent.
    engine.setBit(INF, 1, true);
    // Assigning to a joinable std::thread would call std::terminate, so the finished thread is
    // joined first.
    if (_update.joinable())
        _update.join(); // a finished update of an earlier download
    _restarted = false;
    _running = true;
    _update = std::thread([this] { update(); });
    return "OK";
}

// Returns true when the full time has passed and false when stopping, which makes update skip its
// remaining steps.
bool FirmwareScript::pause(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!_stopping) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end)
            return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now,
                                                                                   std::chrono::milliseconds(kSliceMs)));
    }
    return false;
}

void FirmwareScript::update()
{
    // If the script stops during updatingMs, nothing changes. With neverReturns, the simulator
    // stays down with the bit set.
    if (pause(_options.updatingMs)) {
        _simulator.down();
        _simulator.engine().setSession(0);
        if (!_options.neverReturns && pause(_options.restartingMs)) {
            _simulator.engine().setBit(INF, 1, false);
            _restarted = true;
            _simulator.up();
        }
    }
    // Cleared on every path, so a later valid download can start another update.
    _running = false;
}

} // namespace tavsim
